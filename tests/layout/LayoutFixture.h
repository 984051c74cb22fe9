// A document, a font manager over the headless font set and the line hooks, for layout tests.
// The box face makes every advance one em: 256 layout units (240 twips) at 12 pt.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../model/StreamBuilder.h"
#include "layout/LineBreak.h"
#include "layout/Lines.h"
#include "layout/ParLines.h"
#include "model/DocObjects.h"
#include "model/Document.h"
#include "model/Fonts.h"
#include "model/FormatRecords.h"
#include "platform/Gdi.h"

namespace layout_test {

// The width of one character of the box face the fixture lays out with (12 pt), in layout units.
inline constexpr int kEm = 256;

class LayoutTest : public testing::Test {
protected:
    LayoutTest() : dc_(CreateCompatibleDC(nullptr)), manager_(MakeSetup()) {
        model::FontManager = &manager_;
        layout::InstallParagraphLineHooks();
        box_ = manager_.FindOrAddDocFont(u"Quillora Box", model::kUnspecifiedCharset, false);
        serif_ = manager_.FindOrAddDocFont(u"Liberation Serif", model::kUnspecifiedCharset, false);
        programFont_ = model::DefaultCharFormat()[model::CharSlot::Font];
        doc_ = std::make_unique<model::TDoc>(true);
        UseFont(box_);
        doc_->defaultCharFormat[model::CharSlot::Size] = 24;
        doc_->defaultCharFormat[model::CharSlot::Kerning] = 0;
        doc_->autoHyphenation = 0;
    }
    ~LayoutTest() override {
        doc_.reset();
        // The line hooks go with the font manager they measure with: a later test without one
        // must not lay paragraphs out through them.
        model::SetParagraphLineHooks(nullptr, nullptr);
        model::SetDefaultFontIndex(programFont_);
        layout::SetHyphenationService(nullptr);
        model::FontManager = nullptr;
        DeleteDC(dc_);
    }

    model::FontManagerSetup MakeSetup() {
        model::FontManagerSetup setup;
        setup.screenDc = dc_;
        setup.measureDc = dc_;
        return setup;
    }

    // Every paragraph starts in the program's default format: text without tags of its own is
    // laid out in font, which the document's default format (labels, marks) takes too.
    void UseFont(std::int32_t font) {
        model::SetDefaultFontIndex(font);
        doc_->defaultCharFormat[model::CharSlot::Font] = font;
    }

    // Paragraph 0 holding stream, laid out at width twips.
    model::TPar& Lay(const model_test::Stream& stream, int width) {
        model::TPar& par = *doc_->Paragraph(0);
        model_test::Load(par, stream);
        par.Reformat(true, width);
        return par;
    }
    model::TPar& Lay(const std::string& text, int width) { return Lay(model_test::Stream().Text(text).End(), width); }

    static layout::TLine& Line(const model::TPar& par, int i) { return *layout::LineAt(par, i); }
    // The plain text of each line, the end mark shown as "|".
    static std::vector<std::string> LineTexts(const model::TPar& par) {
        std::vector<std::string> out;
        for (int i = 0; i < par.LineCount(); ++i) {
            const layout::TLine& line = Line(par, i);
            std::string text(reinterpret_cast<const char*>(par.PlainText().Data()) + line.CharOffset, line.CharCount);
            for (char& c : text)
                if (c == 2)
                    c = '|';
            out.push_back(text);
        }
        return out;
    }
    static int Advance(const layout::TLine& line, int i) { return line.X(i + 1) - line.X(i); }

    HDC dc_;
    model::TFontManager manager_;
    std::int32_t box_ = -1;
    std::int32_t serif_ = -1;
    std::int32_t programFont_ = -1;
    std::unique_ptr<model::TDoc> doc_;
};

// "ab " then two Hebrew words of two letters each, "אב גד" (stored 3-4 and 6-7), shown as
// "ab דג בא".
inline model_test::Stream LatinThenHebrewWords() {
    return model_test::Stream()
        .Text("ab ")
        .Tag(model::TagType::Wide, u'\u05D0')
        .Tag(model::TagType::Wide, u'\u05D1')
        .Text(" ")
        .Tag(model::TagType::Wide, u'\u05D2')
        .Tag(model::TagType::Wide, u'\u05D3')
        .End();
}

// A hyphenation service that allows a hyphen after every listed position of known words.
class FakeHyphenation : public layout::HyphenationService {
public:
    bool HasHyphenationData(LANGID) override { return true; }
    void GetBreakPoints(LANGID, const std::string& word, std::vector<int>& points) override {
        asked.push_back(word);
        points.clear();
        for (int p = every; p < static_cast<int>(word.size()); p += every)
            points.push_back(p);
    }
    int every = 2;
    std::vector<std::string> asked;
};

// A header/footer object over a new one-line paragraph of story 3, owned by the document.
inline std::uint32_t HeaderFooterStory(model::TDoc& doc, const char* text) {
    model::TPar* paragraph = doc.AppendParagraph(model::Story::HeadersFooters);
    model_test::Load(*paragraph, model_test::Stream().Text(text).End());
    auto field = std::make_unique<model::TField>();
    field->kind = model::FieldKind::HeaderFooter;
    const int p = doc.GetStoryEnd(model::Story::HeadersFooters);
    field->range = model::DocRange{{p, 0, 0, 0}, {p + 1, 0, 0, 0}};
    const std::uint32_t handle = field->Handle();
    doc.AdoptObject(std::move(field));
    return handle;
}

}  // namespace layout_test
