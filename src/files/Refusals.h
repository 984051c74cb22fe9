// Why a file could not be opened, told to the user in one sentence after "Error opening
// document": damaged, encrypted, too large, nested too deeply, written by a version the program
// cannot read, or not a document at all. Also the rule that keeps a document that cannot be
// read from opening as plain text, where a later Save would write text over it.
#pragma once

#include <string>
#include <string_view>

namespace files {

class OpenContext;

enum class RefusalKind { None, Damaged, Encrypted, TooLarge, TooDeep, UnsupportedVersion, NotADocument };

struct Refusal {
    RefusalKind kind = RefusalKind::None;
    std::u16string detail;  // completes the kind's sentence, in the user's words
    explicit operator bool() const { return kind != RefusalKind::None; }
};

// The detail of a damaged compound file whose stream is listed but cannot be read: its chain of
// sectors loops or is shorter than the stream's size.
std::u16string BrokenStreamDetail(std::u16string_view stream);

// The sentence the message shows below "Error opening document", empty for no refusal.
std::u16string RefusalSentence(const Refusal& refusal);

// For a file no detector accepted: a refusal when it must not open as plain text (a compound
// file or ZIP archive, or a file named as a document the program reads whose bytes are not
// text), nothing when text is what it is.
Refusal RefusalOfUndetectedFile(OpenContext& context);

// For a file whose reader gave up: the reader's own reason when it gave one, else the most
// precise one the file shows (a limit the archive reached, an encrypted package), else damaged.
Refusal RefusalOfFailedRead(OpenContext& context, int format);

}  // namespace files
