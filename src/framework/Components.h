// Components and the class information that form resources need: the component tree (owner,
// owned components, names, free notifications), the registry of classes a form resource may
// name, and the published properties, methods and fields through which a form's values are set
// by name. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

#include "framework/Persistent.h"

class TComponent;

// An event handler: code and the object it runs on. Code points at a published method's thunk,
// whose signature the event's type fixes; an empty method has no code.
struct TMethod {
    const void* Code = nullptr;
    TObject* Data = nullptr;
    explicit operator bool() const { return Code != nullptr; }
};

enum class TTypeKind : std::uint8_t { Integer, Char, Enumeration, Set, Class, Method, String };

// The value names of an enumeration, in ordinal order. A set names its element enumeration.
struct TEnumInfo {
    const char* const* Names;
    int Count;
};
extern const TEnumInfo BooleanEnum;  // False, True

inline constexpr int kNoIndex = INT32_MIN;

// A published property. Ordinal kinds are kept Width bytes wide (1, 2 or 4), sign-extended when
// Signed; values written are cut to that width first. Accessors left null make the property
// read-only (or write-only).
struct TPropInfo {
    const char* Name;
    TTypeKind Kind;
    int Width = 4;
    bool Signed = true;
    const TEnumInfo* Enum = nullptr;
    int Index = kNoIndex;  // passed to the accessors when set
    std::int32_t (*GetOrd)(TObject* object, int index) = nullptr;
    void (*SetOrd)(TObject* object, std::int32_t value, int index) = nullptr;
    void (*SetString)(TObject* object, const std::string& value) = nullptr;
    TObject* (*GetObject)(TObject* object) = nullptr;
    void (*SetObject)(TObject* object, TObject* value) = nullptr;
    void (*SetMethod)(TObject* object, const TMethod& value) = nullptr;
    // Reading a string property back, for writing a form; null leaves the value unwritten.
    std::string (*GetString)(TObject* object) = nullptr;
    // Whether the writer writes the property; null means always.
    bool (*Stored)(TObject* object) = nullptr;
};

struct TPublishedMethod {
    const char* Name;
    const void* Code;
};

// A field of an owner that points at the owned component of the same name.
struct TPublishedField {
    const char* Name;
    void (*Set)(TObject* owner, TComponent* value);
};

template <typename T>
struct TArrayRef {
    const T* Items = nullptr;
    int Count = 0;
    constexpr TArrayRef() = default;
    template <int N>
    constexpr TArrayRef(const T (&items)[N]) : Items(items), Count(N) {}
    const T* begin() const { return Items; }
    const T* end() const { return Items + Count; }
};

// What the program knows of a class at run time. Create is the virtual constructor of
// component classes (null for other classes).
struct TClass {
    const char* Name;
    const TClass* Parent;
    TComponent* (*Create)(TComponent* owner) = nullptr;
    TArrayRef<TPropInfo> Properties;
    TArrayRef<TPublishedMethod> Methods;
    TArrayRef<TPublishedField> Fields;

    bool InheritsFrom(const TClass* other) const;
};

extern const TClass TPersistentClass;
extern const TClass TComponentClass;

// Registers the class and each of its ancestors that is not registered yet.
void RegisterClass(const TClass& cls);
// Registers each of count classes in order.
void RegisterClasses(const TClass* const* classes, int count);
// The registered class of that name (ASCII case ignored), the most recently registered first.
const TClass* FindClass(std::string_view name);

// Searches the class and then its ancestors, ignoring ASCII case; null when absent.
const TPropInfo* FindPublishedProperty(const TClass* cls, std::string_view name);
const TPublishedMethod* FindPublishedMethod(const TClass* cls, std::string_view name);
// The ordinal of the value name (ASCII case ignored); −1 when absent or empty.
int EnumValueByName(const TEnumInfo& type, std::string_view name);

std::int32_t GetOrdinalProperty(TObject* object, const TPropInfo& prop);
void SetOrdinalProperty(TObject* object, const TPropInfo& prop, std::int32_t value);
void SetStringProperty(TObject* object, const TPropInfo& prop, const std::string& value);
void SetMethodProperty(TObject* object, const TPropInfo& prop, const TMethod& value);

enum class TOperation : std::uint8_t { Insert = 0, Remove = 1 };

inline constexpr std::uint8_t csLoading = 1;
inline constexpr std::uint8_t csReading = 2;
inline constexpr std::uint8_t csDestroying = 8;

// Owned components never outlive their owner. A derived class whose Notification uses its own
// members calls DestroyComponents first in its destructor: by the time the base destructor runs,
// only the base's Notification is left.
class TComponent : public TPersistent {
public:
    explicit TComponent(TComponent* owner);
    ~TComponent() override;

    const TClass* ClassType() const override { return &TComponentClass; }

    TComponent* Owner() const { return owner_; }
    const std::string& Name() const { return name_; }
    std::uint8_t ComponentState = 0;

    virtual void Loaded();
    virtual void Notification(TComponent* component, TOperation operation);
    virtual void ReadState(TReader& reader);
    virtual void SetParentComponent(TComponent* parent) {}
    virtual TComponent* GetParentComponent() { return this; }
    // Hands the writer the components whose records nest inside this one's, in the order they
    // are to be read back; only those that root owns belong in root's form. The base has none.
    virtual void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) {}

    void SetName(const std::string& name);
    int ComponentCount() const { return components_ ? components_->Count() : 0; }
    TComponent* Components(int index) const { return components_->GetAs<TComponent>(index); }
    // Asks to be told (Notification with Remove) when other is destroyed, and the other way round.
    void FreeNotification(TComponent* other);
    void DestroyComponents();

private:
    void InsertComponent(TComponent* component);
    void RemoveComponent(TComponent* component);
    void SetReference(bool enable);
    void RemoveFreeNotification(TComponent* component);

    TComponent* owner_ = nullptr;
    std::string name_;
    TList* freeNotifies_ = nullptr;  // pooled; not owned components
    TList* components_ = nullptr;    // pooled; the owned components in insertion order
};

// The first owned component of root whose name equals name ignoring ASCII case.
TComponent* FindComponent(const TComponent* root, std::string_view name);
// The same, as the control class the caller expects; null when it is another.
template <typename T>
T* FindComponentAs(const TComponent* root, std::string_view name) {
    return dynamic_cast<T*>(FindComponent(root, name));
}

// ---- Helpers for writing a class's tables

// The virtual constructor of a component class.
template <typename T>
TComponent* CreateComponent(TComponent* owner) {
    return new T(owner);
}

namespace component_detail {
template <typename M>
struct MemberOf;
template <typename C, typename F>
struct MemberOf<F C::*> {
    using Class = C;
    using Field = F;
};
}  // namespace component_detail

// An integer, character, enumeration or set property kept in a field.
template <auto Member>
constexpr TPropInfo OrdinalField(const char* name, TTypeKind kind = TTypeKind::Integer,
                                 const TEnumInfo* type = nullptr) {
    using Traits = component_detail::MemberOf<decltype(Member)>;
    using F = typename Traits::Field;
    using C = typename Traits::Class;
    TPropInfo prop{name, kind};
    prop.Width = static_cast<int>(sizeof(F));
    prop.Signed = std::is_signed_v<F> && !std::is_same_v<F, bool>;
    prop.Enum = type;
    prop.GetOrd = [](TObject* o, int) { return static_cast<std::int32_t>(static_cast<C*>(o)->*Member); };
    prop.SetOrd = [](TObject* o, std::int32_t v, int) { static_cast<C*>(o)->*Member = static_cast<F>(v); };
    return prop;
}

template <auto Member>
constexpr TPropInfo StringField(const char* name) {
    using C = typename component_detail::MemberOf<decltype(Member)>::Class;
    TPropInfo prop{name, TTypeKind::String};
    prop.SetString = [](TObject* o, const std::string& v) { static_cast<C*>(o)->*Member = v; };
    prop.GetString = [](TObject* o) -> std::string { return static_cast<C*>(o)->*Member; };
    return prop;
}

// A class-type property referring to another component (set through fix-ups) or holding an
// object of its own (reached by dotted names).
template <auto Member>
constexpr TPropInfo ObjectField(const char* name) {
    using Traits = component_detail::MemberOf<decltype(Member)>;
    using C = typename Traits::Class;
    using F = typename Traits::Field;
    TPropInfo prop{name, TTypeKind::Class};
    prop.GetObject = [](TObject* o) -> TObject* { return static_cast<C*>(o)->*Member; };
    prop.SetObject = [](TObject* o, TObject* v) { static_cast<C*>(o)->*Member = dynamic_cast<F>(v); };
    return prop;
}

template <auto Member>
constexpr TPropInfo MethodField(const char* name) {
    using C = typename component_detail::MemberOf<decltype(Member)>::Class;
    TPropInfo prop{name, TTypeKind::Method};
    prop.SetMethod = [](TObject* o, const TMethod& v) { static_cast<C*>(o)->*Member = v; };
    return prop;
}

// A published event kept as a std::function taking the sender: the handler's code is a
// published method's thunk (self, sender), run on the method's object.
template <auto Member>
constexpr TPropInfo NotifyEventField(const char* name) {
    using C = typename component_detail::MemberOf<decltype(Member)>::Class;
    TPropInfo prop{name, TTypeKind::Method};
    prop.SetMethod = [](TObject* o, const TMethod& m) {
        auto& event = static_cast<C*>(o)->*Member;
        if (!m) {
            event = nullptr;
            return;
        }
        auto code = reinterpret_cast<void (*)(TObject*, TObject*)>(const_cast<void*>(m.Code));
        TObject* self = m.Data;
        event = [code, self](TObject* sender) { code(self, sender); };
    };
    return prop;
}

// A published field: an owner's pointer to the component of that name (null when the
// component is not of the field's type).
template <auto Member>
constexpr TPublishedField PublishedField(const char* name) {
    using Traits = component_detail::MemberOf<decltype(Member)>;
    using C = typename Traits::Class;
    using F = typename Traits::Field;
    return TPublishedField{name, [](TObject* o, TComponent* v) { static_cast<C*>(o)->*Member = dynamic_cast<F>(v); }};
}
