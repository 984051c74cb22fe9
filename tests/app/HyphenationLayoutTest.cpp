// Automatic hyphenation switched on and off in the Hyphenation dialog of the running program:
// the document is laid out again at once, without waiting for the user to type.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ProgramWorld.h"
#include "commands/Command.h"
#include "framework/testing/DialogDriver.h"
#include "layout/LineBreak.h"
#include "layout/Lines.h"
#include "model/Paragraph.h"
#include "proofing/hyphenation/Hyphenation.h"

namespace {

// Breaks allowed after every second letter of every word.
class EverySecondLetter : public layout::HyphenationService {
public:
    bool HasHyphenationData(LANGID) override { return true; }
    void GetBreakPoints(LANGID, const std::string& word, std::vector<int>& points) override {
        points.clear();
        for (int p = 2; p < static_cast<int>(word.size()); p += 2)
            points.push_back(p);
    }
};

class HyphenationLayout : public app_tests::ProgramWorld {};

int HyphenatedLines(model::TDoc& document) {
    int count = 0;
    for (int p = 0; p < document.ParagraphCount(); ++p) {
        const model::TPar& par = *document.Paragraph(p);
        for (int i = 0; i < par.LineCount(); ++i)
            if (layout::LineAt(par, i)->Flags & layout::LineFlag::Hyphenated)
                ++count;
    }
    return count;
}

TEST_F(HyphenationLayout, SwitchingAutomaticHyphenationLaysTheDocumentOutAtOnce) {
    EverySecondLetter hyphenation;
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "representation documentation ";
    const std::u16string file = FileInWorld(
        "words.rtf", "{\\rtf1\\ansi\\deflang1033\\lang1033 " + text + "\\par " + text + "\\par}");
    Run([&](model::TDoc& document) {
        // The program's hyphenation is made first (the dialog asks it), then stood in for. This
        // world has no hyphenation module: the program says so.
        testing_support::DialogDriver driver;
        driver.AnswerMessageDialogs({mrOk});
        proofing::GetHyphManager();
        struct Swap {
            layout::HyphenationService* program = layout::GetHyphenationService();
            ~Swap() { layout::SetHyphenationService(program); }
        } swap;
        layout::SetHyphenationService(&hyphenation);
        document.hyphenationZone = 0;  // every line end may break a word
        document.CompletePagination();
        Settle();
        ASSERT_EQ(HyphenatedLines(document), 0);
        auto setAutomatic = [&](bool on) {
            driver.OnModal("THyphOptForm", [on](testing_support::FormDriver& f) {
                f.SetChecked("AutoBx", on);
                f.PressOk();
            });
            commands::CommandManager().ExecuteCommand(870);
            Settle();
            document.CompletePagination();
            Settle();
        };
        setAutomatic(true);
        EXPECT_EQ(document.autoHyphenation, 1);
        EXPECT_GT(HyphenatedLines(document), 4) << "both paragraphs hyphenate without an edit";

        setAutomatic(false);
        EXPECT_EQ(HyphenatedLines(document), 0) << "and no hyphen stays when it is off";
        EXPECT_EQ(driver.Ran().size(), 2u);
    }, {file});
}

}  // namespace
