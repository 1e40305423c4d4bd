// The guide to making a game (docs/making-a-game.md) against its examples (docs/examples/):
// every code block of the guide is either a command or the text of an example's file, every
// example is shown in the guide and run by a test, the guide's links lead to files, and every
// event the player sends to scripts has its parameters in the guide.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path kDocs = QZ_DOCS;
const fs::path kSources = QZ_SOURCES;

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Block
{
    int line;            // of the opening fence
    std::string source;  // "command", or the example file it quotes (under docs/); "" when unmarked
    std::string text;    // the lines inside the fences, each with its line end
};

// The fenced blocks of a Markdown text, each with the marker comment on the line before it:
// <!-- command --> or <!-- example: examples/<folder>/<file> -->.
std::vector<Block> ReadBlocks(const std::string& markdown)
{
    static const std::regex kMarker("^<!-- (command|example: (\\S+)) -->$");
    std::vector<Block> blocks;
    std::istringstream in(markdown);
    std::string line, previous;
    int number = 0;
    Block* open = nullptr;
    while (std::getline(in, line)) {
        ++number;
        if (line.rfind("```", 0) == 0) {
            if (open) {
                open = nullptr;
            } else {
                std::smatch m;
                blocks.push_back({number, "", ""});
                if (std::regex_match(previous, m, kMarker)) blocks.back().source = m[2].matched ? m[2].str() : "command";
                open = &blocks.back();
            }
        } else if (open) {
            open->text += line + "\n";
        }
        previous = line;
    }
    return blocks;
}

std::set<std::string> ExampleFolders()
{
    std::set<std::string> folders;
    for (const fs::directory_entry& e : fs::directory_iterator(kDocs / "examples"))
        if (e.is_directory()) folders.insert(e.path().filename().string());
    return folders;
}

const std::string& Guide()
{
    static const std::string text = ReadFile(kDocs / "making-a-game.md");
    return text;
}

// The script events the player sends, read from the code that sends them: the names "On..."
// written as strings in the sources of the engine, its scenes, 2D scenes and script units
// (the dispatchers, the units' tables of looked-up events, the project's calls).
std::set<std::string> SentEvents()
{
    static const std::regex kName("\"(On[A-Z][A-Za-z]*)\"");
    std::set<std::string> events;
    for (const char* folder : {"engine", "hub", "scene", "scriptiface", "ui"})
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(kSources / folder)) {
            if (e.path().extension() != ".cpp") continue;
            const std::string text = ReadFile(e.path());
            for (std::sregex_iterator it(text.begin(), text.end(), kName), end; it != end; ++it) events.insert((*it)[1].str());
        }
    return events;
}

// A row of the guide's table of events: | `OnName` | sent to | `(parameters)` | when, and what each parameter is |
struct EventRow
{
    std::vector<std::string> parameters;
    std::string when;
};

std::map<std::string, EventRow> GuideEvents()
{
    static const std::regex kRow("^\\| `(On[A-Za-z]+)` \\| [^|]+ \\| `\\(([a-z, ]*)\\)` \\| (.+) \\|$");
    std::map<std::string, EventRow> rows;
    const std::string& guide = Guide();
    const size_t start = guide.find("\n## Events\n");
    if (start == std::string::npos) return rows;
    std::istringstream in(guide.substr(start, guide.find("\n## ", start + 1) - start));
    std::string line;
    std::smatch m;
    while (std::getline(in, line)) {
        if (!std::regex_match(line, m, kRow)) continue;
        EventRow& row = rows[m[1].str()];
        std::istringstream names(m[2].str());
        std::string name;
        while (std::getline(names >> std::ws, name, ',')) row.parameters.push_back(name);
        row.when = m[3].str();
    }
    return rows;
}

}

TEST(Guide, EveryCodeBlockIsACommandOrTheTextOfAnExample)
{
    const std::vector<Block> blocks = ReadBlocks(Guide());
    ASSERT_FALSE(blocks.empty());
    for (const Block& b : blocks) {
        SCOPED_TRACE("the block at line " + std::to_string(b.line));
        ASSERT_FALSE(b.source.empty()) << "the block has no <!-- command --> or <!-- example: ... --> line above it";
        if (b.source == "command") continue;
        ASSERT_EQ(b.source.rfind("examples/", 0), 0u) << b.source << " is not a file of docs/examples";
        ASSERT_TRUE(fs::is_regular_file(kDocs / b.source)) << b.source << " does not exist";
        EXPECT_NE(ReadFile(kDocs / b.source).find(b.text), std::string::npos) << b.source << " does not hold:\n"
                                                                              << b.text;
    }
}

TEST(Guide, EveryExampleIsShownAndRunByATest)
{
    std::set<std::string> shown;
    for (const Block& b : ReadBlocks(Guide()))
        if (b.source.rfind("examples/", 0) == 0) shown.insert(b.source.substr(9, b.source.find('/', 9) - 9));
    const std::string tests = ReadFile(QZ_DOCS_TESTS);
    const std::set<std::string> folders = ExampleFolders();
    ASSERT_FALSE(folders.empty());
    for (const std::string& folder : folders) {
        EXPECT_EQ(shown.count(folder), 1u) << "no block of the guide quotes docs/examples/" << folder;
        EXPECT_NE(tests.find("${QZ_EXAMPLES}/" + folder + " "), std::string::npos) << "no test runs docs/examples/" << folder;
    }
}

TEST(Guide, LinksLeadToFiles)
{
    static const std::regex kLink("\\]\\(([^)#:]+)(#[^)]*)?\\)");
    int links = 0;
    for (std::sregex_iterator it(Guide().begin(), Guide().end(), kLink), end; it != end; ++it, ++links)
        EXPECT_TRUE(fs::exists(kDocs / (*it)[1].str())) << "the link to " << (*it)[1].str() << " leads nowhere";
    EXPECT_GT(links, 0);
}

// Every event the player sends has a row in the guide's table of events: its parameters, the
// owner first, and what each further one is ("before is a bool, ..."); and every row is an
// event the player sends.
TEST(Guide, EveryEventThePlayerSendsHasItsParameters)
{
    const std::set<std::string> sent = SentEvents();
    const std::map<std::string, EventRow> documented = GuideEvents();
    ASSERT_TRUE(sent.count("OnUpdate") && sent.count("OnPhysicStep") && sent.count("OnRenderScene"))
        << "the events were not found in the sources";
    for (const std::string& event : sent) {
        SCOPED_TRACE(event);
        const auto row = documented.find(event);
        if (row == documented.end()) {
            ADD_FAILURE() << "the guide's table of events (## Events) has no row giving the parameters of " << event;
            continue;
        }
        ASSERT_FALSE(row->second.parameters.empty()) << "no owner among the parameters";
        for (size_t i = 1; i < row->second.parameters.size(); ++i) {
            const std::string& name = row->second.parameters[i];
            EXPECT_NE(row->second.when.find(name + " is "), std::string::npos) << "the row does not say what " << name << " is";
        }
    }
    for (const auto& row : documented)
        EXPECT_EQ(sent.count(row.first), 1u) << "the guide lists " << row.first << ", which the player never sends";
}
