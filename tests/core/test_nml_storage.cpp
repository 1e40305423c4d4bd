// A parsed document's tags, long names, long texts and binary values live in its storage and go
// with it at once. These cases change a parsed tree in every way a caller can, then let the
// document go: the sanitizer build reports any leak, double free or use after free.
#include "core/nMetaFile.h"
#include "core/nMetaTag.h"
#include "core/nMetaTagStorage.h"
#include "tests/support/nMLTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

const std::string kLong = "a_name_well_beyond_the_sixteen_characters_kept_inside_a_string";

// A document of every value kind, with names and texts longer than a string keeps inside itself.
std::string StoredText()
{
    return "<NML=1.0>\n<Root=<" + kLong + "=\"" + kLong + "\"><Short=\"s\"><Int=5><Real=1.5><Flag=True>\n"
                                                          "<Bytes==4:3@\n+++\n><Empty=\"\"><Node=<Leaf=<" +
           kLong + "=2>>>>\n<Second=<A=1>>\n";
}

const char* const kDump = "Root{a_name_well_beyond_the_sixteen_characters_kept_inside_a_string=s\"a_name_well_beyond_the_sixteen_"
                          "characters_kept_inside_a_string\",Short=s\"s\",Int=i5,Real=f1.5,Flag=b1,Bytes=x010101,Empty=s\"\","
                          "Node{Leaf{a_name_well_beyond_the_sixteen_characters_kept_inside_a_string=i2}}},Second{A=i1}";

void Parse(nMetaFile& document)
{
    const std::string text = StoredText();
    ASSERT_TRUE(document.Parse(text.data(), static_cast<int32_t>(text.size())));
}

nMetaTag* Root(nMetaFile& document) { return document.FindPath("Root;"); }

TEST(NMLStorage, ParsedNamesTextsAndBytesReadBack)
{
    nMetaFile document;
    Parse(document);
    EXPECT_EQ(nMLDump(document), kDump);
    // Parsed tags are document tags, living in the storage.
    EXPECT_NE(dynamic_cast<nMetaDocumentTag*>(Root(document)), nullptr);
}

// Each change a caller can make to a parsed tree, and what must hold after it; the document is
// then cleared, parsed again and destroyed, each time with the changed tree.
struct Change
{
    const char* name;
    std::function<void(nMetaFile&)> change;
    std::function<void(nMetaFile&)> check;
};

TEST(NMLStorage, ChangedTreesAreFreedWithTheDocument)
{
    const std::string longer = kLong + " and then some more, long enough for the heap";
    const Change changes[] = {
        {"nothing", [](nMetaFile&) {}, [](nMetaFile& d) { EXPECT_EQ(nMLDump(d), kDump); }},
        {"long name set", [&](nMetaFile& d) { Root(d)->FindPath("Short;")->SetName(longer.c_str()); },
         [&](nMetaFile& d) { EXPECT_NE(Root(d)->FindPath((longer + ";").c_str()), nullptr); }},
        {"long text set", [&](nMetaFile& d) { Root(d)->FindPath("Short;")->GetValue().SetString(longer.c_str()); },
         [&](nMetaFile& d) { EXPECT_EQ(std::string(d.GetString("Root:Short;", "")), longer); }},
        {"kept text replaced", [&](nMetaFile& d) { Root(d)->FindPath((kLong + ";").c_str())->GetValue().SetString(longer.c_str()); },
         [&](nMetaFile& d) { EXPECT_EQ(std::string(d.GetString(("Root:" + kLong + ";").c_str(), "")), longer); }},
        {"kept bytes replaced", [](nMetaFile& d) { Root(d)->FindPath("Bytes;")->GetValue().SetBinary("abcdef", 6); },
         [](nMetaFile& d) { EXPECT_EQ(Root(d)->FindPath("Bytes;")->GetValue().GetBinaryLength(), 6); }},
        {"list value", [](nMetaFile& d) { Root(d)->FindPath("Int;")->GetValue().SetList()->InsertAfter(new nVariant(3), 0); },
         [](nMetaFile& d) { EXPECT_EQ(Root(d)->FindPath("Int;")->GetType(), TagType_List); }},
        {"value named", [](nMetaFile& d) { Root(d)->FindPath("Int;")->GetValue().SetName("named"); },
         [](nMetaFile& d) { EXPECT_EQ(Root(d)->FindPath("Int;")->GetValue().GetName(), "named"); }},
        {"child from elsewhere", [&](nMetaFile& d) { Root(d)->FindPath("Node;")->AddChild(new nMetaTag("New", longer.c_str())); },
         [&](nMetaFile& d) { EXPECT_EQ(std::string(d.GetString("Root:Node:New;", "")), longer); }},
        {"child under a leaf that had none", [](nMetaFile& d) { d.FindPath("Second:A;")->GetValue().Clear(), d.FindPath("Second:A;")->AddChild(new nMetaTag("B", 1)); },
         [](nMetaFile& d) { EXPECT_EQ(d.GetInt("Second:A:B;", 0), 1); }},
        {"root from elsewhere", [](nMetaFile& d) { d.AddRoot(new nMetaTag("Third", 3)); },
         [](nMetaFile& d) { EXPECT_EQ(d.GetInt("Third;", 0), 3); }},
        {"parsed tag moved", [](nMetaFile& d) {
             nMetaTag* leaf = d.FindPath("Root:Node:Leaf;");
             d.FindPath("Root:Node;")->GetChildren().Remove(leaf);
             d.FindPath("Second;")->AddChild(leaf); },
         [&](nMetaFile& d) { EXPECT_EQ(d.GetInt(("Second:Leaf:" + kLong + ";").c_str(), 0), 2); }},
        {"parsed tag deleted", [](nMetaFile& d) { EXPECT_TRUE(d.DeletePath("Root:Node")); },
         [](nMetaFile& d) { EXPECT_EQ(d.FindPath("Root:Node;"), nullptr); }},
        {"parsed root unlinked and deleted", [](nMetaFile& d) {
             nMetaTag* second = d.FindPath("Second;");
             EXPECT_TRUE(d.UnlinkRoot(second));
             delete second; },
         [](nMetaFile& d) { EXPECT_EQ(d.GetRootCount(), 1); }},
        {"parsed root unlinked and left", [&](nMetaFile& d) {
             nMetaTag* root = Root(d);
             EXPECT_TRUE(d.UnlinkRoot(root));
             root->FindPath("Short;")->GetValue().SetString(longer.c_str()); },
         [](nMetaFile& d) { EXPECT_EQ(d.GetRootCount(), 1); }},
    };
    for (const Change& c : changes) {
        for (int ending = 0; ending < 3; ++ending) {
            nMetaFile document;
            Parse(document);
            c.change(document);
            c.check(document);
            if (ending == 0) {
                document.Clear();
                EXPECT_EQ(document.GetRootCount(), 0) << c.name;
            } else if (ending == 1) {
                Parse(document);  // parsing again replaces the changed tree
                EXPECT_EQ(nMLDump(document), kDump) << c.name;
            }
        }
    }
}

// Copies of a parsed tag, of its name and of its value outlive the document.
TEST(NMLStorage, CopiesOutliveTheDocument)
{
    nMetaTag* clone = nullptr;
    nString name, moved, text;
    nVariant value;
    {
        nMetaFile document;
        Parse(document);
        const nMetaTag* kept = Root(document)->FindPath((kLong + ";").c_str());
        ASSERT_NE(kept, nullptr);
        clone = Root(document)->Clone(true);
        name = kept->GetName();
        nString copy(kept->GetName());
        moved = static_cast<nString&&>(copy);
        text = kept->GetValue().GetText();
        value.Set(Root(document)->FindPath("Bytes;")->GetValue());
    }
    EXPECT_EQ(name, kLong.c_str());
    EXPECT_EQ(moved, kLong.c_str());
    EXPECT_EQ(text, kLong.c_str());
    ASSERT_EQ(value.GetBinaryLength(), 3);
    EXPECT_EQ(std::memcmp(value.GetBinaryData(), "\x01\x01\x01", 3), 0);
    EXPECT_EQ(nMLDumpTag(clone), std::string(kDump).substr(0, std::string(kDump).find(",Second")));
    EXPECT_EQ(dynamic_cast<nMetaDocumentTag*>(clone), nullptr);
    delete clone;
}

// A name or text in the storage that holds a NUL ends there, as a copied one does.
TEST(NMLStorage, LongNamesAndTextsEndAtANul)
{
    nMetaFile document;
    std::string text = "<NML=1.0>\n<A=\"" + kLong + "\">";
    text[text.find("beyond")] = '\0';
    ASSERT_TRUE(document.Parse(text.data(), static_cast<int32_t>(text.size())));
    EXPECT_STREQ(document.GetString("A;", ""), "a_name_well_");
    EXPECT_EQ(document.FindPath("A;")->GetValue().GetText().GetLength(), 12);
}

// Documents of many tags fill many chunks; a large binary value takes a chunk of its own
// between others.
TEST(NMLStorage, LargeDocumentsReadBack)
{
    std::string text = "<NML=1.0>\n";
    std::string big(100000, 'a');
    for (int i = 0; i < 20000; ++i) {
        text += "<T" + std::to_string(i) + "=\"" + kLong + std::to_string(i) + "\">";
        if (i == 7000)
            text += "<Big==" + std::to_string(big.size()) + ":" + std::to_string(big.size()) + "@\n" + big + ">";
    }
    nMetaFile document;
    ASSERT_TRUE(document.Parse(text.data(), static_cast<int32_t>(text.size())));
    EXPECT_EQ(document.GetRootCount(), 20001);
    EXPECT_EQ(std::string(document.GetString("T19999;", "")), kLong + "19999");
    EXPECT_EQ(std::string(document.GetString("T0;", "")), kLong + "0");
    const nMetaTag* tag = document.FindPath("Big;");
    ASSERT_NE(tag, nullptr);
    ASSERT_EQ(tag->GetValue().GetBinaryLength(), 100000);
    EXPECT_EQ(tag->GetValue().GetBinaryData()[99999], static_cast<uint8_t>('a' - 42));
}

// Values longer than the storage's next chunk but short of a chunk of their own, first in a
// document or after a few short ones: each gets room for all its bytes (the sanitizer build
// reports a write past the block; every build reads the value back whole).
TEST(NMLStorage, ValuesLongerThanTheNextChunkReadBackWhole)
{
    for (int length : {2047, 2048, 2049, 3000, 4095, 4097, 9000, 16383}) {
        for (int before : {0, 3}) {
            SCOPED_TRACE("length " + std::to_string(length) + " after " + std::to_string(before) + " values");
            std::string text = "<NML=1.0>\n";
            for (int i = 0; i < before; ++i) text += "<Short" + std::to_string(i) + "=\"" + kLong + "\">";
            const std::string bytes(length, 'a'), letters(length, 'b');
            text += "<Bin==" + std::to_string(length) + ":" + std::to_string(length) + "@\n" + bytes + ">";
            text += "<Text=\"" + letters + "\"><After=\"" + kLong + "\">";
            nMetaFile document;
            ASSERT_TRUE(document.Parse(text.data(), static_cast<int32_t>(text.size())));
            const nMetaTag* bin = document.FindPath("Bin;");
            ASSERT_NE(bin, nullptr);
            ASSERT_EQ(bin->GetValue().GetBinaryLength(), length);
            const uint8_t* data = bin->GetValue().GetBinaryData();
            EXPECT_EQ(std::count(data, data + length, static_cast<uint8_t>('a' - 42)), length);
            EXPECT_EQ(std::string(document.GetString("Text;", "")), letters);
            EXPECT_EQ(std::string(document.GetString("After;", "")), kLong);
        }
    }
}

}  // namespace
