/*
 * Turns a TXML tree into UTF-8 text in a single string. XmlToString puts the header there and
 * passes the string to a Writer, which walks the tree from the root: start tag with attributes and
 * text, then the children, then the end tag. Attributes come from the shared lists behind
 * XmlAttrNames and XmlAttrValues, so those must still hold the tree's entries while it is written.
 */
#include "files/XmlWriter.h"

#include <vector>

#include "framework/Utf8.h"
#include "platform/core/Utf8.h"

namespace {

bool HasEdgeSpace(const std::u16string& text) {
    return !text.empty() && (text.front() == u' ' || text.back() == u' ');
}

bool HasAttr(const TXML* node, std::string_view name) {
    const auto& names = XmlAttrNames();
    // A negative FirstAttr means no attributes and must be caught before the cast, which would
    // turn -1 into a huge index. LastAttr is inclusive.
    if (node->FirstAttr < 0)
        return false;
    for (auto i = static_cast<std::size_t>(node->FirstAttr);
         i <= static_cast<std::size_t>(node->LastAttr) && i < names.size(); ++i)
        if (names[i] == name)
            return true;
    return false;
}

class Writer {
public:
    Writer(std::string& out, bool autoPreserve) : out_(out), autoPreserve_(autoPreserve) {}
    void Write(const TXML* root);

private:
    void WriteStart(const TXML* node);
    void WriteEnd(const TXML* node);

    std::string& out_;
    bool autoPreserve_;
};

void Writer::WriteStart(const TXML* node) {
    if (XmlPrettyPrint)
        out_ += "\r\n";
    if (node->Tag != 0) {
        out_ += "<!-- ";
        out_ += node->Name;
        out_ += '=';
        // Private values are UTF-8 like the rest of the file; "--" cannot occur in a comment.
        std::string value = WideToUtf8(node->Text);
        // The search resumes at the same place because the replacement ends in a hyphen that can
        // pair with the next one: "---" becomes "- --", then "- - -".
        for (std::size_t at = value.find("--"); at != std::string::npos; at = value.find("--", at))
            value.replace(at, 2, "- -");
        out_ += value;
        out_ += " -->";
        return;
    }
    out_ += '<';
    out_ += node->Name;
    if (node->FirstAttr >= 0) {
        const auto& names = XmlAttrNames();
        const auto& values = XmlAttrValues();
        for (auto i = static_cast<std::size_t>(node->FirstAttr);
             i <= static_cast<std::size_t>(node->LastAttr) && i < names.size(); ++i) {
            out_ += ' ';
            out_ += names[i];
            out_ += "=\"";
            AppendXmlEscaped(out_, values[i], true);
            out_ += '"';
        }
    }
    // An xml:space the node already has wins, since XML forbids repeating an attribute in one tag.
    if (autoPreserve_ && HasEdgeSpace(node->Text) && !HasAttr(node, "xml:space"))
        out_ += " xml:space=\"preserve\"";
    // WriteEnd repeats this test to know that the element closed itself; change both together or
    // tags will not match.
    if (node->Text.empty() && node->Count() == 0) {
        out_ += "/>";
        return;
    }
    out_ += '>';
    AppendXmlEscaped(out_, node->Text, false);
}

void Writer::WriteEnd(const TXML* node) {
    if (node->Tag != 0 || (node->Text.empty() && node->Count() == 0))
        return;
    if (XmlPrettyPrint && node->Count() > 0)
        out_ += "\r\n";
    out_ += "</";
    out_ += node->Name;
    out_ += '>';
}

void Writer::Write(const TXML* root) {
    // Depth-first with an explicit stack of (node, next child) pairs: trees may be deep.
    std::vector<std::pair<const TXML*, int>> open;
    WriteStart(root);
    open.emplace_back(root, 0);
    while (!open.empty()) {
        // These are references into the vector, so next++ below advances the stored position. The
        // emplace_back at the end of the loop may move the elements; use neither name after it.
        auto& [node, next] = open.back();
        // A tagged node is complete as a comment, so its children are skipped.
        if (node->Tag != 0 || next >= node->Count()) {
            WriteEnd(node);
            open.pop_back();
            continue;
        }
        const TXML* child = node->Child(next++);
        WriteStart(child);
        open.emplace_back(child, 0);
    }
}

}  // namespace

void AppendXmlEscaped(std::string& out, std::u16string_view text, bool attribute) {
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t c = text[i];
        if (c >= 0x80) {
            char32_t code = c;
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
                // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600. The second unit is consumed here, hence the extra ++i.
                code = 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
                ++i;
            } else if (c >= 0xD800 && c <= 0xDFFF) {
                code = 0xFFFD;
            }
            platform::AppendUtf8(out, code);
            continue;
        }
        switch (c) {
        case u'&': out += "&amp;"; break;
        case u'<': out += "&lt;"; break;
        case u'>': out += "&gt;"; break;
        case u'"':
            if (attribute)
                out += "&quot;";
            else
                out += '"';
            break;
        case u'\'':
            if (attribute)
                out += "&apos;";
            else
                out += '\'';
            break;
        case u'\t':
        case u'\n':
        case u'\r':
            // Inside attribute values a parser would turn them into spaces.
            if (attribute)
                out += c == u'\t' ? "&#9;" : c == u'\n' ? "&#10;" : "&#13;";
            else
                out += static_cast<char>(c);
            break;
        default:
            if (c >= 32)
                out += static_cast<char>(c);
            break;
        }
    }
}

std::string XmlToString(const TXML* root, std::string_view header, std::size_t capacity) {
    std::string out;
    if (header.size() < capacity)
        out.reserve(capacity);
    out.append(header);
    Writer writer(out, root->PreserveSpace == 1);
    // The root's PreserveSpace decides for the whole tree; root must not be null.
    writer.Write(root);
    return out;
}
