#include "framework/Components.h"

#include <algorithm>
#include <vector>

#include "framework/SysUtils.h"

namespace {

const char* const kBooleanNames[] = {"False", "True"};

bool SameAscii(std::string_view a, std::string_view b) {
    return CompareStrIgnoreCase(a, b) == 0;
}

std::vector<const TClass*>& RegisteredClasses() {
    static std::vector<const TClass*> classes;
    return classes;
}

// The value cut to the property's width and extended as its type is.
std::int32_t FitToWidth(const TPropInfo& prop, std::int32_t value) {
    switch (prop.Width) {
        case 1: return prop.Signed ? static_cast<std::int8_t>(value) : static_cast<std::uint8_t>(value);
        case 2: return prop.Signed ? static_cast<std::int16_t>(value) : static_cast<std::uint16_t>(value);
        default: return value;
    }
}

}  // namespace

const TEnumInfo BooleanEnum{kBooleanNames, 2};

const TClass TPersistentClass{"TPersistent", nullptr, nullptr, {}, {}, {}};
const TClass TComponentClass{"TComponent", &TPersistentClass, &CreateComponent<TComponent>, {}, {}, {}};

const TClass* TPersistent::ClassType() const {
    return &TPersistentClass;
}

bool TClass::InheritsFrom(const TClass* other) const {
    for (const TClass* cls = this; cls; cls = cls->Parent)
        if (cls == other)
            return true;
    return false;
}

void RegisterClass(const TClass& cls) {
    auto& classes = RegisteredClasses();
    // Ancestors first, so that the most recently registered is the most derived.
    std::vector<const TClass*> chain;
    for (const TClass* c = &cls; c; c = c->Parent) {
        chain.push_back(c);
        if (c == &TPersistentClass)
            break;
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        if (std::find(classes.begin(), classes.end(), *it) == classes.end())
            classes.push_back(*it);
}

void RegisterClasses(const TClass* const* classes, int count) {
    for (int i = 0; i < count; ++i)
        RegisterClass(*classes[i]);
}

const TClass* FindClass(std::string_view name) {
    auto& classes = RegisteredClasses();
    for (auto it = classes.rbegin(); it != classes.rend(); ++it)
        if (SameAscii((*it)->Name, name))
            return *it;
    return nullptr;
}

const TPropInfo* FindPublishedProperty(const TClass* cls, std::string_view name) {
    for (; cls; cls = cls->Parent)
        for (const TPropInfo& prop : cls->Properties)
            if (SameAscii(prop.Name, name))
                return &prop;
    return nullptr;
}

const TPublishedMethod* FindPublishedMethod(const TClass* cls, std::string_view name) {
    for (; cls; cls = cls->Parent)
        for (const TPublishedMethod& method : cls->Methods)
            if (SameAscii(method.Name, name))
                return &method;
    return nullptr;
}

int EnumValueByName(const TEnumInfo& type, std::string_view name) {
    if (name.empty())
        return -1;
    for (int i = 0; i < type.Count; ++i)
        if (SameAscii(type.Names[i], name))
            return i;
    return -1;
}

std::int32_t GetOrdinalProperty(TObject* object, const TPropInfo& prop) {
    return prop.GetOrd ? FitToWidth(prop, prop.GetOrd(object, prop.Index)) : 0;
}

void SetOrdinalProperty(TObject* object, const TPropInfo& prop, std::int32_t value) {
    if (prop.SetOrd)
        prop.SetOrd(object, FitToWidth(prop, value), prop.Index);
}

void SetStringProperty(TObject* object, const TPropInfo& prop, const std::string& value) {
    if (prop.SetString)
        prop.SetString(object, value);
}

void SetMethodProperty(TObject* object, const TPropInfo& prop, const TMethod& value) {
    if (prop.SetMethod)
        prop.SetMethod(object, value);
}

// ---- TComponent

TComponent::TComponent(TComponent* owner) {
    if (owner)
        owner->InsertComponent(this);
}

namespace {

void MarkDestroying(TComponent* root) {
    std::vector<TComponent*> pending{root};
    while (!pending.empty()) {
        TComponent* c = pending.back();
        pending.pop_back();
        c->ComponentState |= csDestroying;
        for (int i = 0; i < c->ComponentCount(); ++i)
            pending.push_back(c->Components(i));
    }
}

}  // namespace

TComponent::~TComponent() {
    // Marked before anyone is told, so that a component notified of this one's removal can
    // see that it is going (and all it owns with it).
    MarkDestroying(this);
    if (freeNotifies_) {
        // Each one drops this component from its own list while being told.
        while (freeNotifies_ && freeNotifies_->Count() > 0) {
            auto* other = freeNotifies_->GetAs<TComponent>(freeNotifies_->Count() - 1);
            freeNotifies_->DeleteLast();
            other->Notification(this, TOperation::Remove);
        }
        ReleaseList(freeNotifies_);
        freeNotifies_ = nullptr;
    }
    DestroyComponents();
    if (owner_)
        owner_->RemoveComponent(this);
}

void TComponent::DestroyComponents() {
    // Marked first, so that components told of the removals know the tree is going.
    MarkDestroying(this);
    while (components_ && components_->Count() > 0) {
        TComponent* last = components_->GetAs<TComponent>(components_->Count() - 1);
        RemoveComponent(last);
        delete last;
    }
}

void TComponent::InsertComponent(TComponent* component) {
    if (!components_)
        components_ = AcquireList();
    components_->Add(component);
    component->owner_ = this;
    component->SetReference(true);
    Notification(component, TOperation::Insert);
}

void TComponent::RemoveComponent(TComponent* component) {
    Notification(component, TOperation::Remove);
    component->SetReference(false);
    component->owner_ = nullptr;
    if (components_) {
        int index = components_->IndexOf(component);
        if (index >= 0)
            components_->Delete(index);
        if (components_->Count() == 0) {
            ReleaseList(components_);
            components_ = nullptr;
        }
    }
}

void TComponent::SetReference(bool enable) {
    if (!owner_ || name_.empty())
        return;
    for (const TClass* cls = owner_->ClassType(); cls; cls = cls->Parent)
        for (const TPublishedField& field : cls->Fields)
            if (SameAscii(field.Name, name_)) {
                field.Set(owner_, enable ? this : nullptr);
                return;
            }
}

void TComponent::SetName(const std::string& name) {
    if (name == name_)
        return;
    SetReference(false);
    name_ = name;
    SetReference(true);
}

void TComponent::FreeNotification(TComponent* other) {
    if (!other || other == this || (owner_ && owner_ == other->owner_))
        return;
    if (!freeNotifies_)
        freeNotifies_ = AcquireList();
    if (!freeNotifies_->Contains(other))
        freeNotifies_->Add(other);
    if (!other->freeNotifies_)
        other->freeNotifies_ = AcquireList();
    if (!other->freeNotifies_->Contains(this))
        other->freeNotifies_->Add(this);
}

void TComponent::RemoveFreeNotification(TComponent* component) {
    if (!freeNotifies_)
        return;
    int index = freeNotifies_->IndexOf(component);
    if (index >= 0)
        freeNotifies_->Delete(index);
    if (freeNotifies_->Count() == 0) {
        ReleaseList(freeNotifies_);
        freeNotifies_ = nullptr;
    }
}

void TComponent::Notification(TComponent* component, TOperation operation) {
    if (operation == TOperation::Remove)
        RemoveFreeNotification(component);
    for (int i = ComponentCount() - 1; i >= 0; --i)
        Components(i)->Notification(component, operation);
}

void TComponent::Loaded() {
    ComponentState &= static_cast<std::uint8_t>(~csLoading);
}

TComponent* FindComponent(const TComponent* root, std::string_view name) {
    if (!root || name.empty())
        return nullptr;
    for (int i = 0; i < root->ComponentCount(); ++i) {
        TComponent* c = root->Components(i);
        if (SameAscii(c->Name(), name))
            return c;
    }
    return nullptr;
}
