// A program-wide spellcheck manager over one English word list in a fresh folder of its own,
// for the tests of the spelling that runs through the manager.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "framework/Utf8.h"
#include "proofing/spelling/SpellWords.h"
#include "proofing/spelling/SpellcheckManager.h"

namespace proofing_tests {

// A spellcheck manager with the spellcheckers described in the folder, in place of the
// program's.
inline void InstallSpellcheckersIn(const std::filesystem::path& dir) {
    auto manager = std::make_unique<proofing::TSpellcheckManager>();
    manager->LoadSpellcheckers(Utf8ToWide(dir.string()));
    manager->ReportInitError = [](const std::u16string&) {};
    manager->SCFlags = 0x01F0;
    proofing::ReplaceSpellcheckManager(std::move(manager));
}

// words: CR LF separated. Gives the folder, which the caller removes.
inline std::filesystem::path InstallWordListManager(const std::string& folder, const std::string& words) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / (folder + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "en.txt", std::ios::binary) << words;
    std::ofstream(dir / "en.qsk", std::ios::binary)
        << "[General]\r\nLanguage=1033\r\n[Fixed Lexicons]\r\nCount=1\r\nLexicon1=en.txt\r\n";
    InstallSpellcheckersIn(dir);
    proofing::InstallApostropheLanguageTest();
    return dir;
}

}  // namespace proofing_tests
