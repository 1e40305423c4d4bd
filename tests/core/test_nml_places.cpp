// Where the parser read each tag. The parser knows the line it has reached from the line feeds of
// what it read (blank runs, comments, strings, binary blocks, directives), and the storage keeps
// the lines beside the tags; each tag's line must equal the line counted plainly in its text, up
// to its '<', whatever came before it.

#include "core/nMLLineCount.h"
#include "core/nMLWriter.h"
#include "core/nMetaFile.h"
#include "core/nMetaTag.h"
#include "core/nMetaTagStorage.h"
#include "tests/support/nLogCapture.h"
#include "tests/support/nMLTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

TEST(NMLLineCount, CountsEqualThePlainCount)
{
    // Every range of texts of few and many feeds, at every offset and length.
    std::mt19937 rng(7);
    for (int density : {0, 1, 8, 64, 128, 255}) {
        std::string text(300, 'x');
        for (char& c : text)
            c = static_cast<int>(rng() % 256) < density ? '\n' : static_cast<char>(rng());
        for (size_t begin = 0; begin < 40; ++begin) {
            for (size_t end = begin; end <= text.size(); ++end) {
                const char* p = text.data();
                ASSERT_EQ(nMLCountLineFeeds(p + begin, p + end), nMLCountLineFeedsPlain(p + begin, p + end))
                    << "density " << density << ", range " << begin << " to " << end;
            }
        }
    }
    const std::string feeds(100000, '\n');
    EXPECT_EQ(nMLCountLineFeeds(feeds.data(), feeds.data() + feeds.size()), 100000);
}

// A document written piece by piece, keeping the place of each tag it names: its file and the
// line of its '<', counted plainly.
struct PlacedText
{
    std::string file;
    std::string text;
    std::map<std::string, std::string> places;  // tag name: "file:line"

    void Tag(const std::string& name)
    {
        lines += std::count(text.begin() + static_cast<std::ptrdiff_t>(counted), text.end(), '\n');
        counted = text.size();
        places[name] = file + ":" + std::to_string(lines);
        text += "<" + name;
    }

    int64_t lines = 1;  // at counted
    size_t counted = 0;
};

std::string Place(const nMetaTag* tag)
{
    const char* file = nullptr;
    int32_t line = -1;
    if (!tag->GetPlace(&file, &line))
        return "none";
    return std::string(file) + ":" + std::to_string(line);
}

// Every tag of the document in document order.
std::vector<const nMetaTag*> AllTags(nMetaFile& document)
{
    std::vector<const nMetaTag*> tags, walk;
    nMetaTagIterator roots;
    while (const nMetaTag* root = document.NextRoot(roots))
        walk.insert(walk.begin(), root);
    while (!walk.empty()) {
        const nMetaTag* tag = walk.back();
        walk.pop_back();
        tags.push_back(tag);
        for (const nLinkedListEntry* e = tag->Children()->GetTail(); e; e = e->GetPrev())
            walk.push_back(static_cast<const nMetaTag*>(e));
    }
    return tags;
}

// Loads texts[0], the others being the files it includes, and checks the place of every tag
// named in them, asked for in document order and then in a shuffled one.
void ExpectPlaces(const std::vector<PlacedText>& texts, std::mt19937& rng)
{
    std::map<std::string, std::string> expected;
    for (const PlacedText& t : texts) {
        ASSERT_TRUE(nMLPutMemoryFile(t.file.c_str(), t.text));
        expected.insert(t.places.begin(), t.places.end());
    }
    nLogCapture log;  // blocks that decode short warn
    nMetaFile document;
    ASSERT_TRUE(document.Load(texts[0].file.c_str())) << testing::PrintToString(log.Lines()) << texts[0].text;
    std::vector<const nMetaTag*> tags = AllTags(document);
    ASSERT_EQ(tags.size(), expected.size()) << texts[0].text;
    for (int pass = 0; pass < 2; ++pass) {
        for (const nMetaTag* tag : tags) {
            const std::string name = tag->GetName().GetCStr() ? tag->GetName().GetCStr() : "";
            ASSERT_EQ(Place(tag), expected[name]) << "tag " << name << " of\n"
                                                  << texts[0].text;
        }
        std::shuffle(tags.begin(), tags.end(), rng);
    }
}

// The pieces of text around tags that may hold line feeds, from a random generator.
class RandomDocument
{
public:
    explicit RandomDocument(std::mt19937& rng) : m_rng(rng) {}

    void Blanks(std::string& text)
    {
        static const char* const kRuns[] = {
            "",
            " ",
            "\n",
            "\r\n",
            "\r",
            "\t\t",
            "\n\t\t\t\t",
            "\r\n\t\t",
            "\n\n\n",
            "                    \n                   ",
            "\n\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t",
            "// a comment\n",
            "// a comment\r\n\t",
            " /* a\nblock\r\ncomment */ ",
            "/**/",
            "\n/* x */\n",
            "/* one line */",
        };
        for (int n = Pick(3); n > 0; --n)
            text += kRuns[Pick(sizeof(kRuns) / sizeof(kRuns[0]))];
    }

    // A value and the '>' that ends its tag.
    void Value(std::string& text)
    {
        switch (Pick(10)) {
            case 0: text += "5>"; break;
            case 1: text += "-1.5>"; break;
            case 2:
                text += "True";
                Blanks(text);
                text += ">";
                break;
            case 3:
                text += "\"one line\"";
                Blanks(text);
                text += ">";
                break;
            case 4: text += "\"two\nlines\r\nand a \\\" quote\">"; break;
            case 5:
            case 6: YEncoded(text); break;
            case 7: Handmade(text); break;
            case 8: UUEncoded(text); break;
            default:
                text += "#append(\n\t\"x\",\r\n\t// a comment\n\t\"y\")";
                Blanks(text);
                text += ">";
                break;
        }
    }

    // A tag of a name of its own, with children from its own file and maybe from included ones.
    void Node(PlacedText& file, int depth, std::vector<PlacedText>* includes)
    {
        file.Tag(Name(file));
        if (Pick(6) == 0) {
            file.text += ">";
            return;
        }
        file.text += "=";
        Blanks(file.text);
        for (int children = depth < 4 ? Pick(4) : 0; children > 0; --children) {
            if (includes && Pick(8) == 0) {
                PlacedText included{"places/inc" + std::to_string(m_files++) + ".nml", "<NML=1.0>\n", {}};
                Blanks(included.text);
                for (int roots = 1 + Pick(2); roots > 0; --roots) {
                    Node(included, depth + 1, nullptr);
                    Blanks(included.text);
                }
                file.text += "#include(\n\t\"" + included.file + "\"\r\n)";
                includes->push_back(included);
            } else {
                Node(file, depth + 1, includes);
            }
            Blanks(file.text);
        }
        if (Pick(2))
            Value(file.text);
        else
            file.text += ">";
    }

private:
    int Pick(size_t n) { return static_cast<int>(m_rng() % n); }
    std::string Name(const PlacedText& file) { return "T" + std::to_string(m_names++) + "_" + std::to_string(file.places.size()); }

    std::string Bytes(size_t length)
    {
        std::string bytes(length, '\0');
        for (char& c : bytes)
            c = static_cast<char>(m_rng());
        return bytes;
    }

    void YEncoded(std::string& text)
    {
        const std::string raw = Bytes(1 + Pick(300));
        const int line = 1 + Pick(70);
        const uint8_t* data = reinterpret_cast<const uint8_t*>(raw.data());
        std::string encoded(YEncode(data, (int)raw.size(), nullptr, 0, line), '\0');
        YEncode(data, (int)raw.size(), &encoded[0], (int)encoded.size(), line);
        text += "=" + std::to_string(encoded.size()) + ":" + std::to_string(raw.size()) + "@\n" + encoded + ">";
    }

    // Line feeds where a writer puts none: two in a row (the second a character), an escaped one,
    // one at the very end, and text past the raw size, which decodes short or stops early.
    void Handmade(std::string& text)
    {
        static const char* const kBlocks[] = {"ab\n\ncd", "a=\nb\n", "\n\n\n\n", "abc\n", "=\n=\n", "a\nb\nc\nd\ne"};
        const std::string block = kBlocks[Pick(sizeof(kBlocks) / sizeof(kBlocks[0]))];
        const size_t raw = 1 + Pick(block.size());
        text += "=" + std::to_string(block.size()) + ":" + std::to_string(raw) + "@\n" + block + ">";
    }

    void UUEncoded(std::string& text)
    {
        const std::string raw = Bytes(1 + Pick(200));
        const uint8_t* data = reinterpret_cast<const uint8_t*>(raw.data());
        std::string encoded(UUEncode(data, (int)raw.size(), nullptr, 0), '\0');
        UUEncode(data, (int)raw.size(), &encoded[0], (int)encoded.size());
        text += "=" + std::to_string(encoded.size()) + ":" + std::to_string(raw.size()) + "\n" + encoded + ">";
    }

    std::mt19937& m_rng;
    int m_names = 0;
    int m_files = 0;
};

TEST(NMLPlaces, EachTagKnowsItsLineWhateverCameBeforeIt)
{
    std::mt19937 rng(2024);
    RandomDocument random(rng);
    for (int round = 0; round < 300; ++round) {
        std::vector<PlacedText> texts{{"places/doc" + std::to_string(round) + ".nml", "<NML=1.0>", {}}};
        std::vector<PlacedText> includes;
        for (int roots = 1 + static_cast<int>(rng() % 3); roots > 0; --roots) {
            random.Blanks(texts[0].text);
            texts[0].text += "\n";
            random.Node(texts[0], 0, &includes);
        }
        random.Blanks(texts[0].text);
        texts.insert(texts.end(), includes.begin(), includes.end());
        ExpectPlaces(texts, rng);
        if (HasFatalFailure())
            return;
    }
}

// Many tags, in chunks of the storage, far apart and close together: lines further than a byte
// from the tag before, runs of tags on one line, and the lines of an included file between.
TEST(NMLPlaces, LargeDocumentsKnowEveryLine)
{
    std::mt19937 rng(5);
    PlacedText inc{"places/large_inc.nml", "<NML=1.0>\n", {}};
    for (int i = 0; i < 300; ++i) {
        inc.Tag("I" + std::to_string(i));
        inc.text += "=" + std::to_string(i) + ">" + std::string(rng() % 3, '\n');
    }
    PlacedText doc{"places/large.nml", "<NML=1.0>\n", {}};
    doc.Tag("Root");
    doc.text += "=\n";
    for (int i = 0; i < 30000; ++i) {
        if (i == 15000)
            doc.text += "#include(\"places/large_inc.nml\")\n";
        doc.Tag("T" + std::to_string(i));
        doc.text += "=" + std::to_string(i) + ">";
        const int gap = static_cast<int>(rng() % 100);
        doc.text += gap < 60 ? std::string("\n\t") : gap < 90 ? std::string(" ")
                                                              : std::string(200 + rng() % 400, '\n');
    }
    doc.text += ">\n";
    ExpectPlaces({doc, inc}, rng);
}

// Binary blocks long enough to be decoded in many runs of sixteen characters: their line feeds,
// at every line length and also at one place of every run of sixteen (lines of 15 characters with
// no escape), count toward the lines of the tags after them.
TEST(NMLPlaces, LongBinaryBlocksCountEveryLine)
{
    std::mt19937 rng(3);
    const struct
    {
        int line;
        bool escapes;  // random bytes, or one byte that needs no escape
        int raw;
    } cases[] = {{15, false, 100000}, {15, true, 100000}, {64, true, 100000}, {1, true, 9000}, {100000, true, 70000}};
    for (const auto& c : cases) {
        std::string raw(static_cast<size_t>(c.raw), 'A');
        if (c.escapes)
            for (char& b : raw)
                b = static_cast<char>(rng());
        const uint8_t* data = reinterpret_cast<const uint8_t*>(raw.data());
        std::string encoded(static_cast<size_t>(YEncode(data, c.raw, nullptr, 0, c.line)), '\0');
        YEncode(data, c.raw, &encoded[0], static_cast<int>(encoded.size()), c.line);
        PlacedText doc{"places/long_block.nml", "<NML=1.0>\n", {}};
        doc.Tag("Before");
        doc.text += "==" + std::to_string(encoded.size()) + ":" + std::to_string(c.raw) + "@\n" + encoded + ">\n";
        doc.Tag("After");
        doc.text += "=1>\n";
        SCOPED_TRACE("line length " + std::to_string(c.line) + (c.escapes ? ", random bytes" : ", no escapes"));
        ExpectPlaces({doc}, rng);
    }
}

// A tag made by code in a parsed document, and the parsed ones after the document parses again.
TEST(NMLPlaces, TagsMadeOtherwiseHaveNone)
{
    const std::string first = "<NML=1.0>\n<A=\n\t<B=1>\n>";
    const std::string second = "<NML=1.0>\n\n\n<C=\n<D=2>>";
    nMetaFile document;
    ASSERT_TRUE(document.Parse(first.data(), (int32_t)first.size()));
    nMetaTag* a = document.FindPath("A;");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(Place(a->FindPath("B;")), ":3");
    EXPECT_EQ(Place(a->AddChild(new nMetaTag("Made", 1))), "none");
    ASSERT_TRUE(document.Parse(second.data(), (int32_t)second.size()));
    EXPECT_EQ(Place(document.FindPath("C;")), ":4");
    EXPECT_EQ(Place(document.FindPath("C:D;")), ":5");

    nMetaTagStorage storage;
    nMetaTag* unplaced = storage.NewTag();
    nMetaTag* placed = storage.NewTag(storage.KeepText("x.nml"), 700);
    EXPECT_EQ(Place(unplaced), "none");
    EXPECT_EQ(Place(placed), "x.nml:700");
}

}  // namespace
