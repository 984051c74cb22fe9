// Reading DOCX packages in tests: packages built from a few part texts, or corpus files, read
// by ReadDocx into a fresh hidden document and given the open flow's fix-ups.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../../files/RtfTestSupport.h"
#include "files/OpenContext.h"
#include "files/PostLoad.h"
#include "files/UnpackedZip.h"
#include "files/Zip.h"
#include "formats/docx/DocxReader.h"
#include "framework/Utf8.h"
#include "model/Document.h"
#include "platform/Kernel.h"
#include "platform/testing/Testing.h"

namespace docx_testing {

using Parts = std::vector<std::pair<std::string, std::string>>;

inline const char* const kWordNs =
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\" "
    "xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
    "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\"";

// Content types naming the usual parts that the package holds.
inline std::string ContentTypes(const Parts& parts, bool withDocumentOverride = true) {
    std::string xml = "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>";
    const std::string base = "application/vnd.openxmlformats-officedocument.wordprocessingml.";
    for (const auto& [name, text] : parts) {
        std::string type;
        if (name == "word/document.xml" && withDocumentOverride) type = base + "document.main+xml";
        else if (name == "word/styles.xml") type = base + "styles+xml";
        else if (name == "word/numbering.xml") type = base + "numbering+xml";
        else if (name == "word/settings.xml") type = base + "settings+xml";
        else if (name == "word/footnotes.xml") type = base + "footnotes+xml";
        else if (name == "word/endnotes.xml") type = base + "endnotes+xml";
        else if (name == "word/fontTable.xml") type = base + "fontTable+xml";
        else if (name == "word/theme/theme1.xml") type = "application/vnd.openxmlformats-officedocument.theme+xml";
        if (!type.empty())
            xml += "<Override PartName=\"/" + name + "\" ContentType=\"" + type + "\"/>";
    }
    return xml + "</Types>";
}

// A document part around the body's content.
inline std::string Body(const std::string& content) {
    return std::string("<?xml version=\"1.0\"?><w:document ") + kWordNs + "><w:body>" + content + "</w:body></w:document>";
}
inline std::string Root(const std::string& element, const std::string& content) {
    return "<?xml version=\"1.0\"?><w:" + element + " " + kWordNs + ">" + content + "</w:" + element + ">";
}

class DocxReading {
public:
    // Without fixed fonts the font manager installed by the caller serves the reader.
    explicit DocxReading(bool fixedFonts = true) {
        if (fixedFonts)
            fonts_.emplace();
    }

    // Writes the parts (with content types unless given) as a package and reads it.
    bool ReadParts(Parts parts, bool addContentTypes = true) {
        if (addContentTypes)
            parts.insert(parts.begin(), {"[Content_Types].xml", ContentTypes(parts)});
        const std::string path = folder_.File("test" + std::to_string(++count_) + ".docx");
        TZipFile zip;
        if (!zip.Open(Utf8ToWide(path)))
            return false;
        for (const auto& [name, text] : parts)
            zip.AddMemory(text, Utf8ToWide(name));
        if (!zip.Close())
            return false;
        return ReadFile(path);
    }

    bool ReadFile(const std::string& path) {
        doc = std::make_unique<model::TDoc>(true);
        // Shared for writing too: another test program may hold the same corpus file open as a
        // document, which keeps it open for writing.
        HANDLE file = CreateFileW(Utf8ToWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return false;
        const std::string extraction = folder_.File("x" + std::to_string(++count_)) + "/";
        ForceFolders(Utf8ToWide(extraction));
        bool ok;
        {
            files::OpenContext open(*doc, "", 0);
            open.temporaryFolder = Utf8ToWide(extraction);
            open.zip = std::make_unique<TUnpackedZip>(file, open.temporaryFolder);
            ok = formats::ReadDocx(open);
            caretParagraph = open.caretParagraph;
            caretOffset = open.caretOffset;
            refusal = open.refusal;
            files::RunPostLoadFixUps(open);
            changes = open.changes;
            open.zip.reset();
        }
        CloseHandle(file);
        return ok;
    }

    const testing_support::TempFolder& Folder() const { return folder_; }
    std::unique_ptr<model::TDoc> doc;
    // The caret position the file gave (paragraph -1: none).
    std::int32_t caretParagraph = -1, caretOffset = 0;
    // Why the reader gave up, when it said; what the open noted it changed or left out.
    files::Refusal refusal;
    std::vector<std::u16string> changes;

private:
    std::optional<rtf_testing::FixedFonts> fonts_;
    testing_support::TempFolder folder_;
    int count_ = 0;
};

}  // namespace docx_testing
