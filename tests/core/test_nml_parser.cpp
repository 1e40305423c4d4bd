// NML text parser: snippets against trees and exact log lines, directives, binary blocks, limits.

#include "core/nIO.h"
#include "core/nLog.h"
#include "core/nMLParser.h"
#include "core/nMLWriter.h"
#include "core/nMetaFile.h"
#include "core/nMetaTag.h"
#include "tests/support/nLogCapture.h"
#include "tests/support/nMLTestSupport.h"
#include "tests/support/nTempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// Log lines as the capture returns them, one string per line with its trailing newline. Whole
// vectors are compared, so both the order and the count of lines matter.
typedef std::vector<std::string> Lines;

// Every snippet body is prefixed with this header. Text without a header fails with "Invalid
// metafile", as HeaderVariants shows.
const char* const kHeader = "<NML=1.0>\n";

// Loads text as the memory file name; returns the dump, or "FAILED" when the load fails.
std::string LoadText(const char* name, const std::string& text, Lines* log_lines)
{
    // The capture is created before the file is stored and loaded, so the lines read back below
    // are the ones this load wrote.
    nLogCapture log;
    // The text is stored as an in-memory file under name, so Load finds it by that name and needs
    // nothing on disk. Reusing a name overwrites the earlier text.
    EXPECT_TRUE(nMLPutMemoryFile(name, text));
    nMetaFile document;
    bool ok = document.Load(name);
    if (log_lines)
        *log_lines = log.Lines();
    // Every call also checks the file name the document keeps: the loaded name after a success,
    // and an empty name after a failure.
    if (ok)
        EXPECT_EQ(document.GetFileName(), name);
    else
        EXPECT_TRUE(document.GetFileName().IsEmpty());
    return ok ? nMLDump(document) : "FAILED";
}

// An error about line of t.nml (the line after the header by default).
std::string Error(const char* text, int line = 2)
{
    return "[!] In file 't.nml', line " + std::to_string(line) + ": " + text + "\n";
}
// Every failed load of t.nml logs this as its last line, after the line that names the specific
// error.
const char* const kFailed = "[*] Failed to load metafile 't.nml'.\n";

// One parser case: the text after the header, the expected dump, and the exact log lines.
struct Snippet
{
    const char* name;
    std::string body;  // after the header line
    std::string tree;  // dump, or "FAILED"
    // The expected log lines in order; an empty list means the load must log nothing at all.
    Lines log;
};

// In the dumps, i marks an integer, f a float, b a bool, s a string and x hex bytes; braces hold
// children and commas separate siblings. Some cases read one way but are expected another: "1e5"
// loads as i1 with no error, while "5-3" fails. Errors print a bad character as its unsigned code,
// so 'x' appears as 120 and \xe9 as 233.
TEST(NMLParser, SnippetsGiveTreesOrExactErrors)
{
    // In a binary tag "=E:R", E is the encoded size and R the raw size; an '@' after them selects
    // yEnc, otherwise uuencode. yEnc fails when R exceeds E. Uuencode fails when R exceeds three
    // quarters of E: "=6:6" fails because 6 > 4.5, while "=6:3" passes. When decoding gives fewer
    // than R bytes the rest is zero-filled, so "=12:9" dumps three decoded bytes and six zeros.
    const Snippet cases[] = {
        {"header only", "", "", {}},
        {"integer", "<A=5>", "A=i5", {}},
        {"negative integer", "<A=-3>", "A=i-3", {}},
        {"exponent without point is an integer", "<A=1e5>", "A=i1", {}},
        {"float with f", "<A=1.5f>", "A=f1.5", {}},
        {"float without integer part", "<A=.5>", "A=f0.5", {}},
        {"float with negative exponent", "<A=1.5e-7>", "A=f1.50000005e-07", {}},
        {"bool", "<A=True><B=False>", "A=b1,B=b0", {}},
        {"bool and string may be followed by blanks", "<A=True ><B=\"x\" >", "A=b1,B=s\"x\"", {}},
        {"empty string", "<A=\"\">", "A=s\"\"", {}},
        {"backslash keeps the quote in the string", "<A=\"a\\\"b\">", "A=s\"a\\\"b\"", {}},
        {"pure tags and empty name", "<A><><B=<C>>", "A,,B{C}", {}},
        {"children then a value", "<A= <B> 5>", "A{B}=i5", {}},
        {"nested", "<A=\n\t<B=\n\t\t<C=1>\n\t>\n>", "A{B{C=i1}}", {}},
        {"line comment with LF", "<A=1> // note\n<B=2>", "A=i1,B=i2", {}},
        {"line comment with CR LF", "<A=1> // note\r\n<B=2>\r\n", "A=i1,B=i2", {}},
        {"block comments", "/* a */<A=/* b */1>/* c", "A=i1", {}},
        {"tag ended by another tag", "<A=<B <C>>", "A{B,C}", {}},
        {"blank after a number", "<A=5 >", "FAILED", {Error("Unexpected trailing expression following value, metatag 'A'."), kFailed}},
        {"dash inside a number", "<A=5-3>", "FAILED", {Error("Unexpected trailing expression following value, metatag 'A'."), kFailed}},
        {"blank after a bool", "<A=Truex>", "FAILED", {Error("Unexpected trailing expression following value, metatag 'A'."), kFailed}},
        {"text after a string", "<A=\"x\" y>", "FAILED", {Error("Unexpected trailing expression following string object, metatag 'A'."), kFailed}},
        {"string never closed", "<A=\"abc>", "FAILED", {Error("Mangled string declaration, metatag 'A'."), kFailed}},
        {"end after a string", "<A=\"abc\"  ", "FAILED", {Error("Unexpected EOF after string declaration, metatag 'A'."), kFailed}},
        {"end in a body", "<A=", "FAILED", {Error("Mangled definition, metatag 'A'."), kFailed}},
        {"end after a name", "<A  ", "FAILED", {Error("Mangled definition, metatag 'A'."), kFailed}},
        {"unknown character", "<A=x>", "FAILED", {Error("Unexpected '120' in assignation, metatag 'A'."), kFailed}},
        {"unknown high character", "<A=\xe9>", "FAILED", {Error("Unexpected '233' in assignation, metatag 'A'."), kFailed}},
        {"unknown directive", "<A=#define>", "FAILED", {Error("Unknown preprocessor directive, metatag 'A'."), kFailed}},
        {"a failing child gives one error line", "<A=<B=<C=5 >>>", "FAILED", {Error("Unexpected trailing expression following value, metatag 'C'."), kFailed}},
        {"stray text between tags", "<A=1> x", "FAILED", {Error("Unexpected '120' outside of any tag."), kFailed}},
        {"append of literals and an earlier tag", "<B=\"-\"><A=#append(\"x\", <B;>, \"y\")>", "B=s\"-\",A=s\"x-y\"", {}},
        {"append finds tags of the current tree", "<R=<B=\"1\"><A=#append(<R:B;> \"2\")>>", "R{B=s\"1\",A=s\"12\"}", {}},
        {"append of a later tag", "<A=#append(<B;>)><B=\"-\">", "FAILED", {Error("Preprocessor argument tag 'B;' not found, metatag 'A'."), kFailed}},
        {"append of a non-string", "<B=1><A=#append(<B;>)>", "FAILED", {Error("Preprocessor directive #append only support string, metatag 'B'."), kFailed}},
        {"append without parentheses", "<A=#append \"x\">", "FAILED", {Error("Mangled preprocessor directive, metatag 'A'."), kFailed}},
        {"append with a bad item", "<A=#append(x)>", "FAILED", {Error("Unexpected character in preprocessor directive, metatag 'A'."), kFailed}},
        {"append with an open literal", "<A=#append(\"x)>", "FAILED", {Error("Mangled shortcut declaration, metatag 'A'."), kFailed}},
        {"append with an unclosed tag path", "<A=#append(<B;)", "FAILED", {Error("Mangled tag declaration in preprocessor directive, metatag 'A'."), kFailed}},
        {"append followed by more", "<A=#append(\"x\") 5>", "FAILED", {Error("Unexpected trailing expression following string object, metatag 'A'."), kFailed}},
        {"include without parentheses", "<A=#include \"x\">", "FAILED", {"[!] Mangled #include directive in file 't.nml', line 2.\n", kFailed}},
        {"include of a non-string", "<A=#include(x)>", "FAILED", {Error("Unexpected character in #include directive."), kFailed}},
        {"uuencode block", "<A==6:3\n#86)C\n>", "A=x616263", {}},
        {"yEnc block", "<A==3:3@\n\x8b\x8c\x8d>", "A=x616263", {}},
        {"uuencode block decoding short is zero-filled", "<A==12:9\n#86)C\n\n\n\n\n\n\n>", "A=x616263000000000000", {}},
        {"yEnc block decoding short is zero-filled", "<A==4:4@\n=}=}>", "A=x13130000", {}},
        {"binary block with CR LF", "<A==3:3@\r\n\x8b\x8c\x8d>", "FAILED", {Error("Expected EOL following binary size in binary tag 'A' declaration."), kFailed}},
        {"binary without sizes", "<A==x>", "FAILED", {Error("Expected encoded size in binary tag 'A' declaration."), kFailed}},
        {"binary without delimiter", "<A==3 3>", "FAILED", {Error("Expected size delimiter in binary tag 'A' declaration."), kFailed}},
        {"binary without raw size", "<A==3:@\n>", "FAILED", {Error("Expected binary size in binary tag 'A' declaration."), kFailed}},
        {"binary block longer than the text", "<A==30:3@\n\x8b\x8c\x8d>", "FAILED", {Error("Expected closing tag in tag 'A'.", 3), kFailed}},
        {"binary block not followed by >", "<A==2:2@\n\x8b\x8c\x8d>", "FAILED", {Error("Expected closing tag in tag 'A'.", 3), kFailed}},
        {"yEnc raw size above the encoded size", "<A==3:4@\n\x8b\x8c\x8d>", "FAILED", {Error("Invalid binary size in binary tag 'A' declaration."), kFailed}},
        {"uuencode raw size above three quarters", "<A==6:6\n#86)C\n>", "FAILED", {Error("Invalid binary size in binary tag 'A' declaration."), kFailed}},
        {"binary size beyond int", "<A==99999999999:1@\n>", "FAILED", {Error("Invalid binary size in binary tag 'A' declaration."), kFailed}},
        {"decoding that runs out warns and keeps what it got", "<A==2:2@\n\x8b=>", "A=x6100", {"[*] input buffer underflow.\n"}},
        // Errors give the line of the text they are about: a string's faults the line of its
        // opening quote (a quote left out runs the string on to the next one, lines below).
        {"error on a later line", "<A=\n\t<B=1>\r\n\t<C=5 >\n>", "FAILED", {Error("Unexpected trailing expression following value, metatag 'C'.", 4), kFailed}},
        {"string running on to a later quote", "<A=\n\t<B=\"x>\n\t<C=\"y\">\n>", "FAILED", {Error("Unexpected trailing expression following string object, metatag 'B'.", 3), kFailed}},
        {"string never closed on a later line", "<A=1>\n\n<B=\"x\n>", "FAILED", {Error("Mangled string declaration, metatag 'B'.", 4), kFailed}},
        {"text ending inside a tag", "<A=1>\n<B=\n<C=1>\n", "FAILED", {Error("Mangled definition, metatag 'B'.", 3), kFailed}},
        {"binary fault after a binary block", "<A==3:3@\n\x8b\x8c\x8d>\n<B==x>", "FAILED", {Error("Expected encoded size in binary tag 'B' declaration.", 4), kFailed}},
    };
    // Every case uses the same name, t.nml, so each case overwrites the memory file left by the
    // one before.
    for (const Snippet& c : cases) {
        Lines log;
        EXPECT_EQ(LoadText("t.nml", kHeader + c.body, &log), c.tree) << c.name;
        EXPECT_EQ(log, c.log) << c.name;
    }
}

// These bodies are given without kHeader, so their first tag is the header under test. An old
// version loads silently, and a newer one warns but still loads; a float version prints with three
// decimals, for example 2.000. A version that is missing or a string also warns and loads. A
// different first tag name, no header at all, or a header that fails to parse makes the load fail.
TEST(NMLParser, HeaderVariants)
{
    const Snippet cases[] = {
        {"integer version", "<NML=1>\n<A=1>", "A=i1", {}},
        {"old float version", "<NML=0.5>", "", {}},
        {"newer float version", "<NML=2.0>\n<A=1>", "A=i1", {"[*] Newer version NML header found (2.000>1).\n"}},
        {"newer integer version", "<NML=3>", "", {"[*] Newer version NML header found (3>1).\n"}},
        {"no version", "<NML>", "", {"[*] Unknown NML header version identification method.\n"}},
        {"string version", "/* c */ <NML=\"1\">", "", {"[*] Unknown NML header version identification method.\n"}},
        {"other variant", "<Data=1.0>\n<A=1>", "FAILED", {"[!] Unknown metafile variant.\n", kFailed}},
        {"no header", "A=1", "FAILED", {"[!] Invalid metafile.\n", kFailed}},
        {"empty text", "  \n", "FAILED", {"[!] Invalid metafile.\n", kFailed}},
        {"broken header", "<NML=1 >", "FAILED", {Error("Unexpected trailing expression following value, metatag 'NML'.", 1), "[!] Invalid metafile.\n", kFailed}},
    };
    for (const Snippet& c : cases) {
        Lines log;
        EXPECT_EQ(LoadText("t.nml", c.body, &log), c.tree) << c.name;
        EXPECT_EQ(log, c.log) << c.name;
    }
}

// A failing Parse keeps the roots it finished before the error, plus the failing tag itself, here
// C, with no value.
TEST(NMLParser, FailedParseKeepsTheRootsParsedSoFar)
{
    nLogCapture log;
    nMetaFile document;
    std::string text = std::string(kHeader) + "<A=1><B=2><C=x>";
    // Parse takes a pointer and an explicit 32-bit length, not a terminated string, so the size is
    // cast from size_t.
    EXPECT_FALSE(document.Parse(text.data(), static_cast<int32_t>(text.size())));
    EXPECT_EQ(nMLDump(document), "A=i1,B=i2,C");
    // A new parse starts from an empty document.
    std::string other = std::string(kHeader) + "<D=4>";
    // Reparsing the same document drops the partial A, B and C tree from the failed parse above.
    EXPECT_TRUE(document.Parse(other.data(), static_cast<int32_t>(other.size())));
    EXPECT_EQ(nMLDump(document), "D=i4");
}

// A parse replaces whatever tree the document held, reusing its tags' memory as it goes: the new
// tree is the same as in a fresh document, and tags the old tree does not own stay untouched.
TEST(NMLParser, ParseReplacesAnyOldTree)
{
    nLogCapture log;
    const std::string text = std::string(kHeader) +
                             "<A=<B=1.5><S=\"a string longer than sixteen characters\"><Bin==2:1@\n+\n>>\n<C=<D=<E=-3>>>";
    // The reference dump comes from a document that held no earlier tree, so each case below must
    // match a plain fresh parse.
    nMetaFile fresh;
    ASSERT_TRUE(fresh.Parse(text.data(), static_cast<int32_t>(text.size())));
    const std::string expected = nMLDump(fresh);

    // Deeper than any parsed file and with a sibling at every level, so the walk of the old tree
    // cannot keep a place for each level.
    auto deep = [](nMetaFile& d) {
        // The value AddChild returns becomes the parent of the next level, giving a chain 300
        // levels deep with a Leaf sibling at each level.
        nMetaTag* tag = d.AddRoot(new nMetaTag("Deep"));
        for (int i = 0; i < 300; ++i) {
            tag->AddChild(new nMetaTag("Leaf", "another string longer than sixteen"));
            tag = tag->AddChild(new nMetaTag("Level"), true);
        }
    };
    // Builds a case that first parses body into the document and checks that it succeeds or fails
    // as ok says, so the "failed" case leaves a partial tree behind.
    auto parsed = [](const std::string& body, bool ok) {
        // body and ok are captured by value because the returned function is called after parsed
        // has returned.
        return [body, ok](nMetaFile& d) {
            std::string old = kHeader + body;
            EXPECT_EQ(d.Parse(old.data(), static_cast<int32_t>(old.size())), ok) << body;
        };
    };
    const struct
    {
        const char* name;
        std::function<void(nMetaFile&)> build;
    } cases[] = {
        {"empty", [](nMetaFile&) {}},
        {"smaller", parsed("<X=1>", true)},
        {"larger", parsed("<X=<Y=<Z=\"a string longer than sixteen characters\">>><W==4:3@\n+++\n><V=2>\n<U=<T=1>>", true)},
        {"same", parsed(text.substr(strlen(kHeader)), true)},
        {"deep", deep},
        {"failed", parsed("<X=1><Y=<Z=2>", false)},
    };
    for (const auto& c : cases) {
        // Each case gets its own document, so only that case's old tree is present when the shared
        // text is parsed.
        nMetaFile document;
        c.build(document);
        ASSERT_TRUE(document.Parse(text.data(), static_cast<int32_t>(text.size()))) << c.name;
        EXPECT_EQ(nMLDump(document), expected) << c.name;
    }

    // Tags of a no-delete list, and a tag taken out of the tree, belong to the caller.
    nMetaFile document;
    // The unlinked tag is no longer among the roots; the following Parse must leave it intact, and
    // the test deletes it itself at the end.
    nMetaTag* kept = document.AddRoot(new nMetaTag("Kept"));
    ASSERT_TRUE(document.UnlinkRoot(kept));
    nMetaTag* owner = document.AddRoot(new nMetaTag("Owner"));
    // With no-delete set on Owner's child list, Borrowed must still hold its name and the value 5
    // after Parse has replaced Owner.
    owner->GetChildren().SetNoDelete(true);
    nMetaTag* borrowed = owner->AddChild(new nMetaTag("Borrowed", 5));
    document.AddRoot(new nMetaTag("After", "a string longer than sixteen characters"));
    ASSERT_TRUE(document.Parse(text.data(), static_cast<int32_t>(text.size())));
    EXPECT_EQ(nMLDump(document), expected);
    EXPECT_EQ(kept->GetName(), "Kept");
    EXPECT_EQ(borrowed->GetName(), "Borrowed");
    int32_t value = 0;
    EXPECT_TRUE(borrowed->GetValue().GetInt(&value));
    EXPECT_EQ(value, 5);
    // These two tags were never owned by the document at the time of the parse, so the test frees
    // them.
    delete kept;
    delete borrowed;
}

// Number values read as the string readers read the same token: integers wrap as nStringToInt
// does, floats round as nStringToFloat does, whatever the count of digits and the point's place.
TEST(NMLParser, NumbersReadAsTheStringReadersReadThem)
{
    nLogCapture log;
    // A fixed seed makes the 4000 tokens the same on every run.
    std::mt19937 rng(7);
    for (int i = 0; i < 4000; ++i) {
        std::string token = rng() % 2 ? "-" : "";
        // Up to 24 digits, well past the range of int32_t, so integer wrapping gets exercised.
        int digits = 1 + static_cast<int>(rng() % 24);
        // For example, with 3 digits a point of 1 gives "d.dd", 3 gives "ddd.", and -1 gives "ddd"
        // with no point.
        int point = static_cast<int>(rng() % (digits + 2)) - 1;  // -1: none; digits: after the last
        // One token in four gets zeros in its first half, so that leading zeros such as "000123"
        // occur.
        bool zeros = rng() % 4 == 0;
        for (int d = 0; d < digits; ++d) {
            if (d == point)
                token += '.';
            token += static_cast<char>('0' + (zeros && d < digits / 2 ? 0 : rng() % 10));
        }
        if (point == digits)
            token += '.';
        // Numbers are read several characters at a time where the text goes on after them.
        std::string text = std::string(kHeader) + "<N=" + token + ">" + (i % 2 ? "" : "\n<After=\"0123456789abcdef\">");
        nMetaFile document;
        ASSERT_TRUE(document.Parse(text.data(), static_cast<int32_t>(text.size()))) << token;
        // The path "N;" names the root tag N.
        const nVariant& value = document.FindPath("N;")->GetValue();
        if (point >= 0) {
            float read = 0.0f;
            ASSERT_TRUE(value.GetFloat(&read)) << token;
            float expected = nStringToFloat(token.data(), token.data() + token.size(), true);
            // The floats are compared bit by bit, so -0.0 and 0.0 count as different, which
            // EXPECT_EQ on floats would not catch.
            EXPECT_EQ(memcmp(&read, &expected, sizeof(float)), 0) << token;
        } else {
            int32_t read = 0;
            ASSERT_TRUE(value.GetInt(&read)) << token;
            // A token without a point must load as an integer, equal to what nStringToInt returns
            // for the same text.
            EXPECT_EQ(read, nStringToInt(token.c_str())) << token;
        }
    }
}

// A null name logs "No filename specified". A missing file logs "Could not access" once per
// attempt, so Load and CreateFromFile together give two identical lines.
TEST(NMLParser, LoadReportsMissingFiles)
{
    nLogCapture log;
    nMetaFile document;
    EXPECT_FALSE(document.Load(nullptr));
    EXPECT_FALSE(document.Load("no/such/file.nml"));
    EXPECT_EQ(nMetaFile::CreateFromFile("no/such/file.nml"), nullptr);
    EXPECT_EQ(log.Lines(), (Lines{"[!] No filename specified.\n", "[*] Could not access file 'no/such/file.nml'.\n",
                                  "[*] Could not access file 'no/such/file.nml'.\n"}));

    ASSERT_TRUE(nMLPutMemoryFile("created.nml", std::string(kHeader) + "<A=7>"));
    // CreateFromFile returns a document the caller owns, deleted below, or nullptr when the load
    // fails.
    nMetaFile* created = nMetaFile::CreateFromFile("created.nml");
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(nMLDump(*created), "A=i7");
    EXPECT_EQ(created->GetFileName(), "created.nml");
    delete created;
}

// The included file's roots take the place of the #include among Root's children, between X and Y.
TEST(NMLParser, IncludeMovesTheRootsOfAnotherFile)
{
    ASSERT_TRUE(nMLPutMemoryFile("inc/b.nml", std::string(kHeader) + "<B1=1>\n<B2=<C=\"c\">>"));
    Lines log;
    EXPECT_EQ(LoadText("inc/a.nml", std::string(kHeader) + "<Root= <X=0> #include(\"inc/b.nml\") <Y=2> >", &log),
              "Root{X=i0,B1=i1,B2{C=s\"c\"},Y=i2}");
    EXPECT_EQ(log, Lines{});
    // Several arguments: the last one is the path; the included file's own header applies.
    ASSERT_TRUE(nMLPutMemoryFile("inc/c.nml", "<NML=2.0><C=3>"));
    // With two arguments the last one is the path; "x" is never opened and causes no log line.
    EXPECT_EQ(LoadText("inc/a.nml", std::string(kHeader) + "<Root=#include(\"x\", \"inc/c.nml\")>", &log), "Root{C=i3}");
    EXPECT_EQ(log, Lines{"[*] Newer version NML header found (2.000>1).\n"});
}

// Each parsed tag knows the file and the line it was read at, an included file's tags theirs;
// a copy and a tag made by code know none, a text parsed without a file name only its lines.
TEST(NMLParser, TagsKnowTheirFileAndLine)
{
    ASSERT_TRUE(nMLPutMemoryFile("place/inc.nml", std::string(kHeader) + "// two roots\n<I=1> <J=\n<K=2>>"));
    ASSERT_TRUE(nMLPutMemoryFile("place/a.nml", std::string(kHeader) + "<A=\r\n\t<B=1>\r\n\t#include(\"place/inc.nml\")\n\n\t<C=\"multi\nline\"> <D>\n>"));
    nMetaFile document;
    ASSERT_TRUE(document.Load("place/a.nml"));
    auto place = [](const nMetaTag* tag) {
        const char* file = 0;
        int32_t line = -1;
        bool known = tag->GetPlace(&file, &line);
        return std::string(known ? "" : "unknown ") + file + ":" + std::to_string(line);
    };
    nMetaTag* a = document.FindPath("A;");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(place(a), "place/a.nml:2");
    std::vector<std::string> children;
    nMetaTagIterator it;
    // NextChild keeps its position in it and returns null after the last child.
    while (nMetaTag* child = a->NextChild(it))
        children.push_back(std::string(child->GetName().GetCStr()) + " " + place(child));
    EXPECT_EQ(children, (std::vector<std::string>{"B place/a.nml:3", "I place/inc.nml:3", "J place/inc.nml:3",
                                                  "C place/a.nml:6", "D place/a.nml:7"}));
    nMetaTag* k = a->FindPath("J:K;");
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(place(k), "place/inc.nml:4");

    // A copy made by Clone(true) reports no place, even though it is copied from a parsed tag.
    nMetaTag* copy = a->Clone(true);
    EXPECT_EQ(place(copy), "unknown :0");
    delete copy;
    nMetaTag made("Made");
    EXPECT_EQ(place(&made), "unknown :0");

    nMetaFile text;
    const std::string body = std::string(kHeader) + "\n<T=1>";
    ASSERT_TRUE(text.Parse(body.c_str(), (int32_t)body.size()));
    EXPECT_EQ(place(text.FindPath("T;")), ":3");
}

TEST(NMLParser, FailedIncludeIsReportedAndSkipped)
{
    Lines log;
    // A missing include logs the access failure and then the include failure naming both files.
    // The load still succeeds and keeps B.
    EXPECT_EQ(LoadText("t.nml", std::string(kHeader) + "<A=#include(\"missing.nml\") <B=1>>", &log), "A{B=i1}");
    EXPECT_EQ(log, (Lines{"[*] Could not access file 'missing.nml'.\n",
                          "[!] Failed to include external NML file 'missing.nml' from file 't.nml'.\n"}));

    // A line end in a logged path does not split the line.
    EXPECT_EQ(LoadText("t.nml", std::string(kHeader) + "<A=#include(\"x\n[|] y\")>", &log), "A");
    EXPECT_EQ(log, (Lines{"[*] Could not access file 'x [|] y'.\n",
                          "[!] Failed to include external NML file 'x [|] y' from file 't.nml'.\n"}));

    ASSERT_TRUE(nMLPutMemoryFile("bad.nml", std::string(kHeader) + "<Z=\"x>"));
    // The included file's parse error is logged with its own name and line, then its failed-load
    // line, then the include failure. The outer load still succeeds, with A left empty.
    EXPECT_EQ(LoadText("t.nml", std::string(kHeader) + "<A=#include(\"bad.nml\")>", &log), "A");
    EXPECT_EQ(log, (Lines{"[!] In file 'bad.nml', line 2: Mangled string declaration, metatag 'Z'.\n",
                          "[*] Failed to load metafile 'bad.nml'.\n",
                          "[!] Failed to include external NML file 'bad.nml' from file 't.nml'.\n"}));
}

TEST(NMLParser, IncludeCyclesAreReportedOnceAndSkipped)
{
    Lines log;
    ASSERT_TRUE(nMLPutMemoryFile("self.nml", std::string(kHeader) + "<A=#include(\"self.nml\") <B=1>>"));
    // The text passed in is the stored text itself, so LoadText rewrites self.nml unchanged. The
    // self-include is refused, and only B is added to A.
    EXPECT_EQ(LoadText("self.nml", nMLGetMemoryFile("self.nml"), &log), "A{B=i1}");
    EXPECT_EQ(log, Lines{"[!] Recursive #include of 'self.nml' from file 'self.nml' skipped.\n"});

    ASSERT_TRUE(nMLPutMemoryFile("cycle2.nml", std::string(kHeader) + "<Two=#include(\"cycle1.nml\")>"));
    // cycle1 includes cycle2, which tries cycle1 again; only that inner include is refused, and
    // the line names cycle2 as the includer.
    EXPECT_EQ(LoadText("cycle1.nml", std::string(kHeader) + "<One=#include(\"cycle2.nml\")>", &log), "One{Two}");
    EXPECT_EQ(log, Lines{"[!] Recursive #include of 'cycle1.nml' from file 'cycle2.nml' skipped.\n"});

    // Files are compared by the file their paths find: a file including itself in another
    // spelling (letter case, "./", a folder taken back) is refused at once, read once.
    nTempDir dir;
    // While into lives, relative paths are resolved inside the temporary directory.
    nTempDir::ChangeInto into(dir);
    // On disk the file is Data/Self.nml. It is loaded as "data/self.nml" and includes itself by a
    // third spelling; the test expects all of them to find the same file.
    ASSERT_TRUE(dir.Write("Data/Self.nml", std::string(kHeader) + "<A=#include(\"./data/x/../SELF.nml\") <B=1>>"));
    nLogCapture capture;
    nMetaFile document;
    ASSERT_TRUE(document.Load("data/self.nml"));
    EXPECT_EQ(nMLDump(document), "A{B=i1}");
    // The log quotes the include path as written and the including file by the name it was loaded
    // under.
    EXPECT_EQ(capture.Lines(), Lines{"[!] Recursive #include of './data/x/../SELF.nml' from file 'data/self.nml' skipped.\n"});
}

TEST(NMLParser, IncludeChainsAndCountsAreCapped)
{
    // A chain of distinct files deeper than the limit: the innermost include is skipped.
    const int files = kMLMaxIncludeDepth + 3;
    for (int i = 1; i < files; ++i) {
        std::string text = std::string(kHeader) + "<L" + std::to_string(i) + "=#include(\"chain" +
                           std::to_string(i + 1) + ".nml\")>";
        ASSERT_TRUE(nMLPutMemoryFile(("chain" + std::to_string(i) + ".nml").c_str(), text));
    }
    nLogCapture log;
    nMetaFile document;
    // A skipped include is not a failure: Load still returns true.
    EXPECT_TRUE(document.Load("chain1.nml"));
    std::string skipped = "chain" + std::to_string(kMLMaxIncludeDepth + 1) + ".nml";
    EXPECT_EQ(log.Lines(), Lines{"[!] #include of '" + skipped + "' from file 'chain" +
                                 std::to_string(kMLMaxIncludeDepth) + ".nml' nested deeper than " +
                                 std::to_string(kMLMaxIncludeDepth) + " files, skipped.\n"});
    // Clearing the capture leaves only the wide file's line for the check below.
    log.Clear();

    // One file included more often than the total allows: one line, the rest skipped quietly.
    ASSERT_TRUE(nMLPutMemoryFile("leaf.nml", std::string(kHeader) + "<L>"));
    std::string wide = std::string(kHeader) + "<W=";
    // The same leaf is included limit+10 times. It is never on the chain of files being read at
    // the time, so no cycle is reported; the count cap stops it.
    for (int i = 0; i < kMLMaxIncludes + 10; ++i)
        wide += "#include(\"leaf.nml\")";
    wide += ">";
    ASSERT_TRUE(nMLPutMemoryFile("wide.nml", wide));
    // The same document is loaded again; only W's children and the log are checked.
    EXPECT_TRUE(document.Load("wide.nml"));
    nMetaTag* w = document.FindPath("W;");
    ASSERT_NE(w, nullptr);
    // Each include that is read adds one L under W, so the child count equals the cap exactly.
    EXPECT_EQ(w->GetChildCount(), kMLMaxIncludes);
    EXPECT_EQ(log.Lines(), Lines{"[!] #include of 'leaf.nml' from file 'wide.nml' exceeds " +
                                 std::to_string(kMLMaxIncludes) + " included files; this and further includes skipped.\n"});
}

TEST(NMLParser, NestingDeeperThanTheLimitFails)
{
    // For example, nested(2) gives the header followed by "<T=<T=1>>".
    auto nested = [](int levels) {
        std::string text = kHeader;
        for (int i = 0; i < levels; ++i)
            text += "<T=";
        text += "1";
        for (int i = 0; i < levels; ++i)
            text += ">";
        return text;
    };
    Lines log;
    // Exactly the limit loads cleanly, and one level more fails. The expected message spells the
    // limit as 1000, so this check holds only while kMLMaxTagDepth is 1000.
    EXPECT_NE(LoadText("t.nml", nested(kMLMaxTagDepth), &log), "FAILED");
    EXPECT_EQ(log, Lines{});
    EXPECT_EQ(LoadText("t.nml", nested(kMLMaxTagDepth + 1), &log), "FAILED");
    EXPECT_EQ(log, (Lines{Error("Tags nested deeper than 1000 levels, metatag 'T'."), kFailed}));
    // Far deeper input fails the same way instead of exhausting the stack.
    EXPECT_EQ(LoadText("t.nml", nested(200000), &log), "FAILED");
    // Only the number of lines is checked: the depth error and kFailed.
    EXPECT_EQ(log.size(), 2u);
}

// ---------------------------------------------------------------------------------------------
// Scanners
// ---------------------------------------------------------------------------------------------

TEST(NMLScanners, PositionsInText)
{
    // The captureless lambdas below convert to this function pointer type. Each one returns the
    // offset where its scanner stops, or -1 for a null result.
    struct Case
    {
        const char* name;
        std::string text;
        int (*scan)(const char* p, const char* end);
        int expected;  // offset from the start
    };
    const Case cases[] = {
        {"quoted end", "ab\"c", [](const char* p, const char* e) { return int(ScanQuotedEnd(p, e) - p); }, 2},
        {"quoted end steps over escaped quotes", "a\\\"b\"", [](const char* p, const char* e) { return int(ScanQuotedEnd(p, e) - p); }, 4},
        {"quoted end with a final backslash", "ab\\", [](const char* p, const char* e) { return int(ScanQuotedEnd(p, e) - p); }, 3},
        {"identifier stops at '-'", "ab-c d", [](const char* p, const char* e) { return int(ScanIdentifierEnd(p, e, false) - p); }, 2},
        {"identifier with dashes", "ab-c d", [](const char* p, const char* e) { return int(ScanIdentifierEnd(p, e, true) - p); }, 4},
        {"identifier to the end", "abc", [](const char* p, const char* e) { return int(ScanIdentifierEnd(p, e, true) - p); }, 3},
        {"line end at CR", "ab\r\n", [](const char* p, const char* e) { return int(ScanLineEnd(p, e) - p); }, 2},
        {"block comment end", "/*a*/b", [](const char* p, const char* e) { return int(ScanBlockCommentEnd(p, e) - p); }, 5},
        {"block comment needs two characters after the start", "/*/", [](const char* p, const char* e) { return int(ScanBlockCommentEnd(p, e) - p); }, 3},
        {"block comment unclosed", "/* a", [](const char* p, const char* e) { return int(ScanBlockCommentEnd(p, e) - p); }, 4},
        {"skip blanks and comments", " \t// x\n/* y */\r\nz", [](const char* p, const char* e) { return int(ScanSkipBlanks(p, e) - p); }, 16},
        {"a lone slash is not blank", " /x", [](const char* p, const char* e) { return int(ScanSkipBlanks(p, e) - p); }, 1},
        {"next token", "abc  /**/ d", [](const char* p, const char* e) { return int(ScanNextToken(p, e, false) - p); }, 10},
        {"find char outside parentheses", "(a>(b>)) c>", [](const char* p, const char* e) { return int(ScanFindChar(p, e, '>') - p); }, 10},
        {"find char skips comments", "/* > */ >", [](const char* p, const char* e) { return int(ScanFindChar(p, e, '>') - p); }, 8},
        {"find char, unclosed parenthesis", "(a>", [](const char* p, const char* e) { return ScanFindChar(p, e, '>') ? 1 : -1; }, -1},
        {"find char, missing", "abc", [](const char* p, const char* e) { return ScanFindChar(p, e, '>') ? 1 : -1; }, -1},
    };
    for (const Case& c : cases) {
        // The text is copied into an exact-size buffer so that a read past the end is caught.
        std::vector<char> buffer(c.text.begin(), c.text.end());
        EXPECT_EQ(c.scan(buffer.data(), buffer.data() + buffer.size()), c.expected) << c.name;
    }
}

// The scanners read many characters at a time; on random text of every length, from every start,
// they stop where a reading one character at a time by the rules stops.
TEST(NMLScanners, AgreeWithACharacterByCharacterReading)
{
    // The reference reading stops at any delimiter in the list. strchr treats '\0' as found,
    // because it matches the terminator, so the extra test keeps NUL bytes inside identifiers.
    auto identifier_end = [](const char* p, const char* end, bool allow_dash) {
        for (; p < end; ++p) {
            if (strchr(" \t\r\n\"()*+,/:;<=>", *p) && *p != '\0')
                break;
            if (*p == '-' && !allow_dash)
                break;
        }
        return p;
    };
    // A line comment stops before its CR or LF, which the next pass then skips as blanks. An
    // unclosed block comment runs to the end, and a lone '/' stops the skip.
    auto skip_blanks = [](const char* p, const char* end) {
        while (p < end) {
            if (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') {
                ++p;
            } else if (end - p >= 2 && p[0] == '/' && p[1] == '/') {
                for (p += 2; p < end && *p != '\r' && *p != '\n'; ++p) {
                }
            } else if (end - p >= 2 && p[0] == '/' && p[1] == '*') {
                const char* q = p + 2;
                while (end - q >= 2 && !(q[0] == '*' && q[1] == '/'))
                    ++q;
                p = end - q >= 2 ? q + 2 : end;
            } else {
                break;
            }
        }
        return p;
    };
    // The space appears twice to make blanks more common. '\0' and bytes above 127 check that the
    // wide scanners treat them as the reference does.
    const char alphabet[] = {'a', 'Z', '0', '9', '_', '.', '-', ' ', ' ', '\t', '\r', '\n', '/', '*', '<', '>',
                             '=', '"', '(', ',', ';', ':', '@', '\0', '\x7f', '\x80', '\xff'};
    std::mt19937 rng(11);
    for (int i = 0; i < 3000; ++i) {
        // Runs of one kind of character make the long stretches the wide steps are for.
        std::vector<char> text;
        // Lengths run from 0 to 69, so the empty text is included.
        size_t length = rng() % 70;
        while (text.size() < length) {
            char c = alphabet[rng() % sizeof(alphabet)];
            // One run in four is 1 to 24 characters long; all other runs are a single character.
            for (size_t run = 1 + (rng() % 4 == 0 ? rng() % 24 : 0); run > 0 && text.size() < length; --run)
                text.push_back(c);
        }
        const char* begin = text.data();
        const char* end = begin + text.size();
        // Including p == end checks that each scanner returns end for an empty range.
        for (const char* p = begin; p <= end; ++p) {
            std::string shown(begin, end);
            EXPECT_EQ(ScanIdentifierEnd(p, end, false), identifier_end(p, end, false)) << shown << " at " << p - begin;
            EXPECT_EQ(ScanIdentifierEnd(p, end, true), identifier_end(p, end, true)) << shown << " at " << p - begin;
            EXPECT_EQ(ScanSkipBlanks(p, end), skip_blanks(p, end)) << shown << " at " << p - begin;
        }
    }
}

TEST(NMLScanners, FloatLiterals)
{
    const struct
    {
        const char* text;
        bool is_float;
    } cases[] = {{"1.5", true}, {"-.5", true}, {"2f", true}, {"1e5", false}, {"-3", false}, {"12-3.5", false}, {"5 .5", false}, {"", false}};
    for (const auto& c : cases)
        EXPECT_EQ(ScanIsFloatLiteral(c.text, c.text + strlen(c.text)), c.is_float) << c.text;
}

// yEnc decoded one character at a time: the decoding of sixteen characters at a time must give the
// same bytes, the same count and the same warning.
int PlainYDecode(const std::string& text, uint8_t* out, int out_size, Lines* warnings)
{
    size_t p = 0;
    int produced = 0;
    // Decoding stops when out_size bytes are written; text left unread then gives no warning.
    while (p < text.size() && produced < out_size) {
        uint8_t c = static_cast<uint8_t>(text[p++]);
        // The character after a line feed is read without testing it for another line feed, but an
        // '=' there still starts an escape below. So in "\n\n" the second line feed is decoded as
        // a data byte.
        if (c == '\n') {  // left out, and the character after it taken whatever it is
            if (p >= text.size()) {
                // A line feed or '=' as the text's last character writes nothing and logs exactly
                // this line.
                warnings->push_back("[*] input buffer underflow.\n");
                break;
            }
            c = static_cast<uint8_t>(text[p++]);
        }
        if (c == '=') {  // the character after it, 64 less
            if (p >= text.size()) {
                warnings->push_back("[*] input buffer underflow.\n");
                break;
            }
            c = static_cast<uint8_t>(text[p++] - 64);
        }
        // The subtraction wraps modulo 256; for example, a line feed byte (10) decodes to 224.
        out[produced++] = static_cast<uint8_t>(c - 42);
    }
    return produced;
}

TEST(NMLDecoding, YEncDecodesAsThePlainDecoding)
{
    // A writer's blocks of random bytes at several line lengths, and line feeds and escapes by
    // hand at every place of a block of sixteen: two together, an escape cut by the block's end,
    // one as the text's last character.
    std::vector<std::string> texts;
    std::mt19937 rng(11);
    for (int line : {1, 15, 16, 17, 64, 100000}) {
        for (int length : {1, 16, 33, 300, 5000}) {
            std::vector<uint8_t> raw(static_cast<size_t>(length));
            for (uint8_t& b : raw)
                b = static_cast<uint8_t>(rng());
            // The first call, with no buffer and size 0, returns the length that sizes the buffer
            // for the second call, which does the encoding.
            std::string encoded(static_cast<size_t>(YEncode(raw.data(), length, nullptr, 0, line)), '\0');
            YEncode(raw.data(), length, &encoded[0], static_cast<int>(encoded.size()), line);
            texts.push_back(encoded);
        }
    }
    const std::string escapes = "=@=J=M=}";  // the bytes that encode to escapes, one after another
    // Five copies of the four escapes give 40 characters, more than two blocks of sixteen.
    texts.push_back(escapes + escapes + escapes + escapes + escapes);
    for (const char* mark : {"\n", "=", "=}", "\n\n", "=\n", "==", "\n=", "=\n\n"}) {
        // Each mark is placed at every offset from 0 to 40 among 40 'q's. A second text is cut
        // right after the mark, so the mark ends the text.
        for (size_t at = 0; at <= 40; ++at) {
            std::string text(40, 'q');
            texts.push_back(text.insert(at, mark));
            texts.push_back(text.substr(0, at) + mark);
        }
    }
    for (const std::string& text : texts) {
        // The room values sit on both sides of 16 and 32, and also equal and exceed the text's
        // length, so output limits fall inside, at and past block boundaries.
        for (int room : {1, 15, 16, 17, 31, 32, 33, static_cast<int>(text.size()), static_cast<int>(text.size()) + 40}) {
            // Past the bytes decoded the output may hold anything up to room, and past room what
            // it held.
            std::vector<uint8_t> expected(static_cast<size_t>(room) + 16, 0xA5);
            std::vector<uint8_t> out(expected.size(), 0xA5);
            Lines warnings;
            const int plain = PlainYDecode(text, expected.data(), room, &warnings);
            nLogCapture log;
            // ASSERT stops at the first mismatch, since one wrong case would otherwise repeat
            // across many room values.
            ASSERT_EQ(YDecode(text.data(), static_cast<int>(text.size()), out.data(), room), plain) << text << " into " << room;
            ASSERT_TRUE(std::equal(out.begin(), out.begin() + plain, expected.begin())) << text << " into " << room;
            ASSERT_TRUE(std::equal(out.begin() + room, out.end(), expected.begin() + room)) << text << " into " << room;
            ASSERT_EQ(log.Lines(), warnings) << text << " into " << room;
        }
    }
}

TEST(NMLDecoding, TruncatedInputWarnsAndStops)
{
    struct Case
    {
        const char* name;
        bool yenc;
        std::string text;
        int produced;
        bool warns;
    };
    const Case cases[] = {
        {"uu group cut short", false, "#86)", 0, true},
        {"uu second group cut short", false, "&86)C86", 3, true},
        {"uu count character last", false, "#86)C\n#", 3, false},
        {"uu output full", false, "&86)C86)C\n", 4, false},
        {"yEnc escape at the end", true, "\x8b=", 1, true},
        {"yEnc line feed at the end", true, "\x8b\n", 1, true},
        {"yEnc escape after a line feed", true, "\x8b\n=}", 2, false},
    };
    for (const Case& c : cases) {
        nLogCapture log;
        // The text is copied into an exact-size buffer so that a read past the end is caught, as
        // in the scanner test.
        std::vector<char> text(c.text.begin(), c.text.end());
        uint8_t out[16];
        // Only the case expecting 4 gets a limit of 4. It stops because the output is full, with
        // no warning, while text is still left unread.
        int limit = c.produced == 4 ? 4 : 16;
        // out has 16 bytes, so no limit passed here exceeds its size.
        int n = c.yenc ? YDecode(text.data(), static_cast<int>(text.size()), out, limit)
                       : UUDecode(text.data(), static_cast<int>(text.size()), out, limit);
        EXPECT_EQ(n, c.produced) << c.name;
        // A case warns at most once, even when it is cut short in the middle of a group.
        EXPECT_EQ(log.Lines(), c.warns ? Lines{"[*] input buffer underflow.\n"} : Lines{}) << c.name;
    }
}
}  // namespace
