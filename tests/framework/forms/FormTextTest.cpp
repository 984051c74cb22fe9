// Forms written as text and compiled by resc at build time: the test forms under
// data/forms/ are built into every test program and read back through LoadFormResource; bad
// forms run through the built resc binary must stop it with the form's name and line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "framework/forms/BaseForms.h"
#include "framework/controls/ComCtrls.h"
#include "framework/forms/FormReader.h"
#include "../FormSchemaEnums.h"
#include "framework/Menus.h"
#include "framework/controls/Panels.h"
#include "framework/controls/StrEdit.h"
#include "framework/StringLists.h"
#include "platform/testing/Testing.h"
#include "resc/FormCompiler.h"

namespace {

// ---- Classes matching data/forms/Schema.txt

using form_tests::ColorEnum;
using form_tests::StyleEnum;

// Declared ahead of the classes because ClassType returns their addresses; the definitions below
// need the complete classes.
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

// The property table further down must agree with the test schema in names, kinds and enum values,
// so a change to a published field here also needs one in Schema.txt.
class TTextControl : public TComponent {
public:
    explicit TTextControl(TComponent* owner) : TComponent(owner) {}
    // Only the two objects the control made itself are deleted; Buddy and Parent point at
    // components that are owned elsewhere.
    ~TTextControl() override {
        delete Font;
        delete Lines;
    }
    const TClass* ClassType() const override { return &TTextControlClass; }
    void Loaded() override {
        TComponent::Loaded();
        ++LoadedCalls;
    }
    // Records the parent given by the nesting of the form, which can differ from the owner.
    void SetParentComponent(TComponent* parent) override { Parent = parent; }

    // 32 bits wide, so that all three integer encodings fit, −100000 among them.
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
    // Empty because the tests compare only the address that ends up in OnClick and do not call the
    // handler.
    static void ButtonClick(TObject*, TObject*) {}

    std::string Captions;  // each level's resource appends its caption
    // Must end at 1 however many levels of resources were read into the form.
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
    // Published on the most derived form only. The middle form cannot use it, which one of the
    // compiler's error cases relies on.
    static void OwnClick(TObject*, TObject*) {}
    TTextControl* Extra = nullptr;
};

const TPropInfo kTextFontProps[] = {OrdinalField<&TTextFont::Height>("Height")};
// It has no creation function and descends from TPersistent, not TComponent, so a form that names
// it as a component must be refused.
const TClass TTextFontClass{"TTextFont", &TPersistentClass, nullptr, kTextFontProps, {}, {}};

const TPropInfo kTextControlProps[] = {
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
const TClass TTextControlClass{"TTextControl", &TComponentClass, &CreateComponent<TTextControl>, kTextControlProps, {}, {}};

// The setter appends with a comma, so three levels of forms leave "base,middle,own" and a skipped
// or repeated level shows up at once.
TPropInfo TextCaptionAppender() {
    TPropInfo prop{"Caption", TTypeKind::String};
    prop.SetString = [](TObject* o, const std::string& v) {
        auto* form = static_cast<TTextBaseForm*>(o);
        form->Captions += (form->Captions.empty() ? "" : ",") + v;
    };
    return prop;
}
const TPropInfo kBaseProps[] = {TextCaptionAppender()};
const TPublishedMethod kBaseMethods[] = {{"ButtonClick", reinterpret_cast<const void*>(&TTextBaseForm::ButtonClick)}};
const TPublishedField kBaseFields[] = {PublishedField<&TTextBaseForm::TheButton>("TheButton")};
const TClass TTextBaseFormClass{"TTextBaseForm", &TComponentClass, &CreateComponent<TTextBaseForm>, kBaseProps,
                                kBaseMethods, kBaseFields};
// Empty tables: whatever a middle form can set or call comes from its parent.
const TClass TTextMiddleFormClass{"TTextMiddleForm", &TTextBaseFormClass, &CreateComponent<TTextMiddleForm>, {}, {}, {}};
const TPublishedMethod kOwnMethods[] = {{"OwnClick", reinterpret_cast<const void*>(&TTextOwnForm::OwnClick)}};
const TPublishedField kOwnFields[] = {PublishedField<&TTextOwnForm::Extra>("Extra")};
// Lists only what this level adds. The parent pointer leads to the rest.
const TClass TTextOwnFormClass{"TTextOwnForm", &TTextMiddleFormClass, &CreateComponent<TTextOwnForm>, {},
                               kOwnMethods, kOwnFields};

TEST(FormTextTest, CompiledFormsLoadThroughTheReader) {
    // Registration must come before loading, because the reader looks up the classes named in the
    // data. The forms themselves were compiled into the program.
    RegisterClass(TTextOwnFormClass);
    RegisterClass(TTextControlClass);
    TTextOwnForm form(nullptr);
    ASSERT_TRUE(LoadFormResource(&form, nullptr));
    EXPECT_EQ(form.Captions, "base,middle,own");
    EXPECT_EQ(form.LoadedCalls, 1);
    // TheButton, Extra, Later and Inner. A higher count would mean that an inherited component had
    // been created again.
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
    // Bits 0 and 2 are set, so the members are the first and the third of the set's names.
    EXPECT_EQ(button->Style, 0b101u);
    EXPECT_FALSE(button->Enabled);
    EXPECT_TRUE(form.Extra->Enabled);
    EXPECT_EQ(button->Accel, '&');
    // The expected bytes are UTF-8: C3 A9 is the accented e and E2 98 BA one character of three
    // bytes. The line break is a carriage return and a line feed.
    EXPECT_EQ(button->Caption, "It's\r\ncaf\xC3\xA9\xE2\x98\xBA");
    EXPECT_EQ(button->Lines->GetText(), "x\r\ny");
    EXPECT_EQ(inner->Parent, button);

    // The three Buddy references form a ring from TheButton to Later to Extra and back, across
    // components of different levels.
    EXPECT_EQ(button->Buddy, later);  // a reference to a component further down
    EXPECT_EQ(form.Extra->Buddy, button);
    EXPECT_EQ(later->Buddy, form.Extra);
    EXPECT_EQ(later->Caption, "later");
    // Each handler is found at the level that publishes it, ButtonClick on the base form and
    // OwnClick on the own form.
    EXPECT_EQ(button->OnClick.Code, reinterpret_cast<const void*>(&TTextBaseForm::ButtonClick));
    EXPECT_EQ(form.Extra->OnClick.Code, reinterpret_cast<const void*>(&TTextOwnForm::OwnClick));
    // The handler's object is the root form, not the control that raises the event.
    EXPECT_EQ(form.Extra->OnClick.Data, &form);
}

// ---- The schema against the published tables

std::string KindName(TTypeKind kind) {
    // Indexed by the value of the kind, so the names must stay in the order of TTypeKind, and a
    // new kind needs its name at the same position.
    static const char* const kNames[] = {"Integer", "Char", "Enumeration", "Set", "Class", "Method", "String"};
    return kNames[static_cast<int>(kind)];
}

// A property without enum information gives an empty list, which then differs from any schema enum
// that has values.
std::vector<std::string> EnumNames(const TEnumInfo* info) {
    return info ? std::vector<std::string>(info->Names, info->Names + info->Count) : std::vector<std::string>{};
}

// How the schema's declaration disagrees with the published property; empty when it agrees.
std::string PropMismatch(const formc::Schema& schema, const formc::SchemaProp& declared, const TPropInfo& prop) {
    using formc::PropKind;
    // Several schema kinds share one published kind: Boolean and Enum are both Enumeration, Object
    // and Component both Class. The first pair is told apart further down, the second is not.
    static const std::map<PropKind, TTypeKind> kKinds = {
        {PropKind::Integer, TTypeKind::Integer}, {PropKind::Char, TTypeKind::Char},
        {PropKind::String, TTypeKind::String},   {PropKind::Boolean, TTypeKind::Enumeration},
        {PropKind::Enum, TTypeKind::Enumeration}, {PropKind::Set, TTypeKind::Set},
        {PropKind::Object, TTypeKind::Class},    {PropKind::Component, TTypeKind::Class},
        {PropKind::Event, TTypeKind::Method},
    };
    auto kind = kKinds.find(declared.kind);
    if (kind == kKinds.end() || kind->second != prop.Kind)
        return "is " + KindName(prop.Kind) + " in the code";
    // The kind alone would let any enumeration pass as a boolean, so the enum table itself must be
    // BooleanEnum.
    if (declared.kind == PropKind::Boolean && prop.Enum != &BooleanEnum)
        return "is not a boolean in the code";
    if (declared.kind == PropKind::Enum || declared.kind == PropKind::Set) {
        const formc::SchemaEnum* values = schema.FindEnum(declared.type);
        // Compares count, order and exact spelling. Order matters because the position of a name
        // is its stored value.
        if (!values || values->values != EnumNames(prop.Enum))
            return "has other values than " + declared.type + " in the code";
    }
    return {};
}

// Every difference between the schema and the tables of the classes registered in the program.
std::vector<std::string> SchemaMismatches(const formc::Schema& schema, std::vector<std::string>& checked) {
    // Faults are collected rather than stopping at the first, in a fixed order for each class:
    // parent, declared properties, published properties, declared methods, published methods. The
    // tests compare the whole list, so this order is part of what they expect.
    std::vector<std::string> faults;
    for (const auto& [key, declared] : schema.Classes()) {
        const TClass* cls = FindClass(declared.name);
        // A class known to the schema but not registered in this program cannot be compared and is
        // passed over.
        if (!cls)
            continue;
        // Added to the caller's list so that a test can tell a clean result from one where nothing
        // was compared. The list is not cleared here.
        checked.push_back(declared.name);
        // A class without a parent yields an empty name, which the schema must match with an empty
        // parent.
        std::string parent = cls->Parent ? cls->Parent->Name : "";
        if (formc::UpperAscii(parent) != formc::UpperAscii(declared.parent))
            faults.push_back(declared.name + " derives from " + parent + " in the code");
        for (const formc::SchemaProp& p : declared.props) {
            if (p.kind == formc::PropKind::List)
                continue;  // read by DefineProperties, not a published property
            const TPropInfo* prop = FindPublishedProperty(cls, p.name);
            std::string fault = prop ? PropMismatch(schema, p, *prop) : "is not published in the code";
            if (!fault.empty())
                faults.push_back(declared.name + "." + p.name + " " + fault);
        }
        // The opposite direction: a property added in the code but not in the schema. Only the
        // class's own table is walked, so inherited properties are reported at the class that
        // publishes them.
        for (const TPropInfo& prop : cls->Properties)
            if (!schema.FindProp(declared, prop.Name))
                faults.push_back(declared.name + "." + prop.Name + " is missing from the schema");
        for (const std::string& m : declared.methods)
            if (!FindPublishedMethod(cls, m))
                faults.push_back(declared.name + "." + m + " is not a published method in the code");
        for (const TPublishedMethod& m : cls->Methods)
            if (!schema.HasMethod(declared, m.Name))
                faults.push_back(declared.name + "." + m.Name + " is missing from the schema");
    }
    return faults;
}

TEST(FormTextTest, SchemaMatchesThePublishedTables) {
    // The font is listed by itself because it is neither an ancestor of the other two nor created
    // by the reader.
    for (const TClass* cls : {&TTextOwnFormClass, &TTextControlClass, &TTextFontClass})
        RegisterClass(*cls);
    RegisterStdControls();
    RegisterComControls();
    RegisterMenuClasses();
    RegisterPanelClasses();
    RegisterClass(TFontClass);
    RegisterFormClasses();
    RegisterStrEditForm();
    formc::Schema schema;
    // Both files go into the same schema, the application's classes and the test classes together,
    // and Validate runs once both are in.
    schema.Load(std::string(QUILLORA_SOURCE_DIR) + "/resources/forms/Schema.txt");
    schema.Load(testing_support::TestDataPath("forms/Schema.txt"));
    schema.Validate();
    std::vector<std::string> checked;
    // Comparing with an empty list makes a failure print all the differences at once.
    EXPECT_EQ(SchemaMismatches(schema, checked), std::vector<std::string>{});
    // TPersistent, TComponent, the five test classes, the font, the four control bases, the 22
    // standard and common control classes, the menu item, the five panel controls, the scrolling
    // base, the seven forms and the dialog button, and the string entry form; classes other tests
    // of the program registered before are checked as well.
    EXPECT_GE(checked.size(), 50u);

    // The check itself sees a drift in either direction.
    formc::Schema drifted;
    std::string text = testing_support::ReadFile(testing_support::TestDataPath("forms/Schema.txt"));
    // The lengths must match the text replaced: 23 characters for the Tag line with its line
    // break, 7 for clGreen, 17 for the method without its break. Each text must be in the file,
    // since replace throws when find returns npos.
    text.replace(text.find("  property Tag integer\n"), 23, "  property Tag string\n  property Width integer\n");
    text.replace(text.find("clGreen"), 7, "clGrey");
    text.replace(text.find("  method OwnClick"), 17, "");
    testing_support::TempFolder folder;
    drifted.Load(std::string(QUILLORA_SOURCE_DIR) + "/resources/forms/Schema.txt");
    drifted.Load(folder.Write("Schema.txt", text));
    // SchemaMismatches only adds to the list, so the names from the first run are dropped first.
    checked.clear();
    // The first three faults come from walking the schema, the last from walking the code. Tag and
    // Width precede Color because properties are reported in the order the schema declares them.
    EXPECT_EQ(SchemaMismatches(drifted, checked),
              (std::vector<std::string>{
                  "TTextControl.Tag is Integer in the code",
                  "TTextControl.Width is not published in the code",
                  "TTextControl.Color has other values than TTextColor in the code",
                  "TTextOwnForm.OwnClick is missing from the schema",
              }));
}

// ---- The binary form written

TEST(FormTextTest, ValuesTakeTheirSmallestEncoding) {
    // The expected bytes show the choice by range: 127 fits a signed byte, 128 needs 16 bits and
    // becomes 80 00, and −32769 needs 32 bits and becomes FF 7F FF FF. $FFFFFFFF is taken as a
    // large positive number, so it gets four bytes although its bits equal −1.
    formc::Schema schema;
    schema.Load(std::string(QUILLORA_SOURCE_DIR) + "/resources/forms/Schema.txt");
    schema.Load(testing_support::TestDataPath("forms/Schema.txt"));
    // 300 characters do not fit a one-byte length, so the long string type with a four-byte length
    // is needed: 300 is 0x12C, written 2C 01 00 00.
    const std::string longText(300, 'x');
    const struct {
        // Values that contain a zero byte are built with an explicit length below, because a plain
        // literal would end at the zero. Some literals are split so that a following letter such
        // as the c of clBlue is not read as part of the hex escape.
        std::string property;
        std::string value;  // the bytes after the property's name
    } cases[] = {
        {"Tag = 127", "\x02\x7F"},
        {"Tag = -128", "\x02\x80"},
        {"Tag = 128", std::string("\x03\x80\x00", 3)},
        {"Tag = -32769", "\x04\xFF\x7F\xFF\xFF"},
        {"Tag = $FFFFFFFF", "\x04\xFF\xFF\xFF\xFF"},
        {"Caption = ''", std::string("\x06\x00", 2)},
        {"Caption = '" + longText + "'", std::string("\x0C\x2C\x01\x00\x00", 5) + longText},
        {"Color = CLBLUE", "\x07\x06" "clBlue"},
        {"Style = []", std::string("\x0B\x00", 2)},
        {"Lines.Strings = ('a')", std::string("\x01\x06\x01" "a\x00", 5)},
        {"Buddy = nil", "\x0D"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.property);
        // A fresh set for each case, since each adds a form of the same class.
        formc::FormSet forms(schema);
        forms.AddText("object Form: TTextBaseForm\n  object B: TTextControl\n    " + c.property + "\n  end\nend\n",
                      "f.qfm");
        // The property name ends at the first space, so a dotted name such as Lines.Strings is
        // kept whole, as it is in the data.
        std::string name = c.property.substr(0, c.property.find(' '));
        // The first 24 bytes are the signature (4), the class name with its length (14), the
        // form's name with its length (5) and the zero that ends the form's properties. The three
        // zeros at the end close B's properties, B's children and the form's children.
        std::string expected = std::string("TPF0\x0DTTextBaseForm\x04" "Form\x00", 24) + "\x0CTTextControl\x01" "B" +
                               static_cast<char>(name.size()) + name + c.value + std::string("\x00\x00\x00", 3);
        EXPECT_EQ(forms.Compile("TTextBaseForm"), expected);
    }
}

// ---- The compiler's errors

std::string ResourceCompiler() {
    // The test programs are built in <build>/tests, resc in <build>/tools.
    char exe[PATH_MAX] = {};
    // readlink adds no terminating zero, so the count it returns sets the length of the string. On
    // failure the path is empty, and the test that needs resc stops at its existence check.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return {};
    return (std::filesystem::path(std::string(exe, static_cast<std::size_t>(n))).parent_path().parent_path() /
            "tools" / "resc")
        .string();
}

struct CompileOutcome {
    // The raw result of std::system, not an exit code; the tests only ask whether it is zero.
    int status;
    std::string errors;
};

// Compiles a list holding both schemas, the base form when asked, and the given form.
CompileOutcome Compile(const testing_support::TempFolder& folder, const std::string& form, bool withBase,
                const std::string& resourceName = "TTEXTMIDDLEFORM") {
    std::string list = "SCHEMA " + std::string(QUILLORA_SOURCE_DIR) + "/resources/forms/Schema.txt\n" +
                       "SCHEMA " + testing_support::TestDataPath("forms/Schema.txt") + "\n";
    if (withBase)
        list += "RCDATA TTEXTBASEFORM form " + testing_support::TestDataPath("forms/TextBaseForm.qfm") + "\n";
    // Named without a folder while the command does not change directory, so resc has to find the
    // form beside the list.
    list += "RCDATA " + resourceName + " form bad.qfm\n";
    folder.Write("bad.qfm", form);
    folder.Write("list.txt", list);
    // The paths are quoted for the shell so that spaces in them do no harm. Standard error goes to
    // a file, which is read back as the outcome's messages.
    std::string command = "'" + ResourceCompiler() + "' '" + folder.File("list.txt") + "' '" + folder.File("out.cpp") +
                          "' 2> '" + folder.File("errors.txt") + "'";
    int status = std::system(command.c_str());
    return {status, testing_support::ReadFile(folder.File("errors.txt"))};
}

TEST(FormTextTest, ResourceCompilerStopsOnBadForms) {
    // Without this check a compiler that was not built would look like a failed compile, and the
    // status checks below would pass for the wrong reason.
    ASSERT_TRUE(std::filesystem::exists(ResourceCompiler())) << ResourceCompiler();
    struct Case {
        // The number at the start of the expected error counts the lines of this text from 1.
        const char* form;
        // Without the base form a middle form may be written as 'object', so the case reaches the
        // fault it is about. With it, the form must be 'inherited'.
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
        {"object Form: TTextMiddleForm\n  inherited TheButton: TTextControl\n  end\nend\n", false,
         "2: error: no component TheButton in an ancestor form"},
        {"inherited Form: TTextMiddleForm\n  inherited TheButton: TTextFont\n  end\nend\n", true,
         "2: error: TTextFont is not a component class"},
        {"inherited Form: TTextMiddleForm\n  object B: TTextControl\n    Buddy = Form\n  end\nend\n", true,
         "3: error: no component named Form in this form"},
        {"inherited Form: TTextMiddleForm\n  object Later: TTextControl\n  end\nend\n", true,
         "2: error: a second component named Later"},
    };
    // Shared by all the cases: every run writes the same file names again, so the messages read
    // back belong to the latest form.
    testing_support::TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        CompileOutcome outcome = Compile(folder, c.form, c.withBase);
        EXPECT_NE(outcome.status, 0);
        // Searched for inside the output, so a folder may stand before the file name.
        EXPECT_NE(outcome.errors.find("bad.qfm:" + std::string(c.error)), std::string::npos) << outcome.errors;
    }

    // A good form compiles; the list itself is checked too.
    EXPECT_EQ(Compile(folder, "inherited Form: TTextMiddleForm\n  Caption = 'm'\nend\n", true).status, 0);
    CompileOutcome misnamed = Compile(folder, "inherited Form: TTextMiddleForm\nend\n", true, "TOTHER");
    EXPECT_NE(misnamed.status, 0);
    EXPECT_NE(misnamed.errors.find("list.txt:4: error: the resource of a form is named after its class"),
              std::string::npos)
        << misnamed.errors;
}

}  // namespace
