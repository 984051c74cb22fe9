#include "shell/settings/IniFile.h"

#include <algorithm>

#include "framework/CodePages.h"
#include "framework/Memory.h"
#include "framework/Utf8.h"
#include "shell/folders/DesktopPlaces.h"
#include "shell/folders/FileHelpers.h"

namespace {

constexpr char kLineEnd[] = "\r\n";

bool HasHighByteAnywhere(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// Start of the last line of text that ends with CR LF.
std::size_t LastLineStart(const std::string& text) {
    std::size_t end = text.size() - 2;
    std::size_t previous = end == 0 ? std::string::npos : text.rfind(kLineEnd, end - 1);
    return previous == std::string::npos ? 0 : previous + 2;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TIniFileGroup

void TIniFileGroup::Add(const std::string& line) {
    std::size_t equals = line.find('=');
    if (equals == std::string::npos)
        return;
    names_.emplace(line.substr(0, equals), values_.size());
    keys_.push_back(line.substr(0, equals));
    values_.push_back(line.substr(equals + 1));
}

SettingsValues TIniFileGroup::Lines() const {
    SettingsValues lines;
    for (std::size_t i = 0; i < keys_.size(); ++i)
        lines.emplace_back(keys_[i], values_[i]);
    return lines;
}

const std::string* TIniFileGroup::Find(const std::string& name) const {
    auto it = names_.find(name);
    return it == names_.end() ? nullptr : &values_[it->second];
}

// ---------------------------------------------------------------------------------------------
// TIniFile

TIniFile::TIniFile(const std::u16string& fileName, bool checkBom, bool writer)
    : fileName_(fileName), writer_(writer) {
    if (writer)
        return;
    TMemory file;
    file.LoadFromFile(fileName);
    std::string text(file.View());
    if (text.compare(0, 3, kUtf8Bom) == 0)
        text.erase(0, 3);
    else if (!checkBom)
        text = WideToUtf8(AnsiToWideCP(text, DefaultCodePage));
    Parse(std::move(text));
}

TIniFile::~TIniFile() {
    if (writer_ && !saved_)
        Save();
}

void TIniFile::Parse(std::string text) {
    std::size_t nul = text.find('\0');
    if (nul != std::string::npos)
        text.resize(nul);
    TIniFileGroup* group = nullptr;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end;
        // One line break: CR LF, LF CR, CR or LF.
        if (pos < text.size()) {
            char first = text[pos++];
            if (pos < text.size() && (text[pos] == '\r' || text[pos] == '\n') && text[pos] != first)
                ++pos;
        }
        if (line.size() <= 2)
            continue;
        if (line[0] == '[')
            group = &sections_[line.substr(1, line.size() - 2)];
        else if (group)
            group->Add(line);
    }
}

bool TIniFile::SectionExists(const std::string& name) { return sections_.count(prefix_ + name) != 0; }

std::optional<SettingsValues> TIniFile::SectionValues(const std::string& name) {
    const auto it = sections_.find(prefix_ + name);
    return it == sections_.end() ? SettingsValues() : it->second.Lines();
}

void TIniFile::OpenSection(const std::string& name) {
    if (!writer_) {
        auto it = sections_.find(prefix_ + name);
        current_ = it == sections_.end() ? nullptr : &it->second;
        return;
    }
    if (output_.size() > 2) {
        std::size_t start = LastLineStart(output_);
        if (output_[start] == '[')
            output_.resize(start);  // the section before holds no key: drop its header
        else
            output_ += kLineEnd;
    }
    output_ += "[" + prefix_ + name + "]" + kLineEnd;
}

std::string TIniFile::ReadString(const std::string& name, const std::string& defaultValue) {
    const std::string* value = current_ ? current_->Find(name) : nullptr;
    return value ? *value : defaultValue;
}

bool TIniFile::ReadBool(const std::string& name, bool defaultValue) {
    std::string text = ReadString(name, defaultValue ? "1" : "0");
    return !text.empty() && text[0] == '1';
}

std::int32_t TIniFile::ReadInteger(const std::string& name, std::int32_t minValue, std::int32_t defaultValue,
                                   std::int32_t maxValue) {
    const std::string* text = current_ ? current_->Find(name) : nullptr;
    std::int32_t value = 0;
    // The default comes back as it is, even outside min..max: callers use it as "not set".
    if (!text || !ParseSettingsInteger(*text, value) || value == defaultValue)
        return defaultValue;
    return std::clamp(value, minValue, std::max(minValue, maxValue));
}

void TIniFile::WriteString(const std::string& name, const std::string& value) {
    if (writer_)
        output_ += name + "=" + value + kLineEnd;
}

void TIniFile::WriteInteger(const std::string& name, std::int32_t value) { WriteString(name, std::to_string(value)); }

void TIniFile::WriteBool(const std::string& name, bool value) { WriteInteger(name, value ? 1 : 0); }

std::string TIniFile::OutputBytes() const {
    std::string bytes = output_;
    auto stripLineEnds = [&bytes] {
        while (!bytes.empty() && (bytes.back() == '\r' || bytes.back() == '\n'))
            bytes.pop_back();
    };
    stripLineEnds();
    // A last section without keys is dropped like the ones before it.
    if (!bytes.empty()) {
        std::size_t lineEnd = bytes.rfind(kLineEnd);
        std::size_t start = lineEnd == std::string::npos ? 0 : lineEnd + 2;
        if (bytes[start] == '[') {
            bytes.resize(start);
            stripLineEnds();
        }
    }
    if (HasHighByteAnywhere(bytes))
        bytes.insert(0, kUtf8Bom);
    return bytes;
}

bool TIniFile::Save() {
    if (!writer_)
        return false;
    saved_ = true;
    return SavePersonalFile(fileName_, OutputBytes());
}
