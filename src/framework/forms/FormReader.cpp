/*
 * Turns a binary form stream into live components and fills their published properties.
 * ReadRootComponent starts the walk; a component's ReadState leads back to ReadComponentBody,
 * which reads the properties and then each child record through ReadChild, so nesting in the data
 * becomes recursion here. References between components wait in a list until the reader is
 * destroyed, because their targets may come later in the data. LoadFormResource runs one reader
 * per class level over the same form and shares one list among them, so Loaded follows after the
 * last level.
 */
#include "framework/forms/FormReader.h"

#include <algorithm>
#include <cstring>

#include "framework/Streams.h"
#include "framework/SysUtils.h"

namespace {

// The list of components that the running LoadFormResource will call Loaded on.
std::vector<TComponent*>* g_loadingList = nullptr;

// Being noreturn, it lets ReadIdent end its default case without a return value.
[[noreturn]] void RaiseReadError(const std::string& message) {
    throw EReadError(message);
}

}  // namespace

// The reader's destructor does part of the work: on return it sets the references and moves the
// stream to the byte after the form, whatever the buffer had read ahead.
TComponent* TStream::ReadFormData(TComponent* root) {
    TReader reader(*this, 4096);
    return reader.ReadRootComponent(root);
}

void TComponent::ReadState(TReader& reader) {
    reader.ReadComponentBody(this);
}

// ---- TReader

TReader::TReader(TStream& stream, int bufferSize) : stream_(stream), buffer_(static_cast<std::size_t>(std::max(bufferSize, 16))) {}

TReader::~TReader() {
    for (auto it = fixups_.rbegin(); it != fixups_.rend(); ++it) {
        if (it->prop->SetObject)
            it->prop->SetObject(it->object, FindComponent(root_, it->name));
    }
    // The buffer may hold bytes past the form. With 4096 read and 100 consumed, the stream moves
    // by -3996.
    if (end_ > position_)
        stream_.Seek(position_ - end_, soFromCurrent);
}

// Copies across refills, so count may exceed the buffer: 5000 bytes through an empty 4096-byte
// buffer arrive as 4096 and then 904.
void TReader::Read(void* buffer, int count) {
    auto* out = static_cast<char*>(buffer);
    while (count > 0) {
        if (position_ == end_) {
            position_ = 0;
            end_ = stream_.Read(buffer_.data(), static_cast<int>(buffer_.size()));
            // end_ goes back to 0 before raising, so that the destructor finds nothing unread to
            // seek over.
            if (end_ <= 0) {
                end_ = 0;
                RaiseReadError("The form resource ends in the middle of a record.");
            }
        }
        int n = std::min(count, end_ - position_);
        std::memcpy(out, buffer_.data() + position_, static_cast<std::size_t>(n));
        position_ += n;
        out += n;
        count -= n;
    }
}

std::uint8_t TReader::ReadByte() {
    std::uint8_t b = 0;
    Read(&b, 1);
    return b;
}

std::uint8_t TReader::PeekByte() {
    std::uint8_t b = ReadByte();
    // Stepping back is possible even just after a refill, since ReadByte has moved position_ to at
    // least 1.
    --position_;
    return b;
}

std::uint32_t TReader::ReadUInt32() {
    std::uint8_t b[4];
    Read(b, 4);
    // Lowest byte first: 10 27 00 00 in hexadecimal gives 10000. The top byte is widened before
    // the shift so that it can't run into the sign bit of an int.
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

std::string TReader::ReadShortString() {
    std::string s(ReadByte(), '\0');
    if (!s.empty())
        Read(s.data(), static_cast<int>(s.size()));
    return s;
}

TValueType TReader::ReadValue() {
    return static_cast<TValueType>(ReadByte());
}

TValueType TReader::NextValue() {
    return static_cast<TValueType>(PeekByte());
}

// The result is dropped: a value of another type is skipped and reading goes on behind it, without
// an error.
void TReader::ReadListBegin() {
    CheckValue(vaList);
}

void TReader::ReadListEnd() {
    CheckValue(vaNull);
}

bool TReader::CheckValue(TValueType expected) {
    if (NextValue() == expected) {
        ReadValue();
        return true;
    }
    SkipValue();
    return false;
}

// The casts carry the sign: the byte FF after vaInt8 gives -1, and FE FF after vaInt16 gives -2. A
// value that is no integer is skipped and counts as 0.
std::int32_t TReader::ReadInteger() {
    switch (NextValue()) {
        case vaInt8: {
            ReadValue();
            return static_cast<std::int8_t>(ReadByte());
        }
        case vaInt16: {
            ReadValue();
            std::uint8_t b[2];
            Read(b, 2);
            return static_cast<std::int16_t>(b[0] | (b[1] << 8));
        }
        case vaInt32: {
            ReadValue();
            return static_cast<std::int32_t>(ReadUInt32());
        }
        default:
            SkipValue();
            return 0;
    }
}

// False, true and nil have type bytes of their own and no text; giving them names lets a boolean
// be looked up like the other enumerations.
std::string TReader::ReadIdent() {
    switch (ReadValue()) {
        case vaIdent: return ReadShortString();
        case vaFalse: return "false";
        case vaTrue: return "true";
        case vaNil: return "nil";
        default: RaiseReadError("An identifier was expected in the form resource.");
    }
}

std::string TReader::ReadString() {
    switch (NextValue()) {
        case vaString:
            ReadValue();
            return ReadShortString();
        case vaLString: {
            ReadValue();
            std::uint32_t length = ReadUInt32();
            std::string s;
            // Read in pieces so that a damaged length fails at the data's end, not in the allocator.
            while (length > 0) {
                char chunk[4096];
                // A length of 10000 is read as 4096, 4096 and 1808 bytes.
                int n = static_cast<int>(std::min<std::uint32_t>(length, sizeof chunk));
                Read(chunk, n);
                s.append(chunk, static_cast<std::size_t>(n));
                length -= static_cast<std::uint32_t>(n);
            }
            return s;
        }
        default:
            SkipValue();
            return {};
    }
}

// An empty string, a longer one or a value that is no string gives the null character.
char TReader::ReadChar() {
    std::string s = ReadString();
    return s.size() == 1 ? s[0] : '\0';
}

// The names run up to an empty one. Each sets the bit of its ordinal, so names with ordinals 0 and
// 2 give 5.
std::uint32_t TReader::ReadSet(const TEnumInfo& type) {
    if (!CheckValue(vaSet))
        return 0;
    std::uint32_t bits = 0;
    for (std::string name = ReadShortString(); !name.empty(); name = ReadShortString()) {
        int value = EnumValueByName(type, name);
        // Names without a usable ordinal are passed over, which also keeps the shift within 32
        // bits.
        if (value >= 0 && value <= 31)
            bits |= 1u << value;
    }
    return bits;
}

// The data gives no overall size for a value, so the payload of each type must be known here; a
// new type with a payload needs its own case, or the reader loses its place. Lists are skipped
// element by element, nested ones by recursion.
void TReader::SkipValue() {
    char skip[256];
    switch (ReadValue()) {
        case vaList:
            while (!EndOfList())
                SkipValue();
            ReadValue();
            break;
        case vaInt8: Read(skip, 1); break;
        case vaInt16: Read(skip, 2); break;
        case vaInt32: Read(skip, 4); break;
        case vaString:
        case vaIdent: ReadShortString(); break;
        case vaSet:
            while (!ReadShortString().empty()) {
            }
            break;
        case vaLString: {
            std::uint32_t length = ReadUInt32();
            while (length > 0) {
                int n = static_cast<int>(std::min<std::uint32_t>(length, sizeof skip));
                Read(skip, n);
                length -= static_cast<std::uint32_t>(n);
            }
            break;
        }
        default: break;
    }
}

// Called back from a component's DefineProperties while ReadProperty waits. The first matching
// name takes the value; the flag keeps a second match from reading into the next property.
void TReader::DefineProperty(const char* name, const std::function<void(TReader&)>& read) {
    if (propConsumed_ || CompareStrIgnoreCase(propName_, name) != 0)
        return;
    propConsumed_ = true;
    read(*this);
}

// The prefix is optional and stands where the class name's length byte would be, so a length of
// 240 or more would be taken for a prefix. The byte F1 marks an inherited component; F2 is
// followed by a position, which is read and dropped.
std::uint8_t TReader::ReadPrefix() {
    std::uint8_t flags = 0;
    if ((PeekByte() & 0xF0) == 0xF0) {
        flags = ReadByte() & 0x0F;
        if (flags & ffChildPos)
            ReadInteger();
    }
    return flags;
}

void TReader::AddLoaded(TComponent* component) {
    // A component of an inherited form appears in several resources; it is loaded once.
    if (std::find(loaded_->begin(), loaded_->end(), component) == loaded_->end())
        loaded_->push_back(component);
}

TComponent* TReader::ReadRootComponent(TComponent* root) {
    char signature[4];
    Read(signature, 4);
    ReadPrefix();
    std::string className = ReadShortString();
    if (!root) {
        const TClass* cls = FindClass(className);
        if (!cls || !cls->Create)
            RaiseReadError("Class " + className + " not found.");
        root = cls->Create(nullptr);
    }
    root->SetName(ReadShortString());
    root_ = root;
    owner_ = root;
    // Inside LoadFormResource the components go into its list and it calls Loaded; a reader used
    // alone keeps its own list and calls Loaded below.
    loaded_ = g_loadingList ? g_loadingList : &ownLoaded_;
    AddLoaded(root);
    root->ComponentState |= csLoading | csReading;
    root->ReadState(*this);
    root->ComponentState &= static_cast<std::uint8_t>(~csReading);
    if (!g_loadingList) {
        // The list is moved to a local first, so that nothing Loaded does can change it during the
        // loop.
        std::vector<TComponent*> loaded;
        loaded.swap(ownLoaded_);
        for (TComponent* c : loaded)
            c->Loaded();
    }
    return root;
}

void TReader::ReadComponentBody(TComponent* component) {
    // The byte peeked at is either the closing zero or the length of the next property name, so an
    // empty name ends the properties.
    while (!EndOfList())
        ReadProperty(component);
    ReadValue();
    TComponent* savedParent = parent_;
    TComponent* savedOwner = owner_;
    parent_ = component;
    // Children at whatever depth are owned by the root, while parent_ follows the nesting. This is
    // what lets references and inherited components be found by name from the root.
    owner_ = root_;
    while (!EndOfList())
        ReadChild();
    ReadValue();
    parent_ = savedParent;
    owner_ = savedOwner;
}

void TReader::ReadChild() {
    std::uint8_t flags = ReadPrefix();
    std::string className = ReadShortString();
    std::string name = ReadShortString();
    TComponent* savedParent = parent_;
    TComponent* component;
    if (flags & ffInherited) {
        // An inherited component was made by an ancestor's resource; its record changes it in
        // place, under the parent it already has.
        component = FindComponent(root_, name);
        if (!component)
            RaiseReadError("Inherited component " + name + " not found.");
        parent_ = component->GetParentComponent();
    } else {
        const TClass* cls = FindClass(className);
        if (!cls || !cls->Create)
            RaiseReadError("Class " + className + " not found.");
        component = cls->Create(owner_);
        // Set before the parent and the name, so that their setters already see a component being
        // loaded.
        component->ComponentState |= csLoading;
        component->SetParentComponent(parent_);
        component->SetName(name);
    }
    component->ComponentState |= csReading;
    component->ReadState(*this);
    component->ComponentState &= static_cast<std::uint8_t>(~csReading);
    // Added after its body, so a new component comes behind its children in the list and Loaded
    // reaches the children first.
    AddLoaded(component);
    parent_ = savedParent;
}

// A dotted name is followed object by object: for Font.Height the getter of Font gives the object
// on which Height is set. When a step fails the value must still be skipped, or the next property
// name would be read from its middle.
void TReader::ReadProperty(TComponent* component) {
    std::string path = ReadShortString();
    TObject* object = component;
    std::size_t start = 0;
    for (std::size_t dot = path.find('.'); dot != std::string::npos; dot = path.find('.', start)) {
        auto* persistent = dynamic_cast<TPersistent*>(object);
        const TPropInfo* prop = persistent ? FindPublishedProperty(persistent->ClassType(), path.substr(start, dot - start)) : nullptr;
        object = prop && prop->Kind == TTypeKind::Class && prop->GetObject ? prop->GetObject(object) : nullptr;
        if (!object) {
            SkipValue();
            return;
        }
        start = dot + 1;
    }
    // Kept in a member because DefineProperty compares its name with it.
    propName_ = path.substr(start);
    auto* persistent = dynamic_cast<TPersistent*>(object);
    const TPropInfo* prop = persistent ? FindPublishedProperty(persistent->ClassType(), propName_) : nullptr;
    if (prop) {
        SetPropertyValue(object, *prop);
    } else {
        propConsumed_ = false;
        if (persistent)
            persistent->DefineProperties(*this);
        if (!propConsumed_)
            SkipValue();
    }
    propName_.clear();
    propConsumed_ = false;
}

void TReader::SetPropertyValue(TObject* object, const TPropInfo& prop) {
    switch (prop.Kind) {
        case TTypeKind::Integer:
            // An identifier in place of a number is skipped and leaves the property as it was.
            if (NextValue() == vaIdent)
                SkipValue();
            else
                SetOrdinalProperty(object, prop, ReadInteger());
            break;
        case TTypeKind::Char:
            SetOrdinalProperty(object, prop, static_cast<std::uint8_t>(ReadChar()));
            break;
        case TTypeKind::Enumeration:
            // The identifier is read even without a name table, since the reader must get past it.
            SetOrdinalProperty(object, prop, prop.Enum ? EnumValueByName(*prop.Enum, ReadIdent()) : (ReadIdent(), -1));
            break;
        case TTypeKind::Set:
            if (prop.Enum)
                SetOrdinalProperty(object, prop, static_cast<std::int32_t>(ReadSet(*prop.Enum)));
            else
                SkipValue();
            break;
        case TTypeKind::Class:
            if (NextValue() == vaNil) {
                ReadValue();
                if (prop.SetObject)
                    prop.SetObject(object, nullptr);
            } else if (NextValue() == vaIdent) {
                // The target may not exist yet, so the name is kept until the destructor looks it
                // up.
                fixups_.push_back(Fixup{object, &prop, ReadIdent()});
            } else {
                SkipValue();
            }
            break;
        case TTypeKind::Method:
            if (NextValue() == vaNil) {
                ReadValue();
                SetMethodProperty(object, prop, TMethod{});
            } else if (NextValue() == vaIdent) {
                // Handlers are looked up in the root's class and bound to the root, even for
                // events of nested components. An unknown name leaves the event unchanged.
                const TPublishedMethod* method = FindPublishedMethod(root_->ClassType(), ReadIdent());
                if (method)
                    SetMethodProperty(object, prop, TMethod{method->Code, root_});
            } else {
                SkipValue();
            }
            break;
        case TTypeKind::String:
            SetStringProperty(object, prop, ReadString());
            break;
    }
}

// ---- Loading a form

bool LoadFormResource(TComponent* form, const TClass* stopClass) {
    std::vector<const TClass*> levels;
    for (const TClass* cls = form->ClassType(); cls && cls != stopClass && cls != &TComponentClass; cls = cls->Parent)
        levels.push_back(cls);

    std::vector<TComponent*> loading;
    // Creating a component may load another form, so the outer list is put back on both ways out.
    std::vector<TComponent*>* saved = g_loadingList;
    g_loadingList = &loading;
    bool found = false;
    try {
        // The levels were gathered from the form's class upward and are read backward: an
        // ancestor's resource creates the components that a descendant's then changes.
        for (auto it = levels.rbegin(); it != levels.rend(); ++it) {
            TResourceStream stream((*it)->Name, RT_RCDATA);
            if (stream.Size() == 0)
                continue;
            found = true;
            stream.ReadFormData(form);
        }
    } catch (...) {
        g_loadingList = saved;
        throw;
    }
    g_loadingList = saved;
    // By now the reader of each level is gone, so references are set before Loaded runs. After an
    // exception no Loaded is called from here.
    for (TComponent* c : loading)
        c->Loaded();
    return found;
}
