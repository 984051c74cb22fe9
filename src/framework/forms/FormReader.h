// Reading form resources: the binary "TPF0" description of a component tree and its property
// values, stored in the program under the form class's name, and LoadFormResource, which builds
// a form from the resources of its class and of its ancestors.
//
// Value types of the format: 0 end of list, 1 list, 2/3/4 8-, 16- and 32-bit integers, 6 string,
// 7 identifier, 8 false, 9 true, 11 set, 12 long string, 13 nil. Data that ends in the middle of
// a record, or names a class that is not registered, raises EReadError.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/Components.h"
#include "framework/Exceptions.h"

class TStream;

class EReadError : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const override { return "EReadError"; }
};

enum TValueType : std::uint8_t {
    vaNull = 0,
    vaList = 1,
    vaInt8 = 2,
    vaInt16 = 3,
    vaInt32 = 4,
    vaString = 6,
    vaIdent = 7,
    vaFalse = 8,
    vaTrue = 9,
    vaSet = 11,
    vaLString = 12,
    vaNil = 13,
};

// Prefix flags of a component record (in a byte 0xF0 | flags).
inline constexpr std::uint8_t ffInherited = 0x01;
inline constexpr std::uint8_t ffChildPos = 0x02;

class TReader {
public:
    // Reads through a buffer of bufferSize bytes; the stream is not owned.
    TReader(TStream& stream, int bufferSize);
    // Resolves the pending references (the last first) and moves the stream back to the first
    // byte not consumed.
    ~TReader();

    // Reads a whole resource into root (created from its class when null); returns the root.
    TComponent* ReadRootComponent(TComponent* root);
    // The body of a component record: properties, then children.
    void ReadComponentBody(TComponent* component);

    // Within DefineProperties: reads the value with read when name is the property being read.
    void DefineProperty(const char* name, const std::function<void(TReader&)>& read);

    TValueType ReadValue();
    TValueType NextValue();
    bool EndOfList() { return NextValue() == vaNull; }
    void ReadListBegin();
    void ReadListEnd();
    // Skips the next value when it is not of the expected type; returns whether it was.
    bool CheckValue(TValueType expected);
    std::int32_t ReadInteger();
    std::string ReadIdent();
    std::string ReadString();
    char ReadChar();
    std::uint32_t ReadSet(const TEnumInfo& type);
    void SkipValue();

    TComponent* Root() const { return root_; }

private:
    struct Fixup {
        TObject* object;
        const TPropInfo* prop;
        std::string name;
    };

    void Read(void* buffer, int count);
    std::uint8_t ReadByte();
    std::uint8_t PeekByte();
    std::uint32_t ReadUInt32();
    std::string ReadShortString();
    std::uint8_t ReadPrefix();
    void ReadProperty(TComponent* component);
    void SetPropertyValue(TObject* object, const TPropInfo& prop);
    void ReadChild();
    void AddLoaded(TComponent* component);

    TStream& stream_;
    std::vector<char> buffer_;
    int position_ = 0;
    int end_ = 0;
    TComponent* owner_ = nullptr;
    TComponent* parent_ = nullptr;
    std::vector<Fixup> fixups_;
    std::vector<TComponent*>* loaded_ = nullptr;  // LoadFormResource's list, or ownLoaded_
    std::vector<TComponent*> ownLoaded_;
    std::string propName_;
    bool propConsumed_ = false;
    TComponent* root_ = nullptr;
};

// Reads the RT_RCDATA resources named after each class from the one below stopClass (or
// TComponent) down to the form's own class, oldest first, into form; then calls Loaded on
// every component created or read. True when at least one resource was found.
bool LoadFormResource(TComponent* form, const TClass* stopClass);
