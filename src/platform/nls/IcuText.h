// Small bridges between our UTF-16 strings and ICU's.
#pragma once

#include <string>
#include <string_view>

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

namespace platform::nls {

std::u16string ToU16(const icu::UnicodeString& s);

// The text in a normal form; unchanged when the form is not available.
enum class NormalForm { Nfc, Nfd, Nfkc, Nfkd };
std::u16string Normalize(NormalForm form, std::u16string_view text);

}  // namespace platform::nls
