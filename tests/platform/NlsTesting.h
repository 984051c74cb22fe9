// Helpers shared by the locale and code-page tests.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/Kernel.h"
#include "platform/Nls.h"
#include "platform/nls/Lcid.h"

namespace nls_testing {

// Sets LC_ALL, LC_MESSAGES and LANG for the life of the object (nullptr unsets), then puts the
// test program's own values back.
class ScopedLanguage {
public:
    ScopedLanguage(const char* lang, const char* messages = nullptr, const char* all = nullptr) {
        for (int i = 0; i < 3; ++i) {
            const char* v = std::getenv(kNames[i]);
            saved_[i] = v ? std::optional<std::string>(v) : std::nullopt;
        }
        Set("LANG", lang);
        Set("LC_MESSAGES", messages);
        Set("LC_ALL", all);
    }
    ~ScopedLanguage() {
        for (int i = 0; i < 3; ++i)
            Set(kNames[i], saved_[i] ? saved_[i]->c_str() : nullptr);
    }
    ScopedLanguage(const ScopedLanguage&) = delete;
    ScopedLanguage& operator=(const ScopedLanguage&) = delete;

private:
    static void Set(const char* name, const char* value) {
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
        platform::nls::ForgetUserLocale();
    }
    static constexpr const char* kNames[3] = {"LANG", "LC_MESSAGES", "LC_ALL"};
    std::optional<std::string> saved_[3];
};

inline std::string Utf8(const std::u16string& s) {
    int n = WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0, nullptr, nullptr);
    std::string out(n, '\0');
    if (n)
        WideCharToMultiByte(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n, nullptr, nullptr);
    return out;
}

inline std::u16string Utf16(const std::string& s) {
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::u16string out(n, u'\0');
    if (n)
        MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
    return out;
}

}  // namespace nls_testing
