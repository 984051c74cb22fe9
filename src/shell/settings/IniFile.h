// The program's own ini files: the settings file, document projects and update lists.
//
// A reader parses the whole file once at construction; sections and keys compare byte for
// byte, case-sensitively, and nothing is trimmed. A writer collects the file in memory and
// writes it in one whole-file replace: sections in the order they were opened, keys in the
// order they were written, an empty line between sections, CR LF line ends, no line break at
// the end, and a UTF-8 byte-order mark only when a byte of 0x80 or above occurs.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "shell/settings/SettingsStorage.h"

// One section of a reader: its keys, each with the index of its value in file order.
class TIniFileGroup {
public:
    void Add(const std::string& line);
    // Nullptr when the key is absent. Of two equal keys the first one counts.
    const std::string* Find(const std::string& name) const;
    // Every key line in file order, equal keys included.
    SettingsValues Lines() const;

private:
    std::map<std::string, std::size_t> names_;
    std::vector<std::string> keys_;
    std::vector<std::string> values_;
};

class TIniFile : public TSettingsStorage {
public:
    // `checkBom`: a file without a byte-order mark is UTF-8 already (the settings file);
    // without the check it is converted from the ANSI code page. A missing file reads as empty.
    TIniFile(const std::u16string& fileName, bool checkBom, bool writer);
    // A writer saves its file unless Save was called already.
    ~TIniFile() override;

    bool IsWriter() const { return writer_; }
    const std::u16string& FileName() const { return fileName_; }

    bool SectionExists(const std::string& name) override;
    std::optional<SettingsValues> SectionValues(const std::string& name) override;
    void OpenSection(const std::string& name) override;
    bool ReadBool(const std::string& name, bool defaultValue) override;
    std::int32_t ReadInteger(const std::string& name, std::int32_t minValue, std::int32_t defaultValue,
                             std::int32_t maxValue) override;
    std::string ReadString(const std::string& name, const std::string& defaultValue) override;
    void WriteBool(const std::string& name, bool value) override;
    void WriteInteger(const std::string& name, std::int32_t value) override;
    void WriteString(const std::string& name, const std::string& value) override;

    // Writer: the bytes the file will receive.
    std::string OutputBytes() const;
    // Writer: replaces the file with the output. False, leaving the old file whole, when it
    // cannot be written; the destructor then stays silent, as a failed save never stops the
    // program.
    bool Save();

    // Reader: parses file bytes as read from disk.
    void Parse(std::string text);

private:
    std::u16string fileName_;
    bool writer_;
    bool saved_ = false;
    std::map<std::string, TIniFileGroup> sections_;
    const TIniFileGroup* current_ = nullptr;
    std::string output_;
};
