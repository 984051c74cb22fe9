// Formatting switched on and off at the caret while typing, as a user does it with keys, the
// toolbar buttons and the font boxes, after every kind of paragraph the document holds; and the
// font boxes over a selection, which must set only their own attribute.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "commands/Command.h"
#include "editing/EditingEntry.h"
#include "editing/sections/SectionNoteEditing.h"
#include "editing/styles/StyleOperations.h"
#include "editing/tables/TableRows.h"
#include "framework/App.h"
#include "framework/testing/DialogDriver.h"
#include "layout/Statistics.h"
#include "framework/Utf8.h"
#include "model/Document.h"
#include "model/Fonts.h"
#include "model/Paragraph.h"
#include "model/Styles.h"
#include "platform/Keyboard.h"
#include "platform/core/Input.h"
#include "platform/Time.h"

#include "ProgramWorld.h"

namespace {

namespace CharSlot = model::CharSlot;

constexpr commands::CommandId kBoldCommand = 12120, kItalicCommand = 12140, kUnderlineCommand = 12160;
constexpr commands::CommandId kBulletsCommand = 9320, kFontBox = 212100, kSizeBox = 212200;
const std::u16string kOtherFont = u"Liberation Mono";

void SettleProgram() {
    App->DrainMessages();
    if (App->IdleHandler)
        App->IdleHandler();
    App->DrainMessages();
}

void CaretChord(std::initializer_list<BYTE> keys) { app_tests::Chord(keys); }

// Lower-case letters and Enter ('\r') typed key by key.
void CaretKeys(const std::string& text) {
    for (char c : text)
        CaretChord({c == '\r' ? static_cast<BYTE>(VK_RETURN) : static_cast<BYTE>(std::toupper(static_cast<unsigned char>(c)))});
}

void RunCommand(commands::CommandId id) {
    commands::CommandManager().ExecuteCommand(id);
    SettleProgram();
}

void FillBox(commands::CommandId id, const std::u16string& text) {
    commands::TVarCommand_Param value{text, 0};
    commands::CommandManager().ExecuteCommandWithParam(id, &value);
    SettleProgram();
}

// The format of the character at offset of the cursor's paragraph.
model::CharFormat FormatAt(model::TDoc& document, int offset) {
    model::CharFormat format{};
    document.GetCharAttrsInParagraph(document.cursor.paragraph, offset + 1, format);
    return format;
}

std::u16string FontName(std::int32_t index) { return model::FontManager->GetFontName(index); }

void ApplyStyleNamed(model::TDoc& document, const std::u16string& name) {
    editing::ApplyStyleArguments style;
    style.style = document.styleList->FindByBaseName(name);
    ASSERT_GE(style.style, 0) << WideToUtf8(name);
    document.PerformOperation(editing::EditAction::ApplyStyle, &style);
    SettleProgram();
}

// What stands before the paragraph where the toggles are typed.
struct Preceding {
    const char* name;
    std::function<void(model::TDoc&)> make;
};

const std::vector<Preceding> kPrecedingParagraphs = {
    {"plain", [](model::TDoc&) { CaretKeys("start\r"); }},
    {"list",
     [](model::TDoc&) {
         CaretKeys("start\r");
         RunCommand(kBulletsCommand);
         CaretKeys("item\r\r");
     }},
    {"table",
     [](model::TDoc& document) {
         CaretKeys("start\r");
         editing::InsertTableArguments table;
         table.rows = 2;
         table.columns = 2;
         document.PerformOperation(editing::EditAction::InsertTable, &table);
         SettleProgram();
         CaretKeys("cell");
         CaretChord({VK_CONTROL, VK_END});
     }},
    {"heading",
     [](model::TDoc& document) {
         CaretKeys("title");
         ApplyStyleNamed(document, u"Heading 1");
         CaretKeys("\r");
     }},
    {"note",
     [](model::TDoc& document) {
         CaretKeys("start");
         editing::InsertNoteArguments note;
         note.request.kind = editing::NoteKind::Footnote;
         document.PerformOperation(editing::EditAction::InsertNote, &note);
         SettleProgram();
         CaretKeys("note\r");
     }},
};

// One way of switching an attribute on and off at the caret.
struct Toggle {
    const char* name;
    int slot;
    commands::CommandId checked;  // the button that shows the state, 0 for a box
    // Switches on (or back to the plain format's value).
    std::function<void(bool on, const model::CharFormat& plain)> set;
    std::function<bool(const model::CharFormat&)> isOn;
};

std::function<bool(const model::CharFormat&)> SlotIs(int slot, std::int32_t value) {
    return [=](const model::CharFormat& format) { return format[slot] == value; };
}

const std::vector<Toggle> kToggles = {
    {"Ctrl+B", CharSlot::Bold, kBoldCommand, [](bool, const model::CharFormat&) { CaretChord({VK_CONTROL, 'B'}); },
     SlotIs(CharSlot::Bold, 1)},
    {"B button", CharSlot::Bold, kBoldCommand, [](bool, const model::CharFormat&) { RunCommand(kBoldCommand); },
     SlotIs(CharSlot::Bold, 1)},
    {"Ctrl+I", CharSlot::Italic, kItalicCommand, [](bool, const model::CharFormat&) { CaretChord({VK_CONTROL, 'I'}); },
     SlotIs(CharSlot::Italic, 1)},
    {"U button", CharSlot::Underline, kUnderlineCommand,
     [](bool, const model::CharFormat&) { RunCommand(kUnderlineCommand); }, SlotIs(CharSlot::Underline, 1)},
    {"font box", CharSlot::Font, 0,
     [](bool on, const model::CharFormat& plain) {
         FillBox(kFontBox, on ? kOtherFont : FontName(plain[CharSlot::Font]));
     },
     [](const model::CharFormat& format) { return FontName(format[CharSlot::Font]) == kOtherFont; }},
    {"size box", CharSlot::Size, 0,
     [](bool on, const model::CharFormat& plain) {
         FillBox(kSizeBox, on ? u"20" : Utf8ToWide(std::to_string(plain[CharSlot::Size] / 2)));
     },
     SlotIs(CharSlot::Size, 40)},
};

class CaretFormats : public app_tests::ProgramWorld {};

// "y", on, "aa", off, "nn": only "aa" takes the attribute, every other attribute stays as it
// was, and the button shows the caret's state at every step (before any text is typed too).
TEST_F(CaretFormats, TogglesAtTheCaretAfterEveryKindOfParagraph) {
    for (const Preceding& preceding : kPrecedingParagraphs) {
        for (const Toggle& toggle : kToggles) {
            SCOPED_TRACE(std::string(toggle.name) + " after a " + preceding.name + " paragraph");
            Run([&](model::TDoc& document) {
                preceding.make(document);
                const int paragraph = document.cursor.paragraph;
                auto checked = [&] {
                    return toggle.checked ? static_cast<int>(commands::CommandManager().GetCommandCheckState(toggle.checked))
                                          : -1;
                };
                CaretKeys("y");
                const model::CharFormat plain = FormatAt(document, 0);
                ASSERT_FALSE(toggle.isOn(plain));
                toggle.set(true, plain);
                EXPECT_EQ(checked(), toggle.checked ? 1 : -1) << "on, nothing typed yet";
                CaretKeys("aa");
                EXPECT_EQ(checked(), toggle.checked ? 1 : -1) << "after the text typed on";
                toggle.set(false, plain);
                EXPECT_EQ(checked(), toggle.checked ? 0 : -1) << "off, nothing typed yet";
                CaretKeys("nn");
                EXPECT_EQ(checked(), toggle.checked ? 0 : -1) << "after the text typed off";

                ASSERT_EQ(document.cursor.paragraph, paragraph);
                EXPECT_EQ(app_tests::CursorParagraphText(document), "yaann");
                const char expected[] = {0, 1, 1, 0, 0};
                for (int i = 0; i < 5; ++i) {
                    model::CharFormat format = FormatAt(document, i);
                    EXPECT_EQ(toggle.isOn(format), expected[i] == 1) << "character " << i;
                    // Nothing else changes with it.
                    format[toggle.slot] = plain[toggle.slot];
                    for (int slot : {CharSlot::Bold, CharSlot::Italic, CharSlot::Underline, CharSlot::Font, CharSlot::Size})
                        EXPECT_EQ(format[slot], plain[slot]) << "character " << i << " slot " << slot;
                }
            });
        }
    }
}

// Back in the text after writing a note, the words typed after its mark are not raised like
// the mark: the caret put there by a click, or by a click and End, types plain text.
TEST_F(CaretFormats, TextTypedAfterANoteMarkIsNotRaised) {
    struct Case {
        const char* name;
        std::uint8_t kind;
        bool pressEnd;
    };
    for (const Case& c : {Case{"footnote, click", editing::NoteKind::Footnote, false},
                          Case{"footnote, click and End", editing::NoteKind::Footnote, true},
                          Case{"endnote, click and End", editing::NoteKind::Endnote, true}}) {
        SCOPED_TRACE(c.name);
        Run([&](model::TDoc& document) {
            CaretKeys("claim");
            editing::InsertNoteArguments note;
            note.request.kind = c.kind;
            document.PerformOperation(editing::EditAction::InsertNote, &note);
            SettleProgram();
            CaretKeys("source");
            ASSERT_NE(document.cursor.paragraph, 0);
            const HWND window = docwindow::DocFormOf(document)->Handle();
            const int end = document.ParLength(0) - 1;  // after the mark
            platform::VirtualClock::Advance(GetDoubleClickTime() + 1);
            // A footnote scrolled the view to the page's foot: back up to the text first.
            document.SetScrollY(0);
            SettleProgram();
            gui.Click(window, app_tests::ClientPointOf(document, 0, end));
            SettleProgram();
            if (c.pressEnd)
                CaretChord({VK_END});
            ASSERT_EQ(document.cursor.paragraph, 0);
            ASSERT_EQ(document.cursor.offset, end);
            CaretKeys("xy");
            ASSERT_EQ(document.ParLength(0) - 1, end + 2);
            const model::CharFormat plain = FormatAt(document, 0);
            for (int i = end; i < end + 2; ++i) {
                EXPECT_EQ(FormatAt(document, i)[CharSlot::VertAlign], plain[CharSlot::VertAlign]) << "character " << i;
                EXPECT_EQ(FormatAt(document, i)[CharSlot::Size], plain[CharSlot::Size]) << "character " << i;
            }
        });
    }
}

// A document opened from a file, not made new: toggles at its caret switch the attribute on
// and off for the text typed next, in a new paragraph at its end and right after its bold words.
TEST_F(CaretFormats, TogglesAtTheCaretInAnOpenedFile) {
    const std::u16string file = FileInWorld("runs.rtf",
        R"({\rtf1\ansi\ansicpg1252\uc1\deflang1033{\fonttbl{\f238\fswiss\fprq2\fcharset0 Arial;})"
        R"({\f239\froman\fprq2\fcharset0 Times New Roman;}}{\colortbl;})"
        R"({\stylesheet{\snext0\widctlpar{\*\stloverrides\f239\fs24\ql\widctlpar} Normal;}})"
        R"(\pard\plain\f239\fs24\nowidctlpar\widctlpar Hello world. {\b Bold words}\par })");
    struct Case {
        const char* name;
        BYTE key;
        int slot;
        bool newParagraph;  // Enter first, else right after the bold words
        bool startsOn;      // the caret's state before the first toggle
    };
    for (const Case& c : {Case{"Ctrl+B, new paragraph", 'B', CharSlot::Bold, true, false},
                          Case{"Ctrl+I, new paragraph", 'I', CharSlot::Italic, true, false},
                          Case{"Ctrl+U, new paragraph", 'U', CharSlot::Underline, true, false},
                          Case{"Ctrl+B, after the bold words", 'B', CharSlot::Bold, false, true}}) {
        SCOPED_TRACE(c.name);
        Run([&](model::TDoc& document) {
            CaretChord({VK_CONTROL, VK_END});
            if (c.newParagraph)
                CaretKeys("\rs1 ");
            const int paragraph = document.cursor.paragraph;
            const int start = static_cast<int>(app_tests::CursorParagraphText(document).size());
            CaretChord({VK_CONTROL, c.key});
            CaretKeys("xx");
            CaretChord({VK_CONTROL, c.key});
            CaretKeys("yy");
            ASSERT_EQ(document.cursor.paragraph, paragraph);
            const std::string text = app_tests::CursorParagraphText(document);
            ASSERT_EQ(text.substr(start), "xxyy");
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(FormatAt(document, start + i)[c.slot] != 0, (i < 2) != c.startsOn)
                    << "character " << i << " of " << text;
        }, {file});
    }
}

// A document opened from a file types in the language of the text it replaces: only a new,
// empty document takes the keyboard layout's language for its first words. French words typed
// over a French selection must not turn English.
TEST_F(CaretFormats, AnOpenedFileTypesInTheLanguageAtItsCaret) {
    constexpr std::int32_t kFrench = 1036;
    ASSERT_NE(LOWORD(reinterpret_cast<DWORD_PTR>(GetKeyboardLayout(0))), kFrench)
        << "the keyboard layout must differ from the text's language";
    const std::u16string file = FileInWorld("french.rtf",
        R"({\rtf1\ansi\ansicpg1252\uc1\deflang1033{\fonttbl{\f0\froman\fprq2\fcharset0 Times New Roman;}})"
        R"({\colortbl;}\pard\plain\f0\fs24\lang1036 Bonjour le monde.\par })");
    Run([&](model::TDoc& document) {
        // "le " selected and typed over, in the middle of the French words.
        CaretChord({VK_CONTROL, VK_HOME});
        CaretChord({VK_CONTROL, VK_RIGHT});
        const int start = document.cursor.offset;
        CaretChord({VK_SHIFT, VK_CONTROL, VK_RIGHT});
        ASSERT_TRUE(document.HasSelection());
        CaretKeys("xy");
        ASSERT_EQ(app_tests::CursorParagraphText(document), "Bonjour xymonde.");
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(FormatAt(document, start + i)[CharSlot::Language], kFrench) << "character " << i;
    }, {file});
}

// Text typed at a caret takes the typing language: the keyboard layout's in a new document and
// after the user switches layouts, or when the text at the caret or the layout is outside the
// Western code page; otherwise the language of the text at the caret. Both letters are checked:
// the second is typed after the first keystroke's commit has ended the keyboard's turn.
TEST_F(CaretFormats, TextTypedAtTheCaretTakesTheTypingLanguage) {
    constexpr std::int32_t kEnglish = 1033, kGerman = 1031, kFrench = 1036, kRussian = 1049;
    struct RestoreLayout {
        HKL previous = GetKeyboardLayout(0);
        ~RestoreLayout() { ActivateKeyboardLayout(previous, 0); }
    } restore;
    const HKL us = LoadKeyboardLayoutW(u"00000409", 0), german = LoadKeyboardLayoutW(u"00000407", 0),
              russian = LoadKeyboardLayoutW(u"00000419", 0);
    ASSERT_TRUE(us && german && russian) << "xkb-data missing";
    struct Case {
        const char* name;
        std::int32_t fileLanguage;  // 0: a new document
        HKL before, switchedTo;     // the layout when the program starts, and one chosen later
        std::int32_t typed;
    };
    const Case cases[] = {
        {"new document", 0, german, nullptr, kGerman},
        {"opened document", kEnglish, german, nullptr, kEnglish},
        {"caret in French text", kFrench, us, nullptr, kFrench},
        {"caret in Russian text", kRussian, us, nullptr, kEnglish},
        {"switched to German", kEnglish, us, german, kGerman},
        {"switched to Russian", kEnglish, us, russian, kRussian},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(ActivateKeyboardLayout(c.before, 0), nullptr);
        std::vector<std::u16string> files;
        if (c.fileLanguage) {
            const std::filesystem::path file = root.Path() / "typing-language.rtf";
            std::ofstream out(file, std::ios::binary);
            out << R"({\rtf1\ansi\ansicpg1252\deflang1033{\fonttbl{\f0\froman\fcharset0 Times New Roman;}})"
                << R"(\pard\plain\f0\fs24\lang)" << c.fileLanguage << R"( Some words.\par })";
            files.push_back(Utf8ToWide(file.string()));
        }
        Run([&](model::TDoc& document) {
            if (c.fileLanguage)
                CaretChord({VK_CONTROL, VK_RIGHT});  // the caret between the two words
            if (c.switchedTo) {
                ActivateKeyboardLayout(c.switchedTo, 0);
                SettleProgram();
            }
            const int start = document.cursor.offset;
            CaretKeys("ab");
            for (int i = 0; i < 2; ++i)
                EXPECT_EQ(FormatAt(document, start + i)[CharSlot::Language], c.typed) << "character " << i;
            if (c.fileLanguage)  // the text around keeps its own
                EXPECT_EQ(FormatAt(document, start + 2)[CharSlot::Language], c.fileLanguage);
        }, files);
    }
}

// The font and size boxes over bold, italic, underlined text change the name or the size alone;
// Undo gives the old name and size back with the rest untouched.
TEST_F(CaretFormats, TheFontBoxesOverASelectionSetOnlyTheirOwnAttribute) {
    struct Case {
        commands::CommandId box;
        std::u16string value;
        int slot;
    };
    for (const Case& box : {Case{kFontBox, kOtherFont, CharSlot::Font}, Case{kSizeBox, u"20", CharSlot::Size}}) {
        SCOPED_TRACE(box.box);
        Run([&](model::TDoc& document) {
            // A list first: its Enter leaves the caret state the boxes once took for the selection's.
            CaretKeys("start\r");
            RunCommand(kBulletsCommand);
            CaretKeys("item\r\r");
            for (char key : {'B', 'I', 'U'})
                CaretChord({VK_CONTROL, static_cast<BYTE>(key)});
            CaretKeys("styled");
            CaretChord({VK_SHIFT, VK_HOME});
            ASSERT_TRUE(document.HasSelection());
            const model::CharFormat before = FormatAt(document, 2);
            ASSERT_EQ(before[CharSlot::Bold], 1);
            ASSERT_EQ(before[CharSlot::Italic], 1);
            ASSERT_EQ(before[CharSlot::Underline], 1);

            FillBox(box.box, box.value);
            for (int i = 0; i < 6; ++i) {
                const model::CharFormat after = FormatAt(document, i);
                EXPECT_NE(after[box.slot], before[box.slot]) << "character " << i;
                for (int slot = 0; slot < CharSlot::Count; ++slot)
                    if (slot != box.slot)
                        EXPECT_EQ(after[slot], before[slot]) << "character " << i << " slot " << slot;
            }
            CaretChord({VK_CONTROL, 'Z'});
            for (int i = 0; i < 6; ++i) {
                const model::CharFormat undone = FormatAt(document, i);
                for (int slot = 0; slot < CharSlot::Count; ++slot)
                    EXPECT_EQ(undone[slot], before[slot]) << "character " << i << " slot " << slot << " after Undo";
            }
        });
    }
}

// Typing as a new user does: the automatic capital at a paragraph's start keeps the look of
// the letter it replaces, and Enter in an empty list item ends the list on that paragraph.
TEST_F(CaretFormats, TheSentenceCapitalAndTheEndOfAListAsTyped) {
    Run([&](model::TDoc& document) {
        CaretKeys("x");
        CaretChord({VK_CONTROL, 'B'});
        CaretKeys(" bold");
        ASSERT_EQ(app_tests::CursorParagraphText(document), "X bold");
        EXPECT_EQ(FormatAt(document, 0)[CharSlot::Bold], 0) << "the capital of the plain x";
        EXPECT_EQ(FormatAt(document, 2)[CharSlot::Bold], 1);
    });
    Run([&](model::TDoc& document) {
        CaretKeys("start\r");
        RunCommand(kBulletsCommand);
        CaretKeys("item\r\rafter");
        ASSERT_EQ(document.GetStoryEnd(model::Story::Main), 2) << "no empty paragraph is left over";
        EXPECT_EQ(WideToUtf8(document.Paragraph(1)->WideText()).substr(0, 4), "Item");
        EXPECT_NE(model::GetParFormatAttr(document.Paragraph(1)->format, model::ParAttr::List), 0);
        EXPECT_EQ(document.cursor.paragraph, 2);
        EXPECT_EQ(app_tests::CursorParagraphText(document), "after");
        EXPECT_EQ(model::GetParFormatAttr(document.Paragraph(2)->format, model::ParAttr::List), 0);
    });
}

// Escape leaves Print Preview at once, though the preview holds its magnifier as mouse tool.
TEST_F(CaretFormats, EscapeLeavesPrintPreview) {
    Run([&](model::TDoc& document) {
        CaretKeys("text");
        RunCommand(290);
        ASSERT_TRUE(document.printPreview);
        CaretChord({VK_ESCAPE});
        EXPECT_FALSE(document.printPreview);
    });
}

// Word Count gives the size of the file the document was opened from, with its digits grouped.
TEST_F(CaretFormats, StatisticsGiveTheSizeOfTheOpenedFile) {
    const std::string path = CopyOfCorpus("rtf/pandoc/formatting.rtf");
    ASSERT_EQ(std::filesystem::file_size(path), 40208u);
    Run([&](model::TDoc& document) {
        model::DocStatistics counts;
        document.ComputeStatistics(false, counts);
        const std::string text = WideToUtf8(layout::BuildStatisticsMessage(document, counts).text);
        EXPECT_NE(text.find("File size: 40 208 bytes"), std::string::npos) << text;
    }, {Utf8ToWide(path)});
}

// A document saved with Save As gives the size of the file it was saved to.
TEST_F(CaretFormats, StatisticsGiveTheSizeOfTheSavedFile) {
    const std::filesystem::path target = root.Path() / "saved.rtf";
    Run([&](model::TDoc& document) {
        CaretKeys("saved text");
        testing_support::DialogDriver driver;
        driver.OnPlatformDialog("Save Document As", [&](testing_support::PlatformDialogDriver& d) {
            d.TypeFileName(Utf8ToWide(target.string()));
            d.PressOk();
        });
        RunCommand(200);
        ASSERT_TRUE(std::filesystem::exists(target));
        const auto size = std::filesystem::file_size(target);
        ASSERT_GT(size, 0u);
        model::DocStatistics counts;
        document.ComputeStatistics(false, counts);
        const std::string text = WideToUtf8(layout::BuildStatisticsMessage(document, counts).text);
        const std::string digits = std::to_string(size);
        // Digits grouped by three with spaces, as the statistics write them.
        std::string grouped;
        for (std::size_t i = 0; i < digits.size(); ++i) {
            if (i > 0 && (digits.size() - i) % 3 == 0)
                grouped += ' ';
            grouped += digits[i];
        }
        EXPECT_NE(text.find("File size: " + grouped + " bytes"), std::string::npos) << text;
    });
}

}  // namespace
