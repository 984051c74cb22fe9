// The OpenDocument text reader (format code 3, read only): the open flow hands it the unpacked
// package, and it builds paragraphs, styles, lists, sections, headers, footers, notes, fields
// and pictures straight into the document.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "files/OpenContext.h"
#include "files/XmlReader.h"

namespace formats {

// The package's parts as text, and how a picture of the package is extracted to a file (its
// path, empty when it cannot be).
struct OdtParts {
    std::string content, styles, settings, meta;
    // styles.xml read as it is unpacked, in place of styles: its named styles are read one at a
    // time and its text is never held whole. ReadOdtParts takes it.
    mutable std::unique_ptr<TXmlSource> stylesSource;
    std::function<std::string(const std::u16string& packagePath)> extract;
};

// Reads the package of the context's ZIP container. False (the open flow then reports the
// file) when it has no content.xml, content.xml is encrypted or does not parse at all.
bool ReadOdt(files::OpenContext& context);
// Reads the parts into the context's document; false when content.xml does not parse.
bool ReadOdtParts(files::OpenContext& context, const OdtParts& parts);
// Registers ReadOdt with the open flow for format code 3.
void RegisterOdtReader();

}  // namespace formats
