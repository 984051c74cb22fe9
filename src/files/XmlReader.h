// The XML reader: UTF-8 text in memory to a TXML tree, whole or a piece at a time.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "files/XML.h"

namespace xmlreader {
class Parser;
}

// Parses UTF-8 XML held in memory; a NUL byte ends the input. Malformed markup never stops the
// reader (unclosed elements end with the input, closing names are not compared). Input without
// an element, or nested deeper than kMaxXmlDepth, gives the empty node. A document type
// declaration is skipped: entities other than the five predefined ones and character
// references are dropped, never expanded or fetched.
TXML* ParseXml(std::string_view data);

// XML that came as UTF-16 (a byte order mark, or "<" as its first UTF-16 unit) made UTF-8 in
// place, as the reader wants it; a lone surrogate becomes U+FFFD, and an odd last byte goes. The
// declaration's encoding is left as it stands (the reader does not look at it); other text is
// left alone.
void XmlToUtf8(std::string& data);

// Sets the reading switches (XmlTrimText, XmlContentNodes, XmlOdtMode) for its lifetime and
// puts back what they were.
class XmlReadSwitches {
public:
    XmlReadSwitches(bool trim, bool contentNodes, bool odt);
    ~XmlReadSwitches();
    XmlReadSwitches(const XmlReadSwitches&) = delete;
    XmlReadSwitches& operator=(const XmlReadSwitches&) = delete;

private:
    bool trim_, contentNodes_, odt_;
};

// A source of XML text read a piece at a time, such as an archive entry as it is inflated.
class TXmlSource {
public:
    virtual ~TXmlSource() = default;
    // Up to size bytes of UTF-8 into buffer; 0 once the input has ended (or broke off).
    virtual std::size_t Read(char* buffer, std::size_t size) = 0;
    // True once the input broke off (damaged data): what was read is not the whole input.
    virtual bool Failed() const { return false; }
    // The bytes expected in all (for progress); 0 when not known.
    virtual std::size_t Size() const { return 0; }
};

// Reads XML as ParseXml does, except that the children of one element (the streamed element,
// such as a document's body) are handed out one at a time as each is complete and never join
// the tree: a large document's body then costs the tree of one paragraph or table at a time,
// not a tree of the whole. The reading switches (XmlTrimText, XmlContentNodes, XmlOdtMode) in
// effect when the reader is made hold for all of its reading.
class TXmlPullReader {
public:
    // streamPath names the streamed element and its ancestors from the root down; only its
    // first occurrence is streamed. The text must outlive the reader.
    TXmlPullReader(std::string_view data, std::vector<std::string> streamPath);
    // The same over text read from source as the reading needs it: only the markup being read
    // (and the child Next gave last) is held, never the whole text.
    TXmlPullReader(std::unique_ptr<TXmlSource> source, std::vector<std::string> streamPath);
    ~TXmlPullReader();
    TXmlPullReader(const TXmlPullReader&) = delete;
    TXmlPullReader& operator=(const TXmlPullReader&) = delete;

    // Reads up to the start tag of the streamed element and gives the root, which the caller
    // frees (FreeXmlTree). Without a streamed element the whole input is read. The empty node
    // for input without an element or nested too deeply.
    TXML* ReadHead();
    // The streamed element's next child, taken out of the tree (its Parent still names the
    // streamed element), or null once the element has ended; what follows it is then read
    // into the tree. Give each child back with Release before asking for the next.
    TXML* Next();
    // Frees a child Next gave, and the shared attributes it added when nothing was added after.
    void Release(TXML* child);
    // Gives each child still to come to read. A child is freed once read returns true for it or
    // for a later one: false says that what was read still refers to it. atEnd, when given, runs
    // after the last child, while the children still referred to are held. False when the input
    // turned out to be nested too deeply.
    bool ReadEach(const std::function<bool(TXML*)>& read, const std::function<void()>& atEnd = nullptr);
    // True once the input turned out to be nested deeper than kMaxXmlDepth (XmlReadsTooDeep is
    // counted); the caller then drops what it has read.
    bool Failed() const;
    // True once the source broke off (damaged data): what was read is not the whole input.
    bool SourceFailed() const;
    // True once the input ended inside an element, as a cut-off file does: what was read is
    // given as it stands, and the caller decides whether that is enough to go on with.
    bool EndedEarly() const;
    // How far the reading has come: the bytes of the input read so far, and in all.
    std::size_t BytesRead() const;
    std::size_t BytesInAll() const;
    // The text of the child Next gave last, from where the previous one ended; valid until Next
    // is asked again.
    std::string_view LastChildText() const;

private:
    // Takes the attributes from start on off the shared lists when nothing read since the last
    // child was given added its own.
    void TrimAttrs(std::size_t start);

    std::unique_ptr<TXmlSource> source_;
    std::unique_ptr<xmlreader::Parser> parser_;
    const bool trim_, contentNodes_, odt_;
    // The shared attribute lists' size when the child being read began, and when it was given.
    std::size_t attrsBefore_ = 0, attrsGiven_ = 0;
};

// Decodes character data from text up to the first terminator byte (or the end) and appends it
// to out; returns the number of bytes read. Line breaks and other control characters except the
// tab are dropped (in ODT mode line breaks and tabs read as spaces, as ODT's white space does);
// UTF-8 that is not valid gives U+FFFD for each bad byte.
std::size_t DecodeXmlText(std::string_view text, char terminator, std::u16string& out);
