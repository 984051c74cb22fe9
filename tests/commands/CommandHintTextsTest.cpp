// The short and long command hints as compiled into the program: every command a user can meet
// on a toolbar, in a category, in a menu or under a default hot key has a short hint; every
// command on a toolbar or in a category has a long one; the texts use only the viewer's marks.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "commands/Command.h"
#include "commands/Toolbars.h"
#include "framework/FileUtils.h"
#include "framework/graphics/ImageHelpers.h"

using namespace commands;

namespace {

std::string Source(const std::string& relative) { return std::string(QUILLORA_SOURCE_DIR) + "/" + relative; }

// "id TAB text" lines; "#" starts a comment line.
std::map<CommandId, std::string> ReadTextSource(const std::string& relative) {
    std::map<CommandId, std::string> texts;
    std::ifstream in(Source(relative));
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        const std::size_t tab = line.find('\t');
        EXPECT_NE(tab, std::string::npos) << line;
        if (tab == std::string::npos)
            continue;
        const CommandId id = std::stoi(line.substr(0, tab));
        EXPECT_FALSE(texts.count(id)) << "twice: " << id;
        texts[id] = line.substr(tab + 1);
    }
    return texts;
}

// Ids that stand for lists filled at run time or for informational menu lines, never commands.
bool IsPlaceholder(CommandId id) {
    static const std::set<CommandId> kPlaceholders = {810, 811, 812, 818, 820, 1250, 1300, 12601, 12602, 90300};
    return id <= 0 || (id >= 150000 && id < 152000) || kPlaceholders.count(id) > 0;
}

std::set<CommandId> ToolbarAndCategoryIds() {
    std::set<CommandId> ids;
    for (int i = 0; i < kToolbarCount; ++i)
        ids.insert(DefaultToolbarCommands(i).begin(), DefaultToolbarCommands(i).end());
    ids.insert(ClassicToolbarCommands().begin(), ClassicToolbarCommands().end());
    for (int c = 0; c < kCategoryCount; ++c)
        ids.insert(Category(c).ids.begin(), Category(c).ids.end());
    std::erase_if(ids, IsPlaceholder);
    return ids;
}

std::set<CommandId> AllCommandIds() {
    std::set<CommandId> ids = ToolbarAndCategoryIds();
    for (const char* file : {"resources/texts/HotKeyTable.txt", "tests/commands/data/MenuCommandIds.txt"}) {
        std::ifstream in(Source(file));
        EXPECT_TRUE(in.good()) << file;
        std::string line;
        while (std::getline(in, line))
            if (!line.empty() && line[0] >= '0' && line[0] <= '9')
                ids.insert(std::stoi(line));
    }
    // The buttons of the Select object tool window, which no toolbar or menu holds.
    for (CommandId id = 4230; id <= 4242; ++id)
        ids.insert(id);
    std::erase_if(ids, IsPlaceholder);
    return ids;
}

std::string_view Table(const char* name) {
    std::size_t size = 0;
    const void* data = LoadResourceData(name, "COMMANDHINTS", size);
    return data ? std::string_view(static_cast<const char*>(data), size) : std::string_view();
}

// Only ^p, ^b, ^d and ^C; the long hints may end in "#" and a help topic.
void ExpectPlainMarkup(CommandId id, const std::string& text) {
    EXPECT_LT(text.size(), 1024u) << id;
    EXPECT_FALSE(text.empty()) << id;
    for (std::size_t at = text.find('^'); at != std::string::npos; at = text.find('^', at + 2)) {
        const char mark = at + 1 < text.size() ? text[at + 1] : '\0';
        EXPECT_TRUE(mark == 'p' || mark == 'b' || mark == 'd' || mark == 'C') << id << ": " << text;
    }
}

}  // namespace

TEST(CommandHintTexts, EveryCommandHasAShortHintInTheCompiledTable) {
    const std::map<CommandId, std::string> hints = ReadTextSource("resources/texts/CommandHints.txt");
    const std::string_view table = Table("COMMANDHINTS");
    ASSERT_FALSE(table.empty());
    const std::set<CommandId> ids = AllCommandIds();
    EXPECT_GT(ids.size(), 500u);
    for (CommandId id : ids) {
        EXPECT_TRUE(hints.count(id)) << "no short hint for " << id;
        EXPECT_FALSE(LookupResourceText(table, static_cast<std::uint32_t>(id)).empty()) << id;
    }
    for (const auto& [id, text] : hints) {
        ExpectPlainMarkup(id, text);
        EXPECT_EQ(text.find('#'), std::string::npos) << id;
    }
}

TEST(CommandHintTexts, EveryToolbarAndCategoryCommandHasALongHint) {
    const std::map<CommandId, std::string> hints = ReadTextSource("resources/texts/CommandExtHints.txt");
    const std::string_view table = Table("COMMANDEXTHINTS");
    ASSERT_FALSE(table.empty());
    for (CommandId id : ToolbarAndCategoryIds()) {
        EXPECT_TRUE(hints.count(id)) << "no long hint for " << id;
        EXPECT_FALSE(LookupResourceText(table, static_cast<std::uint32_t>(id)).empty()) << id;
    }
    for (const auto& [id, text] : hints) {
        ExpectPlainMarkup(id, text);
        // A help topic is a "#" and digits at the very end; no other "#" may appear.
        const std::size_t hash = text.find('#');
        if (hash != std::string::npos) {
            EXPECT_EQ(text.rfind('#'), hash) << id;
            EXPECT_GT(text.size(), hash + 1) << id;
            EXPECT_EQ(text.find_first_not_of("0123456789", hash + 1), std::string::npos) << id;
        }
    }
}
