// The XML reader: UTF-8 text in memory to a TXML tree.
#pragma once

#include <string>
#include <string_view>

#include "files/XML.h"

// Parses UTF-8 XML held in memory; a NUL byte ends the input. Malformed markup never stops the
// reader (unclosed elements end with the input, closing names are not compared). Input without
// an element, or nested deeper than kMaxXmlDepth, gives the empty node. A document type
// declaration is skipped: entities other than the five predefined ones and character
// references are dropped, never expanded or fetched.
TXML* ParseXml(std::string_view data);

// Decodes character data from text up to the first terminator byte (or the end) and appends it
// to out; returns the number of bytes read. Line breaks and other control characters except the
// tab are dropped (in ODT mode line breaks and tabs read as spaces, as ODT's white space does);
// UTF-8 that is not valid gives U+FFFD for each bad byte.
std::size_t DecodeXmlText(std::string_view text, char terminator, std::u16string& out);
