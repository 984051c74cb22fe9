// The File Conversion dialog: the user confirms or corrects the encoding of a plain-text file
// being read, or chooses the encoding and line ends to save in, watching a preview of the text.
#pragma once

#include <string>

struct TClass;

namespace files {

struct TextConversionRecord;

extern const TClass TTextConvFormClass;

// The memo's text for the record's sample under the code: read samples decoded, save samples
// (UTF-16) sent through the code page and back so that missing characters show as replaced;
// every line end shown as CR LF; at most 64,000 characters.
std::u16string BuildConversionPreview(const TextConversionRecord& record, int code);

// Shows the dialog for the record; on OK the record holds the chosen encoding (and line ends
// when saving). False for Cancel.
bool RunTextConversionDialog(TextConversionRecord& record);

}  // namespace files
