// Plain text files: reading with the encoding found from byte-order marks, a UTF-8 test or a
// guess among the Windows code pages by letter frequencies (the user confirms the guess in the
// File Conversion dialog), and writing in the document's encoding and line ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace model {
class TCompoundFragment;
class TDoc;
}

namespace files {

class OpenContext;
struct SaveFrame;

namespace TextEncoding {
enum : std::int32_t {
    Undecided = -1,  // also: cancelled
    Utf8 = 0,        // without byte-order mark
    Utf8Bom = 1,
    Utf16Le = 2,     // "Unicode", with FF FE
    Utf16Be = 3,     // "Unicode (Big-Endian)", with FE FF
    FirstCodePage = 4,  // Windows-1250; code n is code page n + 1246
    LastCodePage = 11,  // Windows-1257
};
}  // namespace TextEncoding

namespace LineEnd {
enum : std::uint8_t { CrLf = 0, Cr = 1, Lf = 2, LfCr = 3 };
}  // namespace LineEnd

// What the File Conversion dialog is asked and answers.
struct TextConversionRecord {
    std::uint8_t mode = 0;  // 0 choose the encoding of a file being read, 1 the encoding to save in
    std::uint8_t lineEnds = LineEnd::CrLf;
    const void* sample = nullptr;  // raw file bytes in mode 0, UTF-16 text in mode 1
    std::size_t sampleSize = 0;    // in bytes
    std::int32_t encoding = TextEncoding::Undecided;
    std::int32_t previewFont = 0;  // font-table index
};

// The name the dialog lists; empty outside 0..11.
std::u16string TextEncodingName(int code);
// The Windows code page of codes 4 to 11, else 0.
unsigned CodePageOfTextEncoding(int code);
// The user's ANSI code page as a code (6 when it is none of 1250 to 1257).
int SystemTextEncoding();

// The UTF-8 test: true when every multi-byte sequence is well formed (one cut off by the end
// of the data passes unless atEnd). highBytes tells whether any byte at 0x80 or above occurred.
bool IsLooseUtf8(const std::uint8_t* data, std::size_t size, bool atEnd, bool& highBytes);
// The letter-frequency score of the bytes in the code page of code (4 to 11).
int ScoreCodePage(int code, const std::uint8_t* data, std::size_t size);
// The best-scoring code page, preferring the system's code and then 1252 among equals.
int GuessTextCodePage(const std::uint8_t* data, std::size_t size);
// The characters of the bytes in the encoding (preview and tests); four-byte UTF-8 gives
// surrogate pairs, ill-formed bytes U+FFFD.
std::u16string DecodeText(int code, const std::uint8_t* data, std::size_t size);

bool ReadPlainText(OpenContext& context);
// 0 on success, 2 on failure.
int WritePlainText(SaveFrame& frame);

// The question before a save as text. With "TxtEncoding" at -1 the File Conversion dialog
// (saving mode) shows the text to be saved (the selection's ranges, else the main story) in
// the document's encoding and line ends; OK stores the choice in the document. Any other
// setting answers at once with the document's own codes. False when cancelled.
bool ChooseTextEncoding(model::TDoc& document, const model::TCompoundFragment* selection);

// The last answer of the reading question, for the file it was given for.
void ForgetLastTextAnswer();

}  // namespace files
