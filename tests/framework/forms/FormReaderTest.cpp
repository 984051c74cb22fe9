/*
 * Checks the reader of binary form data, and the component classes behind it, against small test
 * classes and resources assembled byte by byte. The classes publish properties, methods and fields
 * in static tables, and FormWriter builds the streams that set them by name. The fixture registers
 * one resource per level of a form hierarchy, so loading the most derived form applies base,
 * middle and own data to one object. Other tests feed the reader damaged streams, or skip streams
 * and check ownership, naming, free notifications, class lookup and property widths. Destructors
 * and notifications write to a shared log while a test points it at a vector.
 */
#include "framework/forms/FormReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/Streams.h"
#include "framework/StringLists.h"
#include "../FormSchemaEnums.h"
#include "platform/Kernel.h"

namespace {

// ---- Test classes with published properties, fields and methods

using form_tests::ColorEnum;
using form_tests::StyleEnum;

// Each class returns the address of its table from ClassType, while the table needs the complete
// class for its member pointers. Declaring the tables first breaks that circle.
extern const TClass TTestFontClass;
extern const TClass TTestControlClass;
extern const TClass TBaseFormClass;
extern const TClass TMiddleFormClass;
extern const TClass TOwnFormClass;

// Points at a vector owned by the running test. While it is null, Log drops its line, so controls
// can be destroyed in tests that do not watch the order.
std::vector<std::string>* g_log = nullptr;
void Log(const std::string& line) {
    if (g_log)
        g_log->push_back(line);
}

class TTestFont : public TPersistent {
public:
    const TClass* ClassType() const override { return &TTestFontClass; }
    std::int32_t Height = 0;
};

class TTestControl : public TComponent {
public:
    explicit TTestControl(TComponent* owner) : TComponent(owner) {}
    // Runs before the TComponent destructor, so the name can still be logged, and "destroy X"
    // comes ahead of the "told of X" lines that the removal causes.
    ~TTestControl() override {
        Log("destroy " + Name());
        delete Font;
        delete Lines;
    }
    const TClass* ClassType() const override { return &TTestControlClass; }
    // A count rather than a flag: an inherited form passes over the same control at several
    // levels, and a second call would show here.
    void Loaded() override {
        TComponent::Loaded();
        ++LoadedCalls;
    }
    void SetParentComponent(TComponent* parent) override { Parent = parent; }
    // Logs the removal of other components only while this one is not being destroyed itself,
    // which keeps siblings going down with their form out of the log.
    void Notification(TComponent* component, TOperation operation) override {
        TComponent::Notification(component, operation);
        if (operation == TOperation::Remove && component != this && !(ComponentState & csDestroying))
            Log(Name() + " told of " + component->Name());
    }

    // The widths decide what the tests expect: Tag keeps 16 signed bits, Color 8 unsigned ones, so
    // −1 stored in Color reads back as 255.
    std::int16_t Tag = 0;
    std::uint8_t Color = 0;
    std::uint32_t Style = 0;
    // Starts true so that the vaFalse in the base resource makes a visible change.
    bool Enabled = true;
    std::string Caption;
    // Font and Lines are made with the control and deleted by its destructor. Form data reaches
    // into them by dotted names, such as Font.Height.
    TTestFont* Font = new TTestFont;
    TStringList* Lines = new TStringList;
    // A plain reference to another component, not owned and so not deleted here.
    TTestControl* Buddy = nullptr;
    TMethod OnClick;
    TComponent* Parent = nullptr;
    int LoadedCalls = 0;
};

class TBaseForm : public TComponent {
public:
    explicit TBaseForm(TComponent* owner) : TComponent(owner) {}
    const TClass* ClassType() const override { return &TBaseFormClass; }
    // Copies Captions at the moment of the call. If Loaded ran before the derived levels were
    // read, the copy would be shorter than the final text.
    void Loaded() override {
        TComponent::Loaded();
        ++LoadedCalls;
        CaptionsAtLoaded = Captions;
    }
    // A TMethod carries a bare code address and a data pointer, so a published handler is a static
    // function taking the object first. The cast holds only if that pointer is a TBaseForm, here
    // the form being loaded.
    static void ButtonClickThunk(TObject* self, TObject* sender) { static_cast<TBaseForm*>(self)->ButtonClick(sender); }
    void ButtonClick(TObject* sender) { ClickedBy = sender; }

    std::string Captions;  // each resource level appends its caption
    std::string CaptionsAtLoaded;
    int LoadedCalls = 0;
    TObject* ClickedBy = nullptr;
    // Set and cleared through the published field table as a component of this name comes and
    // goes; the pointer itself owns nothing.
    TTestControl* TheButton = nullptr;
};

class TMiddleForm : public TBaseForm {
public:
    using TBaseForm::TBaseForm;
    const TClass* ClassType() const override { return &TMiddleFormClass; }
};

// TMiddleForm publishes nothing of its own, so for this class Caption, ButtonClick and TheButton
// have to be found two parents up.
class TOwnForm : public TMiddleForm {
public:
    using TMiddleForm::TMiddleForm;
    const TClass* ClassType() const override { return &TOwnFormClass; }
    TTestControl* Extra = nullptr;
};

const TPropInfo kFontProps[] = {OrdinalField<&TTestFont::Height>("Height")};
// The creation function is null: a font is made by its control and not from a class name in the
// data.
const TClass TTestFontClass{"TTestFont", &TPersistentClass, nullptr, kFontProps, {}, {}};

const TPropInfo kControlProps[] = {
    OrdinalField<&TTestControl::Tag>("Tag"),
    OrdinalField<&TTestControl::Color>("Color", TTypeKind::Enumeration, &ColorEnum),
    OrdinalField<&TTestControl::Style>("Style", TTypeKind::Set, &StyleEnum),
    OrdinalField<&TTestControl::Enabled>("Enabled", TTypeKind::Enumeration, &BooleanEnum),
    StringField<&TTestControl::Caption>("Caption"),
    ObjectField<&TTestControl::Font>("Font"),
    ObjectField<&TTestControl::Lines>("Lines"),
    ObjectField<&TTestControl::Buddy>("Buddy"),
    MethodField<&TTestControl::OnClick>("OnClick"),
};
const TClass TTestControlClass{"TTestControl", &TComponentClass, &CreateComponent<TTestControl>, kControlProps, {}, {}};

// Builds a property whose setter appends instead of replacing, so the order in which levels are
// read stays visible: "base", then "base,middle", then "base,middle,own".
TPropInfo CaptionAppender() {
    TPropInfo prop{"Caption", TTypeKind::String};
    prop.SetString = [](TObject* o, const std::string& v) {
        auto* form = static_cast<TBaseForm*>(o);
        form->Captions += (form->Captions.empty() ? "" : ",") + v;
    };
    return prop;
}
const TPropInfo kBaseFormProps[] = {CaptionAppender()};
const TPublishedMethod kBaseFormMethods[] = {{"ButtonClick", reinterpret_cast<const void*>(&TBaseForm::ButtonClickThunk)}};
const TPublishedField kBaseFormFields[] = {PublishedField<&TBaseForm::TheButton>("TheButton")};
const TClass TBaseFormClass{"TBaseForm", &TComponentClass, &CreateComponent<TBaseForm>, kBaseFormProps,
                            kBaseFormMethods, kBaseFormFields};
const TClass TMiddleFormClass{"TMiddleForm", &TBaseFormClass, &CreateComponent<TMiddleForm>, {}, {}, {}};
const TPublishedField kOwnFormFields[] = {PublishedField<&TOwnForm::Extra>("Extra")};
const TClass TOwnFormClass{"TOwnForm", &TMiddleFormClass, &CreateComponent<TOwnForm>, {}, {}, kOwnFormFields};

// ---- Writing form data

class FormWriter {
public:
    // Keeps the low byte of each int, so values above 127 such as 0xF1 can be listed directly.
    FormWriter& Raw(std::initializer_list<int> bytes) {
        for (int b : bytes)
            out_ += static_cast<char>(b);
        return *this;
    }
    // One length byte, then the characters, so a name can have at most 255 of them. An empty name
    // would be a single zero, the same byte that End writes.
    FormWriter& Name(const std::string& s) {
        out_ += static_cast<char>(s.size());
        out_ += s;
        return *this;
    }
    // Opens a component and leaves it open. The caller must add one End after its properties and
    // another after its children.
    FormWriter& Record(const std::string& cls, const std::string& name, int prefix = 0) {
        if (prefix)
            Raw({prefix});
        return Name(cls).Name(name);
    }
    FormWriter& Int8(const std::string& prop, int v) { return Name(prop).Raw({vaInt8, v & 0xFF}); }
    // Low byte first, in two's complement: −13 is written as F3 FF.
    FormWriter& Int16(const std::string& prop, int v) { return Name(prop).Raw({vaInt16, v & 0xFF, (v >> 8) & 0xFF}); }
    FormWriter& Ident(const std::string& prop, const std::string& id) { return Name(prop).Raw({vaIdent}).Name(id); }
    FormWriter& Str(const std::string& prop, const std::string& s) { return Name(prop).Raw({vaString}).Name(s); }
    // A set is stored as the names of its members, closed by an empty name.
    FormWriter& Set(const std::string& prop, std::initializer_list<const char*> names) {
        Name(prop).Raw({vaSet});
        for (const char* n : names)
            Name(n);
        return Raw({0});
    }
    FormWriter& StrList(const std::string& prop, std::initializer_list<const char*> items) {
        Name(prop).Raw({vaList});
        for (const char* s : items)
            Raw({vaString}).Name(s);
        return Raw({vaNull});
    }
    FormWriter& End() { return Raw({0}); }
    const std::string& Bytes() const { return out_; }

private:
    std::string out_ = "TPF0";
};

// The first End after a record closes its properties and the second its list of children.
// TheButton therefore stays open while Inner is written inside it, and the form stays open until
// the last End.
std::string BaseResource() {
    FormWriter w;
    w.Record("TBaseForm", "Form").Str("Caption", "base").End();
    w.Record("TTestControl", "TheButton")
        .Int8("Tag", 5)
        .Int16("Font.Height", -13)
        .Ident("Color", "clBlue")
        .Set("Style", {"ssBold", "ssUnderline", "ssNoSuchStyle"})
        .Name("Enabled").Raw({vaFalse})
        .Ident("OnClick", "ButtonClick")
        .Ident("Buddy", "Later")
        .Int8("NoSuchProperty", 1)
        .StrList("Lines.Strings", {"x", "y"})
        .End();
    // Inner has neither properties nor children, so both its lists close at once. The End that
    // follows closes the children of TheButton.
    w.Record("TTestControl", "Inner").End().End();
    w.End();
    w.Record("TTestControl", "Later").End().End();
    w.End();
    return w.Bytes();
}

// The 0xF1 prefix marks a component that already exists from the level below. Only Tag is given,
// so everything else the base set on TheButton must survive.
std::string MiddleResource() {
    FormWriter w;
    w.Record("TMiddleForm", "Form", 0xF1).Str("Caption", "middle").End();
    w.Record("TTestControl", "TheButton", 0xF1).Int8("Tag", 6).End().End();
    w.End();
    return w.Bytes();
}

std::string OwnResource() {
    FormWriter w;
    w.Record("TOwnForm", "Form", 0xF1).Str("Caption", "own").End();
    w.Record("TTestControl", "Extra").Ident("Buddy", "TheButton").Ident("Color", "clPurple").End().End();
    // Inherited, with a child position before the names.
    w.Raw({0xF3, vaInt8, 1}).Record("TTestControl", "Later").Str("Caption", "later").End().End();
    w.End();
    return w.Bytes();
}

class FormReaderTest : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite. The table stores pointers into the strings,
    // so these are static and keep their bytes in place after the function returns.
    static void SetUpTestSuite() {
        static const std::string base = BaseResource();
        static const std::string middle = MiddleResource();
        static const std::string own = OwnResource();
        static const ResourceEntry table[] = {
            {"#10", "TBASEFORM", base.data(), base.size()},
            {"#10", "TMIDDLEFORM", middle.data(), middle.size()},
            {"#10", "TOWNFORM", own.data(), own.size()},
        };
        RegisterResourceTable(table, 3);
        // The reader creates components by class name, so the control must be registered;
        // registering the most derived form also has to make its ancestors findable.
        RegisterClass(TOwnFormClass);
        RegisterClass(TTestControlClass);
    }
};

TEST_F(FormReaderTest, InheritedFormReadsEveryLevelThenLoadsOnce) {
    TOwnForm form(nullptr);
    ASSERT_TRUE(LoadFormResource(&form, nullptr));
    EXPECT_EQ(form.Captions, "base,middle,own");
    EXPECT_EQ(form.CaptionsAtLoaded, "base,middle,own");
    EXPECT_EQ(form.LoadedCalls, 1);
    EXPECT_EQ(form.Name(), "Form");
    // TheButton, Inner and Later come from the base and Extra from the own level. The inherited
    // records must not create second copies.
    ASSERT_EQ(form.ComponentCount(), 4);
    for (int i = 0; i < form.ComponentCount(); ++i) {
        auto* c = static_cast<TTestControl*>(form.Components(i));
        SCOPED_TRACE(c->Name());
        EXPECT_EQ(c->LoadedCalls, 1);
        EXPECT_EQ(c->ComponentState & (csLoading | csReading), 0);
    }

    TTestControl* button = form.TheButton;
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->Name(), "TheButton");
    EXPECT_EQ(button->Tag, 6);  // the middle level overrides the base
    EXPECT_EQ(button->Font->Height, -13);
    EXPECT_EQ(button->Color, 2);
    // ssBold is bit 0 and ssUnderline bit 2. The unknown ssNoSuchStyle is passed over and sets
    // nothing.
    EXPECT_EQ(button->Style, 0b101u);
    EXPECT_FALSE(button->Enabled);
    EXPECT_EQ(button->Lines->GetText(), "x\r\ny");

    auto* later = static_cast<TTestControl*>(FindComponent(&form, "LATER"));
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(button->Buddy, later);  // a reference to a component defined later
    EXPECT_EQ(later->Caption, "later");
    ASSERT_NE(form.Extra, nullptr);
    EXPECT_EQ(form.Extra->Buddy, button);
    EXPECT_EQ(form.Extra->Color, 255);  // an unknown name is −1, cut to the byte

    auto* inner = static_cast<TTestControl*>(FindComponent(&form, "Inner"));
    ASSERT_NE(inner, nullptr);
    // Nesting in the data decides the parent, while the owner is the root form for nested
    // components too.
    EXPECT_EQ(inner->Parent, button);
    EXPECT_EQ(inner->Owner(), &form);

    ASSERT_TRUE(button->OnClick);
    EXPECT_EQ(button->OnClick.Data, &form);
    // Calls the handler as an event would, with the stored data pointer as the object and the
    // button as the sender.
    reinterpret_cast<void (*)(TObject*, TObject*)>(button->OnClick.Code)(button->OnClick.Data, button);
    EXPECT_EQ(form.ClickedBy, button);
}

TEST_F(FormReaderTest, RootCreatedFromItsClassAndMissingResources) {
    TMemoryStream stream;
    std::string base = BaseResource();
    stream.WriteBuffer(base.data(), static_cast<int>(base.size()));
    stream.WriteBuffer("tail", 4);
    stream.MoveTo(0);
    // With no root given, the reader creates one from the class named in the data, and the caller
    // has to delete it.
    TComponent* root = stream.ReadFormData(nullptr);
    ASSERT_NE(dynamic_cast<TBaseForm*>(root), nullptr);
    EXPECT_EQ(static_cast<TBaseForm*>(root)->LoadedCalls, 1);
    EXPECT_EQ(stream.Position(), static_cast<std::int64_t>(base.size()));  // the reader gave back its read-ahead
    delete root;

    // No resource is registered under the plain component's class, which is reported by a false
    // result and not by an exception.
    TComponent plain(nullptr);
    EXPECT_FALSE(LoadFormResource(&plain, nullptr));
}

TEST_F(FormReaderTest, DamagedDataFailsWithAnError) {
    std::string base = BaseResource();
    // Tries each cut from the bare four-byte signature to one byte short of the whole, so even a
    // lost final zero must raise the error.
    for (std::size_t length = 4; length < base.size(); ++length) {
        SCOPED_TRACE(length);
        TMemoryStream stream;
        stream.WriteBuffer(base.data(), static_cast<int>(length));
        stream.MoveTo(0);
        TBaseForm form(nullptr);
        EXPECT_THROW(stream.ReadFormData(&form), EReadError);
    }
    // This stream is well formed; only the class of its child is not registered.
    FormWriter unknown;
    unknown.Record("TBaseForm", "Form").End().Record("TNoSuchClass", "X").End().End().End();
    TMemoryStream stream;
    stream.WriteBuffer(unknown.Bytes().data(), static_cast<int>(unknown.Bytes().size()));
    stream.MoveTo(0);
    TBaseForm form(nullptr);
    EXPECT_THROW(stream.ReadFormData(&form), EReadError);
}

TEST(ComponentTest, DestructionOrderNotificationsAndFields) {
    std::vector<std::string> log;
    g_log = &log;
    auto* watcher = new TTestControl(nullptr);
    watcher->SetName("Watcher");
    {
        TBaseForm form(nullptr);
        for (const char* name : {"A", "TheButton", "C"})
            (new TTestControl(&form))->SetName(name);
        ASSERT_NE(form.TheButton, nullptr);
        watcher->FreeNotification(form.TheButton);

        // Deleting an owned component directly must take it off the form's list, or the form would
        // delete it a second time.
        delete FindComponent(&form, "C");
        EXPECT_EQ(form.ComponentCount(), 2);
        log.clear();
    }
    // Owned components go last to first, so TheButton precedes A. The watcher, outside the form,
    // hears of it right after its destructor body ran.
    EXPECT_EQ(log, (std::vector<std::string>{"destroy TheButton", "Watcher told of TheButton", "destroy A"}));
    log.clear();
    delete watcher;
    EXPECT_EQ(log, (std::vector<std::string>{"destroy Watcher"}));
    // The vector is local to this test, so the log is switched off before later controls are
    // destroyed.
    g_log = nullptr;

    TBaseForm form(nullptr);
    auto* button = new TTestControl(&form);
    button->SetName("TheButton");
    EXPECT_EQ(form.TheButton, button);
    // The published field follows the name: renaming the button away clears it, and so does
    // deleting the button under its old name.
    button->SetName("Other");
    EXPECT_EQ(form.TheButton, nullptr);
    button->SetName("TheButton");
    delete button;
    EXPECT_EQ(form.TheButton, nullptr);
}

// A component told that another one is going must be able to see that it is: a free
// notification from a component destroyed on its own (not by its owner) comes after the mark.
TEST(ComponentTest, FreeNotificationSeesTheSenderDestroying) {
    struct Watcher : TComponent {
        Watcher() : TComponent(nullptr) {}
        void Notification(TComponent* component, TOperation operation) override {
            TComponent::Notification(component, operation);
            if (operation == TOperation::Remove)
                senderDestroying = (component->ComponentState & csDestroying) != 0;
        }
        bool senderDestroying = false;
    } watcher;
    auto* going = new TComponent(nullptr);
    watcher.FreeNotification(going);
    delete going;
    EXPECT_TRUE(watcher.senderDestroying);
}

TEST(ComponentTest, ClassRegistryAndProperties) {
    RegisterClass(TTestControlClass);
    EXPECT_EQ(FindClass("ttestcontrol"), &TTestControlClass);
    EXPECT_EQ(FindClass("TComponent"), &TComponentClass);
    EXPECT_EQ(FindClass("TPersistent"), &TPersistentClass);
    EXPECT_EQ(FindClass("TUnknown"), nullptr);

    EXPECT_EQ(FindPublishedProperty(&TTestControlClass, "tag")->Name, std::string("Tag"));
    // Height belongs to the font's table, and a lookup on the control does not descend into its
    // sub-objects.
    EXPECT_EQ(FindPublishedProperty(&TTestControlClass, "Height"), nullptr);
    EXPECT_EQ(EnumValueByName(ColorEnum, "CLGREEN"), 1);
    EXPECT_EQ(EnumValueByName(ColorEnum, ""), -1);

    // Values are kept at the property's width.
    TTestControl control(nullptr);
    const TPropInfo& tag = *FindPublishedProperty(&TTestControlClass, "Tag");
    // 0x18000 needs 17 bits. The low 16 are 0x8000, which as a signed 16-bit value is −32768.
    SetOrdinalProperty(&control, tag, 0x18000);
    EXPECT_EQ(control.Tag, -32768);
    EXPECT_EQ(GetOrdinalProperty(&control, tag), -32768);
}

}  // namespace
