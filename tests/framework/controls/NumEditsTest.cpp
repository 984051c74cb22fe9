// Numeric edits over the headless platform: scaled values shown with decimals and a unit,
// texts read back in every number style, range checks and their warnings, undefined fields,
// and the steps of the spin edit by keys and by its buttons.

#include "../AppFixture.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "framework/forms/BaseForms.h"
#include "framework/Format.h"
#include "framework/controls/NumEdits.h"
#include "framework/controls/Panels.h"
#include "framework/Streams.h"
#include "platform/Keyboard.h"
#include "platform/core/Input.h"
#include "resc/FormCompiler.h"

namespace app_tests {
namespace {

// Collects the warnings in the order they come, so a test can compare the whole list and no
// message has to be answered.
class RecordingServices : public TNumEditServices {
public:
    std::vector<std::string> Warnings;
    void ShowWarningMessage(const std::string& text) override { Warnings.push_back(text); }
};

// The decimal separator and the registered services are global state shared with the code under
// test. Both are set up after the base fixture and put back before it is torn down.
class NumEditsTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        // A fixed point makes expected texts such as "12.5 pt" independent of whatever separator
        // was in force before.
        savedSeparator = DecimalSeparator;
        DecimalSeparator = '.';
        SetNumEditServices(&services);
    }
    void TearDown() override {
        // The services object is a member of this fixture and dies with it, so it is unregistered
        // here; otherwise the edits would keep a dangling pointer for the next test.
        SetNumEditServices(nullptr);
        DecimalSeparator = savedSeparator;
        AppTest::TearDown();
    }
    // Builds an edit on the main form with its window already created, so focus and key tests can
    // use it at once. sepDigits is the number of implied decimals: with 2, the value 1250 stands
    // for 12.50.
    template <typename T>
    T* Place(int sepDigits, const char* tail) {
        auto* edit = new T(main);
        edit->SetParent(main);
        edit->SetBounds(10, 10, 80, 25);
        edit->EnsureWindow();
        edit->SetSepDigits(sepDigits);
        edit->SetTailString(tail);
        return edit;
    }
    // Sends one key down and up. Each half is drained before the next, so the press is fully
    // handled when this returns. Keys go to the focused window, so the edit must have taken the
    // focus before.
    void Press(BYTE vk) {
        platform::user::InjectKey(vk, false);
        app->DrainMessages();
        platform::user::InjectKey(vk, true);
        app->DrainMessages();
    }

    RecordingServices services;
    char savedSeparator = '.';
};

TEST_F(NumEditsTest, ValuesShowWithTheirDecimalsAndUnit) {
    auto* edit = Place<TValEdit>(2, " pt");
    // SetValue refuses values outside the range, which is 0 to 100 unless changed, so the range is
    // widened before 1250 or -5 can be stored.
    edit->SetMin(-100000);
    edit->SetMax(100000);
    struct Case {
        int value;
        const char* text;
    } cases[] = {{1250, "12.5 pt"}, {1200, "12 pt"}, {5, "0.05 pt"}, {-5, "-0.05 pt"}, {0, "0 pt"}, {-1200, "-12 pt"}};
    for (const Case& c : cases) {
        edit->SetValue(c.value);
        EXPECT_EQ(edit->Text(), c.text) << c.value;
        EXPECT_EQ(edit->TextToNumber(edit->Text()), c.value) << "the text reads back";
    }
    // Here the zeros of 100 are part of the number. Trimming them as in 12.50 would show "1 pt".
    edit->SetSepDigits(0);
    edit->SetValue(100);
    EXPECT_EQ(edit->Text(), "100 pt") << "without decimals no zero is dropped";
}

TEST_F(NumEditsTest, TextsReadWithTheLocaleSeparatorDroppingExtraDigits) {
    DecimalSeparator = ',';
    auto* edit = Place<TValEdit>(2, " pt");
    // Extra digits are cut, not rounded: "12,345" gives 1234, not 1235. Missing ones are filled
    // up, so ",5" is 0,50 and gives 50. The unit may follow without a blank, but needs a number
    // before it, and the last text does not fit into 32 bits.
    struct Case {
        const char* text;
        std::optional<std::int32_t> value;
    } cases[] = {{"12,345 pt", 1234}, {",5", 50}, {"-,5", -50}, {"12pt", 1200}, {"pt", std::nullopt},
                 {"", std::nullopt}, {"1x2", std::nullopt}, {"99999999999", std::nullopt}};
    for (const Case& c : cases)
        EXPECT_EQ(edit->TextToNumber(c.text), c.value) << c.text;
    // With one decimal, 3.25 keeps 3.2 and gives 32.
    EXPECT_EQ(ParseScaledNumber("3.25", 1), 32) << "a point still separates when the locale uses a comma";
    EXPECT_EQ(ParseScaledNumber("42", 0), 42);
}

TEST_F(NumEditsTest, NumberStylesShowAndReadBack) {
    auto* edit = Place<TValEdit>(0, "");
    // Letters repeat after Z, so "CC" is 26 + 3 = 29, and a text that mixes letters or symbols has
    // no value. A doubled star reads as 5. Q is not a Roman digit, so "XQ" has no value either.
    struct Case {
        int style;
        const char* text;
        std::optional<std::int32_t> value;
    } cases[] = {
        {nsUpperLetter, "C", 3},      {nsUpperLetter, "CC", 29},     {nsUpperLetter, "CD", std::nullopt},
        {nsLowerLetter, "c", 3},      {nsSymbols, "**", 5},          {nsSymbols, "\xE2\x80\xA0", 2},
        {nsSymbols, "*\xC2\xA7", std::nullopt},                      {nsUpperRoman, "XIV", 14},
        {nsLowerRoman, "xiv", 14},    {nsUpperRoman, "XQ", std::nullopt},
    };
    for (const Case& c : cases) {
        edit->SetNumberStyle(c.style);
        EXPECT_EQ(edit->TextToNumber(c.text), c.value) << c.style << " " << c.text;
    }
    // The other direction goes through FormatValue, which takes the number as an argument, so the
    // edit's own value plays no part. Two digits pad 5 to "05", while style 7 shows the plain
    // number.
    struct Shown {
        int style;
        int value;
        const char* text;
    } shown[] = {{nsSymbols, 5, "**"},   {nsUpperRoman, 14, "XIV"}, {nsLowerRoman, 14, "xiv"},
                 {nsUpperLetter, 29, "CC"}, {nsTwoDigits, 5, "05"}, {7, 5, "5"}};
    for (const Shown& s : shown) {
        edit->SetNumberStyle(s.style);
        EXPECT_EQ(edit->FormatValue(s.value), s.text) << s.style;
    }
}

TEST_F(NumEditsTest, ValuesOutsideTheRangeAreRefusedAndTypedTextsBecomeTheValue) {
    auto* edit = Place<TValEdit>(0, " pt");
    int changes = 0;
    edit->OnValChange = [&](TObject*) { ++changes; };
    edit->SetValue(40);
    EXPECT_EQ(changes, 1);
    // 101 and -1 lie just one step outside the two ends of the default range.
    edit->SetValue(101);
    edit->SetValue(-1);
    EXPECT_EQ(edit->Value(), 40);
    EXPECT_EQ(edit->Text(), "40 pt");
    EXPECT_EQ(changes, 1) << "a refused value reports nothing";

    // From here on each SetText counts as typing and is reported through OnValChange.
    edit->NotifyChange = 1;
    edit->SetText("55 pt");
    EXPECT_EQ(edit->Value(), 55);
    edit->SetText("abc");
    EXPECT_EQ(edit->Value(), 55) << "an invalid text keeps the value";
    edit->SetText("500");
    EXPECT_EQ(edit->Value(), 55) << "so does one out of range";
    // One report came from SetValue(40) and one from each of the three texts. The event follows
    // the text, so it also fires for "abc" and "500", which leave the value at 55. A handler must
    // not take it as proof of a new value.
    EXPECT_EQ(changes, 4);
}

TEST_F(NumEditsTest, ValidationWarnsAndTheFormAsksEveryEdit) {
    // ValidateAll belongs to the form, so this test needs a form of its own. It has no owner and
    // is deleted at the end, while the services are still registered.
    auto* form = new TFormEx(nullptr);
    form->SetBounds(0, 0, 300, 200);
    auto* edit = new TValEdit(form);
    edit->SetParent(form);
    edit->SetSepDigits(0);
    edit->SetTailString(" pt");
    form->Show();
    gui.RunUntilIdle();

    edit->SetText("abc");
    EXPECT_FALSE(form->ValidateAll());
    // 150 reads as a number but lies above the maximum of 100, so it brings the second kind of
    // warning. The limits in that message carry the edit's unit.
    edit->SetText("150 pt");
    EXPECT_FALSE(edit->ValidateOrUndefined());
    EXPECT_EQ(services.Warnings,
              (std::vector<std::string>{"The specified number is invalid.", "The number must be between 0 pt and 100 pt."}));
    EXPECT_EQ(GetFocus(), edit->Handle()) << "the faulty field takes the focus";

    // An empty text has no value and would count as invalid, so the undefined state has to be
    // tested before the text is read.
    edit->SetUndefined(true);
    EXPECT_EQ(edit->Text(), "");
    EXPECT_TRUE(form->ValidateAll()) << "an undefined field passes";
    // Without the range check 150 is accepted although it is above 100. The count of two below
    // shows that neither passing check added a warning.
    edit->RangeCheck = 0;
    edit->SetText("150");
    EXPECT_TRUE(edit->Validate());
    EXPECT_EQ(services.Warnings.size(), 2u);
    delete form;
}

TEST_F(NumEditsTest, AnUndefinedFieldShowsEmptyUntilItIsDefinedAgain) {
    auto* edit = Place<TValEdit>(2, " pt");
    edit->SetMax(10000);
    edit->SetValue(1250);
    int changes = 0;
    // The handler is attached after SetValue, so the counter starts with the changes of the
    // undefined state alone.
    edit->OnValChange = [&](TObject*) { ++changes; };
    edit->SetUndefined(true);
    EXPECT_TRUE(edit->Undefined());
    EXPECT_EQ(edit->Text(), "");
    EXPECT_EQ(changes, 0);
    // Only the text is cleared; the value is kept, and defining the field again builds "12.5 pt"
    // from it and reports one change.
    EXPECT_EQ(edit->Value(), 1250);
    edit->SetUndefined(false);
    EXPECT_FALSE(edit->Undefined());
    EXPECT_EQ(edit->Text(), "12.5 pt");
    EXPECT_EQ(changes, 1);

    edit->SetUndefined(true);
    // "3" is read with two decimals and becomes 300, which fits under the maximum of 10000 set
    // above.
    edit->SetText("3");
    EXPECT_FALSE(edit->Undefined()) << "typing defines the field";
    EXPECT_EQ(edit->Value(), 300);
}

TEST(NumEditHelpers, AutoIsRecognisedInAnyCase) {
    for (const char* text : {"Auto", "aUtO", "AUTO"})
        EXPECT_TRUE(IsAutoText(text)) << text;
    // The whole text has to match: a shorter word, a trailing blank and a longer word are all
    // refused.
    for (const char* text : {"", "Aut", "Auto ", "Automatic"})
        EXPECT_FALSE(IsAutoText(text)) << text;
}

TEST_F(NumEditsTest, SpinStepsGoToTheNextMultipleWithinTheRange) {
    auto* edit = Place<TUpDownEdit>(0, "");
    // The arrow rows fit a step of ten followed by a cut to a multiple of ten: 37 + 10 = 47 gives
    // 40, and 37 - 10 = 27 gives 20, not 30. From 95 and 5 the steps end on the limits 100 and 0.
    // The page keys move by one.
    struct Case {
        int from;
        BYTE key;
        int to;
    } cases[] = {{37, VK_UP, 40},   {37, VK_DOWN, 20}, {40, VK_DOWN, 30}, {95, VK_UP, 100},
                 {5, VK_DOWN, 0},   {37, VK_PRIOR, 38}, {37, VK_NEXT, 36}};
    edit->TakeFocus();
    app->DrainMessages();
    ASSERT_EQ(GetFocus(), edit->Handle());
    for (const Case& c : cases) {
        edit->SetValue(c.from);
        Press(c.key);
        EXPECT_EQ(edit->Value(), c.to) << c.from << " key " << int(c.key);
        EXPECT_EQ(edit->Text(), std::to_string(c.to));
    }
    // With two decimals one whole unit is 100, so a page from 1250 reaches 1350 and is cut to
    // 1300. The maximum is raised first, or 1250 would be refused.
    edit->SetSepDigits(2);
    edit->SetMax(10000);
    edit->SetValue(1250);
    Press(VK_PRIOR);
    EXPECT_EQ(edit->Value(), 1300) << "a page goes to the next whole unit";
}

TEST_F(NumEditsTest, TheSpinButtonsStepAndSitBesideTheEdit) {
    auto* edit = Place<TUpDownEdit>(0, "");
    edit->PlaceUpDown();
    TUpDown* updown = edit->UpDown();
    ASSERT_NE(updown, nullptr);
    // The buttons are a sibling of the edit, not its child, one pixel to its right. The edit
    // therefore has to pass its own state on to them, and they can outlive it.
    EXPECT_EQ(updown->Parent(), main);
    EXPECT_EQ(updown->Left(), edit->Left() + edit->Width() + 1);
    EXPECT_EQ(updown->Top(), edit->Top());
    EXPECT_EQ(updown->Height(), edit->Height());

    int steps = 0;
    edit->OnStep = [&](TObject*) { ++steps; };
    edit->SetValue(37);
    // The same number typed with a sign: the step has to carry the plus over into the text it
    // writes.
    edit->SetText("+37");
    // The event is called directly, with no mouse involved. The second argument is the direction,
    // 0 for up and 1 for down.
    updown->OnClick(updown, 0);
    EXPECT_EQ(edit->Value(), 40);
    EXPECT_EQ(edit->Text(), "+40") << "a leading plus stays";
    updown->OnClick(updown, 1);
    EXPECT_EQ(edit->Value(), 30);
    EXPECT_EQ(steps, 2);

    edit->SetEnabled(false);
    edit->SetVisible(false);
    EXPECT_FALSE(updown->Enabled);
    EXPECT_FALSE(updown->Visible);

    // The buttons stay with the parent, so the edit has to clear their handler when it is
    // destroyed; a later click would otherwise call into freed memory.
    delete edit;
    EXPECT_FALSE(updown->OnClick) << "buttons left behind no longer step a freed edit";
}

TEST_F(NumEditsTest, EditsReadFromAFormShowTheirValueOnceLoaded) {
    // Components are created by class name while the form is read, so the classes are registered
    // first.
    RegisterStdControls();
    RegisterComControls();
    RegisterPanelClasses();
    RegisterNumEdits();
    formc::Schema schema;
    schema.Load(std::string(QUILLORA_SOURCE_DIR) + "/resources/forms/Schema.txt");
    formc::FormSet forms(schema);
    // Value stands before SepDigits and TailString, so a text built at that moment would lack the
    // decimals and the unit. The right text can only be made once the whole component is read.
    forms.AddText("object Root: TPanel\n"
                  "  object Size: TUpDownEdit\n"
                  "    Left = 10\n    Top = 20\n    Width = 60\n"
                  "    Max = 10000\n    Value = 1250\n    SepDigits = 2\n    TailString = ' pt'\n"
                  "    Increment = 50\n"
                  "  end\n"
                  "end\n",
                  "Root.qfm");
    const std::string bytes = forms.Compile("TPanel");
    auto* root = new TPanel(main);
    root->SetParent(main);
    root->SetBounds(0, 0, 300, 200);
    TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), static_cast<int>(bytes.size()));
    // Writing leaves the position at the end of the stream, so it goes back to the start before
    // reading.
    stream.MoveTo(0);
    stream.ReadFormData(root);

    auto* edit = dynamic_cast<TUpDownEdit*>(FindComponent(root, "Size"));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->Value(), 1250);
    EXPECT_EQ(edit->Text(), "12.5 pt");
    EXPECT_EQ(edit->NotifyChange, 1);
    // Nothing here calls PlaceUpDown: loading alone has to create the buttons and place them in
    // the edit's parent.
    ASSERT_NE(edit->UpDown(), nullptr);
    EXPECT_EQ(edit->UpDown()->Parent(), root);
    EXPECT_EQ(edit->UpDown()->Left(), 10 + 60 + 1);
    // 1250 plus the increment of 50 is 1300, shown as 13.
    edit->Step(edit->Increment);
    EXPECT_EQ(edit->Text(), "13 pt");
}

// The spin buttons sit right of their edit inside the same parent: every form leaves them room
// there, or they are cut to a sliver at the parent's edge.
TEST(NumEditForms, EverySpinEditLeavesRoomForItsButtonsInItsParent) {
    namespace fs = std::filesystem;
    // The width of a vertical scroll bar is taken as the width of the spin buttons.
    const int spinWidth = GetSystemMetrics(SM_CXVSCROLL);
    // Finds an integer property without regard to case. A property that is absent or of another
    // kind gives no value, so the caller can tell it from a real 0.
    auto number = [](const formc::FormComponent& c, const std::string& name) -> std::optional<std::int64_t> {
        for (const formc::FormProperty& p : c.props)
            if (formc::UpperAscii(p.path) == formc::UpperAscii(name) && p.value.kind == formc::FormValue::Integer)
                return p.value.integer;
        return std::nullopt;
    };
    // Faults are collected instead of asserted one by one, so a single run names every edit that
    // is too wide.
    std::vector<std::string> faults;
    // A std::function, because the lambda calls itself for the children. room is the width of the
    // parent; 0 means it is unknown and turns the check off for its direct children.
    std::function<void(const formc::FormComponent&, std::int64_t, const std::string&)> walk =
        [&](const formc::FormComponent& parent, std::int64_t room, const std::string& file) {
            for (const formc::FormComponent& child : parent.children) {
                const auto left = number(child, "Left"), width = number(child, "Width");
                // An edit at 10 with a width of 60 and buttons 17 wide needs 10 + 60 + 1 + 17 = 88
                // pixels in its parent.
                if (formc::UpperAscii(child.className) == "TUPDOWNEDIT" && left && width && room > 0 &&
                    *left + *width + 1 + spinWidth > room)
                    faults.push_back(file + ": " + child.name + " ends at " + std::to_string(*left + *width) +
                                     ", its parent is " + std::to_string(room) + " wide");
                walk(child, width ? *width : 0, file);
            }
        };
    int forms = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(QUILLORA_SOURCE_DIR) / "resources" / "forms")) {
        if (entry.path().extension() != ".qfm")
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const formc::FormText form = formc::ParseForm(text, entry.path().filename().string());
        // The root is measured by its ClientWidth, since its frame offers no room to children.
        walk(form.root, number(form.root, "ClientWidth").value_or(0), form.file);
        ++forms;
    }
    // Without this the test would pass on a folder where no form was found.
    EXPECT_GT(forms, 0);
    EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
}

}  // namespace
}  // namespace app_tests
