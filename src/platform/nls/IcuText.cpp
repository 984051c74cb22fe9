/*
 * Copies text out of ICU strings and applies Unicode normal forms, giving back the input as it
 * came when ICU reports an error.
 */
#include "platform/nls/IcuText.h"

namespace platform::nls {

std::u16string ToU16(const icu::UnicodeString& s) {
    return std::u16string(s.getBuffer(), static_cast<std::size_t>(s.length()));
}

std::u16string Normalize(NormalForm form, std::u16string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* n = nullptr;
    switch (form) {
    case NormalForm::Nfc: n = icu::Normalizer2::getNFCInstance(status); break;
    case NormalForm::Nfd: n = icu::Normalizer2::getNFDInstance(status); break;
    case NormalForm::Nfkc: n = icu::Normalizer2::getNFKCInstance(status); break;
    case NormalForm::Nfkd: n = icu::Normalizer2::getNFKDInstance(status); break;
    }
    if (U_FAILURE(status) || !n)
        return std::u16string(text);
    // The false says that no terminator follows. ICU reads the caller's characters in place, so
    // they must stay alive until normalize has returned.
    icu::UnicodeString src(false, text.data(), static_cast<int32_t>(text.size()));
    icu::UnicodeString out = n->normalize(src, status);
    return U_SUCCESS(status) ? ToU16(out) : std::u16string(text);
}

}  // namespace platform::nls
