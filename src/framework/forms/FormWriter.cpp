#include "framework/forms/FormWriter.h"

#include <algorithm>
#include <vector>

#include "framework/Streams.h"
#include "framework/StringLists.h"
#include "framework/SysUtils.h"

namespace {

// Owned objects nest only a few levels (a control's Font); deeper chains would be a cycle.
constexpr int kMaxObjectDepth = 4;

// The published properties of a class in the order an ancestor first declares them; a name a
// descendant declares again takes the descendant's entry, as a reader looking it up would find.
std::vector<const TPropInfo*> PublishedProperties(const TClass* cls) {
    std::vector<const TClass*> chain;
    for (; cls; cls = cls->Parent)
        chain.push_back(cls);
    std::vector<const TPropInfo*> props;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        for (const TPropInfo& prop : (*it)->Properties) {
            auto same = std::find_if(props.begin(), props.end(), [&](const TPropInfo* p) {
                return CompareStrIgnoreCase(p->Name, prop.Name) == 0;
            });
            if (same != props.end())
                *same = &prop;
            else
                props.push_back(&prop);
        }
    }
    return props;
}

}  // namespace

void WriteFormData(TStream& stream, TComponent* root) {
    TWriter writer(stream);
    writer.WriteRootComponent(root);
}

void TWriter::WriteBytes(const void* data, std::size_t count) {
    if (count > 0 && stream_.Write(data, static_cast<int>(count)) != static_cast<int>(count))
        throw EWriteError("The form could not be written to its stream.");
}

void TWriter::WriteShortString(std::string_view value) {
    // A short string's length is one byte; longer names do not occur in forms.
    auto length = static_cast<std::uint8_t>(std::min<std::size_t>(value.size(), 255));
    WriteBytes(&length, 1);
    WriteBytes(value.data(), length);
}

void TWriter::WriteValue(TValueType type) {
    auto byte = static_cast<std::uint8_t>(type);
    WriteBytes(&byte, 1);
}

void TWriter::WriteInteger(std::int32_t value) {
    std::uint8_t bytes[4];
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i));
    if (value >= INT8_MIN && value <= INT8_MAX) {
        WriteValue(vaInt8);
        WriteBytes(bytes, 1);
    } else if (value >= INT16_MIN && value <= INT16_MAX) {
        WriteValue(vaInt16);
        WriteBytes(bytes, 2);
    } else {
        WriteValue(vaInt32);
        WriteBytes(bytes, 4);
    }
}

void TWriter::WriteString(std::string_view value) {
    if (value.size() <= 255) {
        WriteValue(vaString);
        WriteShortString(value);
        return;
    }
    WriteValue(vaLString);
    auto length = static_cast<std::uint32_t>(value.size());
    std::uint8_t bytes[4];
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<std::uint8_t>(length >> (8 * i));
    WriteBytes(bytes, 4);
    WriteBytes(value.data(), value.size());
}

void TWriter::WriteIdent(std::string_view value) {
    WriteValue(vaIdent);
    WriteShortString(value);
}

void TWriter::WriteRootComponent(TComponent* root) {
    root_ = root;
    WriteBytes("TPF0", 4);
    WriteComponent(root);
}

void TWriter::WriteComponent(TComponent* component) {
    WriteShortString(component->ClassType()->Name);
    WriteShortString(component->Name());
    WriteProperties(component, "", 0);
    WriteValue(vaNull);
    component->GetChildren([this](TComponent* child) { WriteComponent(child); }, root_);
    WriteValue(vaNull);
}

void TWriter::WriteProperties(TObject* object, const std::string& prefix, int depth) {
    auto* persistent = dynamic_cast<TPersistent*>(object);
    if (!persistent)
        return;
    for (const TPropInfo* prop : PublishedProperties(persistent->ClassType())) {
        if (!prop->Stored || prop->Stored(object))
            WriteProperty(object, *prop, prefix, depth);
    }
    // A string list keeps its lines in the property it reads itself (TStrings.DefineProperties).
    if (auto* strings = dynamic_cast<TStrings*>(object)) {
        WriteShortString(prefix + "Strings");
        WriteValue(vaList);
        for (int i = 0; i < strings->Count(); ++i)
            WriteString(strings->Get(i));
        WriteValue(vaNull);
    }
}

void TWriter::WriteProperty(TObject* object, const TPropInfo& prop, const std::string& prefix, int depth) {
    std::string name = prefix + prop.Name;
    switch (prop.Kind) {
        case TTypeKind::Integer:
            if (prop.GetOrd) {
                WriteShortString(name);
                WriteInteger(GetOrdinalProperty(object, prop));
            }
            return;
        case TTypeKind::Char:
            if (prop.GetOrd) {
                WriteShortString(name);
                WriteString(std::string(1, static_cast<char>(GetOrdinalProperty(object, prop))));
            }
            return;
        case TTypeKind::Enumeration: {
            if (!prop.GetOrd || !prop.Enum)
                return;
            std::int32_t value = GetOrdinalProperty(object, prop);
            if (value < 0 || value >= prop.Enum->Count)
                return;
            WriteShortString(name);
            if (prop.Enum == &BooleanEnum)
                WriteBoolean(value != 0);
            else
                WriteIdent(prop.Enum->Names[value]);
            return;
        }
        case TTypeKind::Set: {
            if (!prop.GetOrd || !prop.Enum)
                return;
            auto bits = static_cast<std::uint32_t>(GetOrdinalProperty(object, prop));
            WriteShortString(name);
            WriteValue(vaSet);
            for (int i = 0; i < prop.Enum->Count && i < 32; ++i) {
                if (bits & (1u << i))
                    WriteShortString(prop.Enum->Names[i]);
            }
            WriteShortString("");
            return;
        }
        case TTypeKind::String:
            if (prop.GetString) {
                WriteShortString(name);
                WriteString(prop.GetString(object));
            }
            return;
        case TTypeKind::Class: {
            if (!prop.GetObject)
                return;
            TObject* value = prop.GetObject(object);
            if (auto* component = dynamic_cast<TComponent*>(value)) {
                // A reference is read back by name among the root's components, so only those
                // (and the root itself, found the same way) can be written.
                if (component->Owner() == root_ && !component->Name().empty()) {
                    WriteShortString(name);
                    WriteIdent(component->Name());
                }
            } else if (!value) {
                WriteShortString(name);
                WriteValue(vaNil);
            } else if (depth < kMaxObjectDepth) {
                // An object of the component's own (Font, Items): its properties under dotted names.
                WriteProperties(value, name + ".", depth + 1);
            }
            return;
        }
        case TTypeKind::Method:
            // Handlers are bound to code at run time; nothing names them back.
            return;
    }
}
