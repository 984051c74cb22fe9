// The XML writer: a TXML tree to UTF-8 text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "files/XML.h"

// The header text (an XML declaration, say) followed by the tree; capacity is reserved first
// when it exceeds the header. Private comments (nodes with a Tag) are written as
// "<!-- name=value -->".
std::string XmlToString(const TXML* root, std::string_view header, std::size_t capacity = 0);

// Appends text as escaped UTF-8: "&", "<" and ">" always, quotes and apostrophes only in
// attribute values. A surrogate pair becomes one four-byte sequence; a lone surrogate and the
// control characters XML cannot hold are written as U+FFFD and dropped respectively.
void AppendXmlEscaped(std::string& out, std::u16string_view text, bool attribute);
