// The help pages as the build copies them beside the program (the install puts the same folder
// under share/quillora): every page the help index names is there with every place its ids
// select, each is valid HTML that links only to pages there, and the start page lists them all.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>

#include "framework/StringLists.h"
#include "framework/graphics/ImageHelpers.h"
#include "platform/testing/Testing.h"

namespace {

namespace fs = std::filesystem;

const fs::path kHelpFolder = QUILLORA_HELP_BUILD;

// The values of one attribute in a page, in order.
std::vector<std::string> AttributeValues(const std::string& page, const char* attribute) {
    std::vector<std::string> values;
    const std::regex pattern(std::string("\\s") + attribute + "\\s*=\\s*\"([^\"]*)\"", std::regex::icase);
    for (std::sregex_iterator it(page.begin(), page.end(), pattern), end; it != end; ++it)
        values.push_back((*it)[1]);
    return values;
}

// The page names of the help index, without their "#" places.
std::set<std::string> IndexedPages() {
    TStringList index;
    LoadResourceTextList(ResourceTextTable("HELPINDEX"), &index);
    std::set<std::string> pages;
    for (int i = 0; i < index.Count(); ++i)
        pages.insert(index.Get(i).substr(0, index.Get(i).find('#')));
    return pages;
}

struct HelpFolder {
    std::map<std::string, std::string> pages;  // file name -> text, the .htm files only
    std::set<std::string> others;              // the other files

    HelpFolder() {
        std::error_code error;
        for (const fs::directory_entry& entry : fs::directory_iterator(kHelpFolder, error)) {
            const std::string name = entry.path().filename().string();
            if (entry.path().extension() == ".htm")
                pages[name] = testing_support::ReadFile(entry.path().string());
            else
                others.insert(name);
        }
    }
    bool HasAnchor(const std::string& page, const std::string& anchor) const {
        const auto it = pages.find(page);
        if (it == pages.end())
            return false;
        for (const std::string& id : AttributeValues(it->second, "id"))
            if (id == anchor)
                return true;
        return false;
    }
};

// Every row of the help index: its page there, its "#" place in the page.
TEST(HelpPages, EveryPageOfTheHelpIndexIsThereWithItsPlaces) {
    const HelpFolder folder;
    ASSERT_TRUE(folder.pages.count("index.htm")) << "no start page in " << kHelpFolder;
    TStringList index;
    LoadResourceTextList(ResourceTextTable("HELPINDEX"), &index);
    ASSERT_GT(index.Count(), 100);
    std::set<std::string> missing;
    for (int i = 0; i < index.Count(); ++i) {
        const std::string row = index.Get(i);
        const std::size_t hash = row.find('#');
        const std::string page = row.substr(0, hash);
        if (!folder.pages.count(page)) {
            missing.insert(page);
            continue;
        }
        if (hash != std::string::npos) {
            EXPECT_TRUE(folder.HasAnchor(page, row.substr(hash + 1))) << row << ": no such id in the page";
        }
    }
    std::string list;
    for (const std::string& page : missing)
        list += " " + page;
    EXPECT_TRUE(missing.empty()) << missing.size() << " pages of the help index are missing:" << list;
}

// What a browser reads from the folder: valid HTML, nothing from elsewhere, no script, and links
// to pages and places that are there (a page of the help index not there yet is the test above's
// to name). The start page names every page of the index.
TEST(HelpPages, PagesAreValidAndLinkOnlyToPagesThere) {
    const HelpFolder folder;
    const std::set<std::string> indexed = IndexedPages();
    ASSERT_FALSE(folder.pages.empty()) << "no pages in " << kHelpFolder;
    // One style sheet and the pictures the pages draw on; nothing else goes in the folder.
    for (const std::string& other : folder.others)
        EXPECT_TRUE(other == "help.css" || other.ends_with(".svg")) << other << " is neither a page nor a picture";

    if (testing_support::HasTool("xmllint")) {
        std::string command = "xmllint --html --noout";
        for (const auto& [name, text] : folder.pages)
            command += " '" + (kHelpFolder / name).string() + "'";
        EXPECT_EQ(testing_support::RunTool(command + " 2>&1"), "") << "xmllint complains";
    }

    for (const auto& [name, text] : folder.pages) {
        SCOPED_TRACE(name);
        EXPECT_EQ(text.find("<script"), std::string::npos) << "a script";
        EXPECT_EQ(AttributeValues(text, "style").size(), 0u) << "an inline style";
        EXPECT_NE(text.find("<link rel=\"stylesheet\" href=\"help.css\">"), std::string::npos) << "not on the style sheet";
        std::vector<std::string> targets = AttributeValues(text, "href");
        for (const std::string& source : AttributeValues(text, "src"))
            targets.push_back(source);
        for (const std::string& target : targets) {
            const std::size_t hash = target.find('#');
            const std::string file = hash == 0 ? name : target.substr(0, hash);
            EXPECT_TRUE(folder.pages.count(file) || folder.others.count(file) || indexed.count(file))
                << "links to " << target;
            if (hash != std::string::npos && folder.pages.count(file)) {
                EXPECT_TRUE(folder.HasAnchor(file, target.substr(hash + 1))) << "links to " << target;
            }
        }
    }

    std::set<std::string> listed;
    for (const std::string& target : AttributeValues(folder.pages.at("index.htm"), "href"))
        listed.insert(target);
    for (const std::string& name : indexed)
        EXPECT_TRUE(listed.count(name)) << "the start page does not list " << name;
    for (const auto& [name, text] : folder.pages)
        EXPECT_TRUE(name == "index.htm" || indexed.count(name)) << name << " is no page of the help index";
}

}  // namespace
