// The form compiler: turns the text description of a form (resources/forms/*.qfm) into the
// binary "TPF0" form resource that the framework's TReader reads, checking every class,
// property, event and handler against a schema of the program's published classes.
// See resources/forms/README.md for both text formats.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace formc {

// A fault in a schema or form; Where() is "file:line".
class FormError : public std::runtime_error {
public:
    FormError(const std::string& file, int line, const std::string& message)
        : std::runtime_error(message), where_(file + ":" + std::to_string(line)) {}
    const std::string& Where() const { return where_; }

private:
    std::string where_;
};

enum class PropKind { Integer, Char, String, Boolean, Enum, Set, Object, Component, List, Event };

struct SchemaProp {
    std::string name;
    PropKind kind = PropKind::Integer;
    std::string type;  // the enumeration (Enum, Set) or class (Object, Component)
    std::string file;
    int line = 0;
};

struct SchemaClass {
    std::string name;
    std::string parent;  // empty only for TPersistent
    std::vector<SchemaProp> props;
    std::vector<std::string> methods;
    std::string file;
    int line = 0;
};

struct SchemaEnum {
    std::string name;
    std::vector<std::string> values;
};

// The published classes a form may name. Names are compared ignoring ASCII case, as the
// reader compares them.
class Schema {
public:
    // Adds the declarations of one schema file; several files may add to one schema.
    void Load(const std::string& path);
    // Checks that every parent, enumeration and class that a declaration names exists.
    void Validate() const;

    const SchemaClass* FindClass(const std::string& name) const;
    const SchemaEnum* FindEnum(const std::string& name) const;
    // Searches the class, then its ancestors.
    const SchemaProp* FindProp(const SchemaClass& cls, const std::string& name) const;
    bool HasMethod(const SchemaClass& cls, const std::string& name) const;
    bool InheritsFrom(const SchemaClass& cls, const std::string& ancestor) const;
    // Keyed by upper-case name.
    const std::map<std::string, SchemaClass>& Classes() const { return classes_; }

private:
    std::map<std::string, SchemaClass> classes_;
    std::map<std::string, SchemaEnum> enums_;
};

struct FormValue {
    enum Kind { Integer, String, Ident, Set, List } kind = Integer;
    std::int64_t integer = 0;
    std::string text;                // string or identifier
    std::vector<std::string> names;  // set elements
    std::vector<FormValue> items;    // list items
    int line = 0;
};

struct FormProperty {
    std::string path;  // may be dotted: Font.Height
    FormValue value;
    int line = 0;
};

struct FormComponent {
    bool inherited = false;
    std::string name;
    std::string className;
    std::vector<FormProperty> props;
    std::vector<FormComponent> children;
    int line = 0;
};

struct FormText {
    std::string file;
    FormComponent root;
};

// Parses form text; file names the source in errors.
FormText ParseForm(const std::string& text, const std::string& file);

// The forms of one resource list. An inherited form is checked against the forms of its
// ancestor classes, which must be in the same set.
class FormSet {
public:
    explicit FormSet(const Schema& schema) : schema_(schema) {}
    // Reads and parses a form file; returns its root class name.
    std::string Add(const std::string& path);
    // Parses form text; file names it in errors.
    std::string AddText(const std::string& text, const std::string& file);
    // The TPF0 bytes of the form whose root class is className.
    std::string Compile(const std::string& className) const;

private:
    struct Known {
        std::string name;
        std::string className;
    };
    const FormText* FindForm(const std::string& className) const;
    void CollectAncestors(const FormText& form, std::vector<Known>& known, int depth) const;

    const Schema& schema_;
    std::map<std::string, std::unique_ptr<FormText>> forms_;  // keyed by upper-case class name
};

std::string UpperAscii(std::string s);

}  // namespace formc
