// Settings storage that keeps what is written, for the tests of panels that save their choices.
#pragma once

#include <map>
#include <string>

#include "shell/settings/SettingsStorage.h"

namespace panels_tests {

class KeptSettings : public TSettingsStorage {
public:
    void WriteString(const std::string& name, const std::string& value) override { values[name] = value; }
    std::map<std::string, std::string> values;
};

}  // namespace panels_tests
