// Writing a component tree as a "TPF0" form stream, the binary form that TReader reads, so a
// form built or changed at run time can be kept and read back. Each component writes its
// published properties that can be read back (ordinals, strings with a getter, references to
// components of the same form, and the properties of owned objects such as Font and string
// lists under dotted names), then the children its GetChildren names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "framework/forms/FormReader.h"

class TStream;

// The stream took fewer bytes than it was given.
class EWriteError : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const override { return "EWriteError"; }
};

class TWriter {
public:
    explicit TWriter(TStream& stream) : stream_(stream) {}

    // Writes the signature and the record of root with everything root owns below it.
    void WriteRootComponent(TComponent* root);

    void WriteValue(TValueType type);
    void WriteInteger(std::int32_t value);
    void WriteString(std::string_view value);
    void WriteIdent(std::string_view value);
    void WriteBoolean(bool value) { WriteValue(value ? vaTrue : vaFalse); }

private:
    void WriteComponent(TComponent* component);
    void WriteProperties(TObject* object, const std::string& prefix, int depth);
    void WriteProperty(TObject* object, const TPropInfo& prop, const std::string& prefix, int depth);
    void WriteBytes(const void* data, std::size_t count);
    void WriteShortString(std::string_view value);

    TStream& stream_;
    TComponent* root_ = nullptr;
};

// Writes root and its tree to the stream as a form stream (read back with ReadFormData).
void WriteFormData(TStream& stream, TComponent* root);
