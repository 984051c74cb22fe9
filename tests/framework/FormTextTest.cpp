// Forms written as text and compiled by resc at build time: the test forms under
// data/forms/ are built into every test program and read back through LoadFormResource; bad
// forms run through the built resc binary must stop it with the form's name and line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "framework/FormReader.h"
#include "framework/StringLists.h"
#include "platform/testing/Testing.h"

namespace {

// ---- Classes matching data/forms/Schema.txt

const char* const kColorNames[] = {"clRed", "clGreen", "clBlue"};
const TEnumInfo ColorEnum{kColorNames, 3};
const char* const kStyleNames[] = {"ssBold", "ssItalic", "ssUnderline"};
const TEnumInfo StyleEnum{kStyleNames, 3};

extern const TClass TTextFontClass;
extern const TClass TTextControlClass;
extern const TClass TTextBaseFormClass;
extern const TClass TTextMiddleFormClass;
extern const TClass TTextOwnFormClass;

class TTextFont : public TPersistent {
public:
    const TClass* ClassType() const override { return &TTextFontClass; }
    std::int32_t Height = 0;
};

class TTextControl : public TComponent {
public:
    explicit TTextControl(TComponent* owner) : TComponent(owner) {}
    ~TTextControl() override {
        delete Font;
        delete Lines;
    }
    const TClass* ClassType() const override { return &TTextControlClass; }
    void Loaded() override {
        TComponent::Loaded();
        ++LoadedCalls;
    }
    void SetParentComponent(TComponent* parent) override { Parent = parent; }

    std::int32_t Tag = 0;
    std::uint8_t Color = 0;
    std::uint32_t Style = 0;
    bool Enabled = true;
    char Accel = 0;
    std::string Caption;
    TTextFont* Font = new TTextFont;
    TStringList* Lines = new TStringList;
    TTextControl* Buddy = nullptr;
    TMethod OnClick;
    TComponent* Parent = nullptr;
    int LoadedCalls = 0;
};

class TTextBaseForm : public TComponent {
public:
    using TComponent::TComponent;
    const TClass* ClassType() const override { return &TTextBaseFormClass; }
    void Loaded() override {
        TComponent::Loaded();
        ++LoadedCalls;
    }
    static void ButtonClick(TObject*, TObject*) {}

    std::string Captions;  // each level's resource appends its caption
    int LoadedCalls = 0;
    TTextControl* TheButton = nullptr;
};

class TTextMiddleForm : public TTextBaseForm {
public:
    using TTextBaseForm::TTextBaseForm;
    const TClass* ClassType() const override { return &TTextMiddleFormClass; }
};

class TTextOwnForm : public TTextMiddleForm {
public:
    using TTextMiddleForm::TTextMiddleForm;
    const TClass* ClassType() const override { return &TTextOwnFormClass; }
    static void OwnClick(TObject*, TObject*) {}
    TTextControl* Extra = nullptr;
};

const TPropInfo kFontProps[] = {OrdinalField<&TTextFont::Height>("Height")};
const TClass TTextFontClass{"TTextFont", &TPersistentClass, nullptr, kFontProps, {}, {}};

const TPropInfo kControlProps[] = {
    OrdinalField<&TTextControl::Tag>("Tag"),
    OrdinalField<&TTextControl::Color>("Color", TTypeKind::Enumeration, &ColorEnum),
    OrdinalField<&TTextControl::Style>("Style", TTypeKind::Set, &StyleEnum),
    OrdinalField<&TTextControl::Enabled>("Enabled", TTypeKind::Enumeration, &BooleanEnum),
    OrdinalField<&TTextControl::Accel>("Accel", TTypeKind::Char),
    StringField<&TTextControl::Caption>("Caption"),
    ObjectField<&TTextControl::Font>("Font"),
    ObjectField<&TTextControl::Lines>("Lines"),
    ObjectField<&TTextControl::Buddy>("Buddy"),
    MethodField<&TTextControl::OnClick>("OnClick"),
};
const TClass TTextControlClass{"TTextControl", &TComponentClass, &CreateComponent<TTextControl>, kControlProps, {}, {}};

TPropInfo CaptionAppender() {
    TPropInfo prop{"Caption", TTypeKind::String};
    prop.SetString = [](TObject* o, const std::string& v) {
        auto* form = static_cast<TTextBaseForm*>(o);
        form->Captions += (form->Captions.empty() ? "" : ",") + v;
    };
    return prop;
}
const TPropInfo kBaseProps[] = {CaptionAppender()};
const TPublishedMethod kBaseMethods[] = {{"ButtonClick", reinterpret_cast<const void*>(&TTextBaseForm::ButtonClick)}};
const TPublishedField kBaseFields[] = {PublishedField<&TTextBaseForm::TheButton>("TheButton")};
const TClass TTextBaseFormClass{"TTextBaseForm", &TComponentClass, &CreateComponent<TTextBaseForm>, kBaseProps,
                                kBaseMethods, kBaseFields};
const TClass TTextMiddleFormClass{"TTextMiddleForm", &TTextBaseFormClass, &CreateComponent<TTextMiddleForm>, {}, {}, {}};
const TPublishedMethod kOwnMethods[] = {{"OwnClick", reinterpret_cast<const void*>(&TTextOwnForm::OwnClick)}};
const TPublishedField kOwnFields[] = {PublishedField<&TTextOwnForm::Extra>("Extra")};
const TClass TTextOwnFormClass{"TTextOwnForm", &TTextMiddleFormClass, &CreateComponent<TTextOwnForm>, {},
                               kOwnMethods, kOwnFields};

TEST(FormTextTest, CompiledFormsLoadThroughTheReader) {
    RegisterClass(TTextOwnFormClass);
    RegisterClass(TTextControlClass);
    TTextOwnForm form(nullptr);
    ASSERT_TRUE(LoadFormResource(&form, nullptr));
    EXPECT_EQ(form.Captions, "base,middle,own");
    EXPECT_EQ(form.LoadedCalls, 1);
    ASSERT_EQ(form.ComponentCount(), 4);

    TTextControl* button = form.TheButton;  // published fields, one per level
    ASSERT_NE(button, nullptr);
    ASSERT_NE(form.Extra, nullptr);
    auto* later = static_cast<TTextControl*>(FindComponent(&form, "Later"));
    auto* inner = static_cast<TTextControl*>(FindComponent(&form, "Inner"));
    ASSERT_NE(later, nullptr);
    ASSERT_NE(inner, nullptr);
    for (auto* c : {button, form.Extra, later, inner})
        EXPECT_EQ(c->LoadedCalls, 1) << c->Name();

    // Integers in 8, 16 and 32 bits; the middle level overrides the base.
    EXPECT_EQ(button->Tag, 300);
    EXPECT_EQ(form.Extra->Tag, -100000);
    EXPECT_EQ(button->Font->Height, -13);
    EXPECT_EQ(button->Color, 2);
    EXPECT_EQ(button->Style, 0b101u);
    EXPECT_FALSE(button->Enabled);
    EXPECT_TRUE(form.Extra->Enabled);
    EXPECT_EQ(button->Accel, '&');
    EXPECT_EQ(button->Caption, "It's\r\ncaf\xC3\xA9\xE2\x98\xBA");
    EXPECT_EQ(button->Lines->GetText(), "x\r\ny");
    EXPECT_EQ(inner->Parent, button);

    EXPECT_EQ(button->Buddy, later);  // a reference to a component further down
    EXPECT_EQ(form.Extra->Buddy, button);
    EXPECT_EQ(later->Buddy, form.Extra);
    EXPECT_EQ(later->Caption, "later");
    EXPECT_EQ(button->OnClick.Code, reinterpret_cast<const void*>(&TTextBaseForm::ButtonClick));
    EXPECT_EQ(form.Extra->OnClick.Code, reinterpret_cast<const void*>(&TTextOwnForm::OwnClick));
    EXPECT_EQ(form.Extra->OnClick.Data, &form);
}

// ---- The compiler's errors

std::string ResourceCompiler() {
    // The test programs are built in <build>/tests, resc in <build>/tools.
    char exe[PATH_MAX] = {};
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return {};
    return (std::filesystem::path(std::string(exe, static_cast<std::size_t>(n))).parent_path().parent_path() /
            "tools" / "resc")
        .string();
}

struct Outcome {
    int status;
    std::string errors;
};

// Compiles a list holding both schemas, the base form when asked, and the given form.
Outcome Compile(const testing_support::TempFolder& folder, const std::string& form, bool withBase,
                const std::string& resourceName = "TTEXTMIDDLEFORM") {
    std::string list = "SCHEMA " + std::string(QUILLORA_SOURCE_DIR) + "/resources/forms/Schema.txt\n" +
                       "SCHEMA " + testing_support::TestDataPath("forms/Schema.txt") + "\n";
    if (withBase)
        list += "RCDATA TTEXTBASEFORM form " + testing_support::TestDataPath("forms/TextBaseForm.qfm") + "\n";
    list += "RCDATA " + resourceName + " form bad.qfm\n";
    folder.Write("bad.qfm", form);
    folder.Write("list.txt", list);
    std::string command = "'" + ResourceCompiler() + "' '" + folder.File("list.txt") + "' '" + folder.File("out.cpp") +
                          "' 2> '" + folder.File("errors.txt") + "'";
    int status = std::system(command.c_str());
    return {status, testing_support::ReadFile(folder.File("errors.txt"))};
}

TEST(FormTextTest, ResourceCompilerStopsOnBadForms) {
    ASSERT_TRUE(std::filesystem::exists(ResourceCompiler())) << ResourceCompiler();
    struct Case {
        const char* form;
        bool withBase;
        const char* error;  // after "bad.qfm:"
    };
    const Case cases[] = {
        {"object Form: TTextMiddleForm\n  object B: TNoSuchControl\n  end\nend\n", false,
         "2: error: unknown class TNoSuchControl"},
        {"object Form: TTextMiddleForm\n  object B: TTextFont\n  end\nend\n", false,
         "2: error: TTextFont is not a component class"},
        {"object Form: TTextMiddleForm\n  object B: TTextControl\n    Colour = clRed\n  end\nend\n", false,
         "3: error: unknown property or event Colour of TTextControl"},
        {"object Form: TTextMiddleForm\n  object B: TTextControl\n    OnDblClick = ButtonClick\n  end\nend\n", false,
         "3: error: unknown property or event OnDblClick of TTextControl"},
        {"object Form: TTextMiddleForm\n  object B: TTextControl\n    OnClick = OwnClick\n  end\nend\n", false,
         "3: error: OwnClick is not a method of TTextMiddleForm"},
        {"object Form: TTextMiddleForm\n  object B: TTextControl\n    Font.Width = 2\n  end\nend\n", false,
         "3: error: unknown property or event Width of TTextFont"},
        {"object Form: TTextMiddleForm\n  object B: TTextControl\n    Tag.Height = 2\n  end\nend\n", false,
         "3: error: TTextControl.Tag has no properties of its own"},
        {"object Form: TTextMiddleForm\n  object B: TTextControl\n    Color = clPurple\n  end\nend\n", false,
         "3: error: clPurple is not a value of TTextColor"},
        {"object Form: TTextMiddleForm\n  object B: TTextControl\n    Style = [ssBold, ssWavy]\n  end\nend\n", false,
         "3: error: ssWavy is not a value of TTextStyle"},
        {"object Form: TTextMiddleForm\n  object B: TTextControl\n    Tag = 'five'\n  end\nend\n", false,
         "3: error: Tag takes an integer"},
        {"object Form: TTextMiddleForm\n  object B: TTextControl\n    Tag = 4294967296\n  end\nend\n", false,
         "3: error: a number is too large for 32 bits"},
        {"object Form: TTextMiddleForm\n  object B: TTextControl\n    Accel = 'ab'\n  end\nend\n", false,
         "3: error: Accel takes one single-byte character"},
        {"object Form: TTextMiddleForm\n  object B: TTextControl\n    Font = 3\n  end\nend\n", false,
         "3: error: Font is an object"},
        {"object Form: TTextMiddleForm\n  object B: TTextControl\n    Buddy = Nobody\n  end\nend\n", false,
         "3: error: no component named Nobody in this form"},
        {"object Form: TTextMiddleForm\n  object B: TTextControl\n    Caption = 'open\n  end\nend\n", false,
         "3: error: unterminated string"},
        {"object Form: TTextMiddleForm\n  object B: TTextControl\n    Tag = 1\n", false,
         "4: error: missing 'end' of B"},
        {"object Form: TTextMiddleForm\n  object B: TTextControl\n    Tag = 1\n    Tag = 2\n  end\nend\n", false,
         "4: error: Tag is set twice"},
        // Against the ancestor's form.
        {"object Form: TTextMiddleForm\nend\n", true, "1: error: TTextMiddleForm inherits a form: write 'inherited'"},
        {"inherited Form: TTextMiddleForm\nend\n", false, "1: error: no form of an ancestor of TTextMiddleForm"},
        {"inherited Form: TTextMiddleForm\n  inherited Gone: TTextControl\n  end\nend\n", true,
         "2: error: no component Gone in an ancestor form"},
        {"inherited Form: TTextMiddleForm\n  object Later: TTextControl\n  end\nend\n", true,
         "2: error: a second component named Later"},
    };
    testing_support::TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        Outcome outcome = Compile(folder, c.form, c.withBase);
        EXPECT_NE(outcome.status, 0);
        EXPECT_NE(outcome.errors.find("bad.qfm:" + std::string(c.error)), std::string::npos) << outcome.errors;
    }

    // A good form compiles; the list itself is checked too.
    EXPECT_EQ(Compile(folder, "inherited Form: TTextMiddleForm\n  Caption = 'm'\nend\n", true).status, 0);
    Outcome misnamed = Compile(folder, "inherited Form: TTextMiddleForm\nend\n", true, "TOTHER");
    EXPECT_NE(misnamed.status, 0);
    EXPECT_NE(misnamed.errors.find("list.txt:4: error: the resource of a form is named after its class"),
              std::string::npos)
        << misnamed.errors;
}

}  // namespace
