// Test support: environment variables set for the life of an object, so a test can point the
// XDG folders and the temporary folder at fixtures and leave the process as it found it.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/nls/Lcid.h"

namespace testing_support {

class ScopedEnv {
public:
    // No value unsets the variable.
    ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
        NoteChange();
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
        NoteChange();
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    // The user's locale is read once: a test that changes it has it read again.
    void NoteChange() const {
        const std::string_view name(name_);
        if (name == "LANG" || name.starts_with("LC_"))
            platform::nls::ForgetUserLocale();
    }

    const char* name_;
    std::optional<std::string> old_;
};

}  // namespace testing_support
