/*
 * Tests for the reader and writer helpers. They cover the root-name check and its log wording,
 * reading a tag's children into a record through a table of rows (name, reader, and an optional
 * default or writer), the typed reads, the record-value reads and their warnings, whole-name
 * matching, and row lookup by table and by index. The last group writes a record back through the
 * same table. Each test parses text with nMLParseRoot or loads a memory file, opens an nLogCapture
 * just before the calls under test, and compares the fields it filled and the exact log lines.
 */
#include "core/nMLReader.h"
#include "core/nMetaFile.h"
#include "core/nMetaTag.h"
#include "core/nString.h"
#include "core/nVector.h"
#include "tests/support/nLogCapture.h"
#include "tests/support/nMLTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// ---------------------------------------------------------------- the root check

struct RootCase
{
    const char* label;
    const char* body;  // NULL: no tag at all
    bool accepted;
    // The lines the check must log, empty when it accepts; an accepted root logs nothing.
    Lines log;
};

// A rejected root is named in parentheses after the kind word, and names compare whole and by
// case: "widget" and "WidgetX" both fail against "Widget". With no root the parentheses stay
// empty.
TEST(nMLReader, RootCheckAcceptsItsNamesAndLogsAnyOtherRootOnce)
{
    const RootCase cases[] = {
        {"missing root", 0, false, {"[!] Could not parse widget. Root tag id is incorrect ().\n"}},
        {"wrong root", "<Gadget= <A=1> >", false, {"[!] Could not parse widget. Root tag id is incorrect (Gadget).\n"}},
        {"case differs", "<widget=1>", false, {"[!] Could not parse widget. Root tag id is incorrect (widget).\n"}},
        {"longer name", "<WidgetX=1>", false, {"[!] Could not parse widget. Root tag id is incorrect (WidgetX).\n"}},
        {"first name", "<Widget= <A=1> >", true, {}},
        {"older name", "<OldWidget=1>", true, {}},
    };
    for (const RootCase& c : cases) {
        SCOPED_TRACE(c.label);
        nMetaFile document;
        // With no body the tag stays null, so the check sees no root at all rather than a parse
        // failure.
        nMetaTag* tag = c.body ? nMLParseRoot(document, c.body) : 0;
        if (c.body) {
            ASSERT_NE(tag, nullptr);
        }
        // The capture starts after parsing, so only what nMLCheckRoot logs is compared.
        nLogCapture cap;
        EXPECT_EQ(nMLCheckRoot(tag, {"Widget", "OldWidget"}, "widget"), c.accepted);
        EXPECT_EQ(cap.Lines(), c.log);
    }
}

TEST(nMLReader, RootCheckOfOneNameAndTheOlderWordings)
{
    nMetaFile document;
    nMetaTag* tag = nMLParseRoot(document, "<Motions=1>");
    ASSERT_NE(tag, nullptr);
    nLogCapture cap;
    // The one-name overload: an exact match logs nothing, while "Motion" and a null root each add
    // one line.
    EXPECT_TRUE(nMLCheckRoot(tag, "Motions", "motion"));
    EXPECT_FALSE(nMLCheckRoot(tag, "Motion", "motion"));
    EXPECT_FALSE(nMLCheckRoot(0, "Motions", "motion"));
    // nMLLogWrongRoot takes a wording of its own and appends the root's name (nothing for null)
    // and ")." to it, so the wording passes through as given, including its comma or its
    // lower-case start.
    nMLLogWrongRoot(tag, "Could not parse motion, root tag id is incorrect (");
    nMLLogWrongRoot(0, "could not parse managed camera. Root tag id is incorrect (");
    // The lines come in call order: the failed check against "Motion", the null root, then the two
    // direct logs.
    EXPECT_EQ(cap.Lines(), (Lines{"[!] Could not parse motion. Root tag id is incorrect (Motions).\n",
                                  "[!] Could not parse motion. Root tag id is incorrect ().\n",
                                  "[!] Could not parse motion, root tag id is incorrect (Motions).\n",
                                  "[!] could not parse managed camera. Root tag id is incorrect ().\n"}));
}

// ---------------------------------------------------------------- children by a table

struct Gadget
{
    int32_t count = 0;
    float weight = 0.0f;
    bool on = false;
    nString label;
    // w starts at 1 so the Colour check can see that a vector of three children leaves w alone.
    nVector colour = nVector(0, 0, 0, 1);
    nVector2 size;
    std::vector<int> order;  // the rows that ran, by the value they note
};

// Each row pairs a tag name with a reader; nMLField reads the tag into that member by the member's
// type. The "Legacy" row has no reader, so its tag counts as known, is skipped, and raises no
// warning.
const nMLTagRule<Gadget> kGadgetTags[] = {
    {"Count", nMLField<&Gadget::count>},
    {"Weight", nMLField<&Gadget::weight>},
    {"On", nMLField<&Gadget::on>},
    {"Label", nMLField<&Gadget::label>},
    {"Colour", nMLField<&Gadget::colour>},
    {"Size", nMLField<&Gadget::size>},
    {"Note", [](Gadget& g, nMetaFile* d, nMetaTag* t) {
         int32_t v = 0;
         ReadTagInt(t, v);
         // The sign shows whether the document reached the row: a null document would store -v
         // instead of v.
         g.order.push_back(d ? v : -v);
     }},
    {"Note", [](Gadget& g, nMetaFile*, nMetaTag*) { g.order.push_back(1000); }},  // never reached: the first row wins
    {"Legacy", 0},
};

// Mystery and Count2 are the only names without a row (Count2 is not taken for Count), and the
// returned 2 matches those two warnings. Legacy=7 is matched by its empty row and logs nothing.
TEST(nMLReader, ChildrenAreReadInOrderByTheirRowsAndUnknownOnesWarnByName)
{
    nMetaFile document;
    nMetaTag* root = nMLParseRoot(document,
                                  "<Gadget= <Count=3> <Note=1> <Weight=2.5> <Mystery=1> <On=True> <Label=\"lamp\">"
                                  " <Colour= <R=0.5> <G=0.25> <B=1> > <Size= <X=2> <Y=3.5> > <Legacy=7> <Note=2> <Count2=1> >");
    ASSERT_NE(root, nullptr);
    Gadget g;
    nLogCapture cap;
    EXPECT_EQ(nMLReadChildren(g, &document, root, kGadgetTags, "Gadget"), 2);
    EXPECT_EQ(cap.Lines(), (Lines{"[*] Unknown tag 'Mystery' in <Gadget>.\n", "[*] Unknown tag 'Count2' in <Gadget>.\n"}));
    EXPECT_EQ(g.count, 3);
    EXPECT_EQ(g.weight, 2.5f);
    EXPECT_TRUE(g.on);
    EXPECT_STREQ(g.label.GetCStr(), "lamp");
    EXPECT_EQ(g.colour.x, 0.5f);
    EXPECT_EQ(g.colour.y, 0.25f);
    EXPECT_EQ(g.colour.z, 1.0f);
    EXPECT_EQ(g.colour.w, 1.0f);  // three children: w stays
    EXPECT_EQ(g.size.x, 2.0f);
    EXPECT_EQ(g.size.y, 3.5f);
    EXPECT_EQ(g.order, (std::vector<int>{1, 2}));  // the document is handed to the rows
}

// Rows that can fail: a failing row ends the reading, so nothing after it is read or warned.
TEST(nMLReader, CheckedRowsStopTheReadingAtTheFirstFailure)
{
    // The record of a checked table: it keeps the value of each Step tag in the order read.
    struct Steps
    {
        std::vector<int> read;
    };
    // A checked row returns whether reading may go on. Step fails on a negative value after
    // storing it.
    static const nMLCheckedTagRule<Steps> kStepTags[] = {
        {"Step", [](Steps& s, nMetaFile*, nMetaTag* t) { int32_t v = 0; ReadTagInt(t, v); s.read.push_back(v); return v >= 0; }},
        {"Skip", 0},
    };
    struct Case
    {
        const char* text;
        bool result;
        std::vector<int> read;
        Lines log;
    };
    // In the second case Odd is warned before Step=-1 fails. The -1 is still stored, because the
    // row pushes before returning false, and Odd2 and Step=3 are never reached. A tag with no
    // children reads as true.
    const Case cases[] = {
        {"<Steps= <Step=1> <Skip=1> <Step=2> >", true, {1, 2}, {}},
        {"<Steps= <Step=1> <Odd=1> <Step=-1> <Odd2=1> <Step=3> >", false, {1, -1}, {"[*] Unknown tag 'Odd' in <Steps>.\n"}},
        {"<Steps= >", true, {}, {}},
    };
    for (const Case& c : cases) {
        nMetaFile document;
        nMetaTag* root = nMLParseRoot(document, c.text);
        ASSERT_NE(root, nullptr) << c.text;
        Steps steps;
        nLogCapture cap;
        EXPECT_EQ(nMLReadChildrenChecked(steps, &document, root, kStepTags, "Steps"), c.result) << c.text;
        EXPECT_EQ(steps.read, c.read) << c.text;
        EXPECT_EQ(cap.Lines(), c.log) << c.text;
    }
}

// A tag parsed from text has no file place, so the warning starts straight after "[*] ".
TEST(nMLReader, UnknownTagWarningText)
{
    nMetaFile document;
    nMetaTag* root = nMLParseRoot(document, "<Light= <Colr=1> >");
    ASSERT_NE(root, nullptr);
    nLogCapture cap;
    nMetaTagIterator it;
    // A fresh iterator makes NextChild give the first child, Colr.
    nMLWarnUnknownTag(root->NextChild(it), "Light");
    EXPECT_EQ(cap.Lines(), (Lines{"[*] Unknown tag 'Colr' in <Light>.\n"}));
}

// A tag read from a file says where it is: the file and the line, before the warning's text.
TEST(nMLReader, UnknownTagOfAFileNamesItsPlace)
{
    ASSERT_TRUE(nMLPutMemoryFile("lamp.nml", "<NML=1.0>\n<Light=\n\t<Range=4.0>\n\t<Colr=1>\n>"));
    nMetaFile document;
    ASSERT_TRUE(document.Load("lamp.nml"));
    nMetaTag* colour = document.FindPath("Light:Colr;");
    ASSERT_NE(colour, nullptr);
    nLogCapture cap;
    nMLWarnUnknownTag(colour, "Light");
    // The place goes between the "[*] " mark and the warning's own text.
    EXPECT_EQ(cap.Lines(), (Lines{"[*] In file 'lamp.nml', line 4: Unknown tag 'Colr' in <Light>.\n"}));
}

// ---------------------------------------------------------------- typed reads

TEST(nMLReader, TypedReadsTakeTheirValueTypesAndLeaveTheFieldAloneOtherwise)
{
    nMetaFile document;
    nMetaTag* root = nMLParseRoot(document,
                                  "<V= <I=7> <F=2.5> <B=True> <S=\"text\"> <E=\"\"> <N> <V3= <X=1> <Y=2> <Z=3> >"
                                  " <V4= <X=1> <Y=2> <Z=3> <W=4> > <V2= <X=1> <Y=2> > <VI= <X=1> <Y=2> <Z=3> > >");
    ASSERT_NE(root, nullptr);
    // Every lookup takes the root's first child of that name; N has no value and E an empty quoted
    // text.
    auto tag = [&](const char* name) { return FirstChildNamed(root, name); };

    struct IntCase
    {
        const char* tag;
        bool read;
        int32_t out;
    };
    // Only a whole number reads as an int; a decimal, a bool, a text, a tag with no value and a
    // node all return false and leave -1 in place.
    for (const IntCase& c : {IntCase{"I", true, 7}, IntCase{"F", false, -1}, IntCase{"B", false, -1},
                             IntCase{"S", false, -1}, IntCase{"N", false, -1}, IntCase{"V3", false, -1}}) {
        SCOPED_TRACE(c.tag);
        int32_t out = -1;
        EXPECT_EQ(ReadTagInt(tag(c.tag), out), c.read);
        EXPECT_EQ(out, c.out);
    }
    struct FloatCase
    {
        const char* tag;
        bool read;
        float out;
    };
    // A float read also takes a whole number, widening 7 to 7.0, but refuses True.
    for (const FloatCase& c : {FloatCase{"F", true, 2.5f}, FloatCase{"I", true, 7.0f}, FloatCase{"B", false, -1.0f},
                               FloatCase{"S", false, -1.0f}, FloatCase{"N", false, -1.0f}}) {
        SCOPED_TRACE(c.tag);
        float out = -1.0f;
        EXPECT_EQ(ReadTagFloat(tag(c.tag), out), c.read);
        EXPECT_EQ(out, c.out);
    }
    struct BoolCase
    {
        const char* tag;
        bool read;
        bool out;
    };
    // A bool read takes True and also the numbers 7 and 2.5 as true; text and a tag with no value
    // are refused.
    for (const BoolCase& c : {BoolCase{"B", true, true}, BoolCase{"I", true, true}, BoolCase{"F", true, true},
                              BoolCase{"S", false, false}, BoolCase{"N", false, false}}) {
        SCOPED_TRACE(c.tag);
        bool out = false;
        EXPECT_EQ(ReadTagBool(tag(c.tag), out), c.read);
        EXPECT_EQ(out, c.out);
    }
    struct StringCase
    {
        const char* tag;
        const char* out;
    };  // NULL: not read
    // The pointer form returns null when not read, and an empty quoted text reads as "" rather
    // than null.
    for (const StringCase& c : {StringCase{"S", "text"}, StringCase{"E", ""}, StringCase{"I", 0},
                                StringCase{"N", 0}, StringCase{"V3", 0}}) {
        SCOPED_TRACE(c.tag);
        const char* text = ReadTagString(tag(c.tag));
        if (c.out) {
            ASSERT_NE(text, nullptr);
            EXPECT_STREQ(text, c.out);
        } else {
            EXPECT_EQ(text, nullptr);
        }
        // The nString form returns whether it read, and "kept" survives each refusal untouched.
        nString kept("kept");
        EXPECT_EQ(ReadTagString(tag(c.tag), kept), c.out != 0);
        EXPECT_STREQ(kept.GetCStr(), c.out ? c.out : "kept");
    }
    struct VectorCase
    {
        const char* tag;
        bool read;
        nVector out;
    };
    const nVector start(-1, -1, -1, -1);
    // Three children set x, y and z and leave w at -1, and four set w too; whole-number children
    // read as floats (VI). Two children, a scalar and a bare tag all fail with every component
    // kept.
    for (const VectorCase& c : {VectorCase{"V3", true, nVector(1, 2, 3, -1)}, VectorCase{"V4", true, nVector(1, 2, 3, 4)},
                                VectorCase{"VI", true, nVector(1, 2, 3, -1)}, VectorCase{"V2", false, start},
                                VectorCase{"F", false, start}, VectorCase{"N", false, start}}) {
        SCOPED_TRACE(c.tag);
        nVector out = start;
        EXPECT_EQ(ReadTagVector(tag(c.tag), out), c.read);
        EXPECT_EQ(out.x, c.out.x);
        EXPECT_EQ(out.y, c.out.y);
        EXPECT_EQ(out.z, c.out.z);
        EXPECT_EQ(out.w, c.out.w);
    }
    // The two-component form refuses a scalar but reads V2, which the four-component read refused.
    nVector2 flat(-1, -1);
    EXPECT_FALSE(ReadTagVector(tag("F"), flat));
    EXPECT_EQ(flat.x, -1.0f);
    EXPECT_TRUE(ReadTagVector(tag("V2"), flat));
    EXPECT_EQ(flat.y, 2.0f);
}

// ---------------------------------------------------------------- a record's values

// Reads each case's child of root, named tag, into a field holding start: what the field holds
// after it, and the lines logged (none: the value was read).
template<class T>
struct ReadCase
{
    // The fields hold the child's name, the field's value expected afterwards, and the lines
    // expected in the log.
    const char* tag;
    T out;
    Lines log;
};

template<class T>
void ExpectReads(nMetaTag* root, T start, std::initializer_list<ReadCase<T>> cases)
{
    for (const ReadCase<T>& c : cases) {
        SCOPED_TRACE(c.tag);
        nLogCapture cap;
        T out = start;
        // Success must match an empty expected log, so every case with a line also asserts a false
        // return.
        EXPECT_EQ(nMLReadValue(FirstChildNamed(root, c.tag), out), c.log.empty());
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(cap.Lines(), c.log);
    }
}

// A record's value reads as its field's kind, a whole number where a decimal is (authors write
// <Radius=2>); a value of another kind leaves the field as it was with one line naming the
// file, the line, the key, the value as written, the kind read and what the field keeps.
TEST(nMLReader, RecordValuesTakeWholeNumbersForDecimalsAndSayAnyOtherKind)
{
    // The file's lines are numbered from the header: Radius and its row on 3, Pos and its row on
    // 4, then RadiusText on 5, MassTruth's row on 6, PosNumber's row on 7 and RadiusNode on 8, as
    // the at5 to at8 prefixes expect.
    ASSERT_TRUE(nMLPutMemoryFile("ball.nms", "<NML=1.0>\n<R=\n"
                                             "\t<Radius=2> <Mass=0.5> <Count=4> <On=True> <Lit=1> <Name=\"ball\">\n"
                                             "\t<Pos= <X=1> <Y=2.5> <Z=-3> > <Colour= <R=1> <G=0> <B=0> <A=0.5> > <Flat= <X=1> <Y=2> >\n"
                                             "\t<RadiusText=\"two\">\n"
                                             "\t<MassTruth=True> <CountDecimal=4.0> <NameNumber=5> <OnText=\"yes\"> <OnBare>\n"
                                             "\t<PosNumber=3> <PosText= <X=1> <Y=\"2\"> <Z=3> > <PosShort= <X=1> <Y=2> > <FlatShort= <X=1> >\n"
                                             "\t<RadiusNode= <X=1> >\n>\n"));
    nMetaFile document;
    ASSERT_TRUE(document.Load("ball.nms"));
    nMetaTag* root = document.FindPath("R;");
    ASSERT_NE(root, nullptr);
    auto tag = [&](const char* name) { return FirstChildNamed(root, name); };
    const std::string at5 = "[*] In file 'ball.nms', line 5: ", at6 = "[*] In file 'ball.nms', line 6: ";
    const std::string at7 = "[*] In file 'ball.nms', line 7: ", at8 = "[*] In file 'ball.nms', line 8: ";
    // From 1.5, Radius=2 reads as 2.0. A quoted text, True and a node each keep 1.5; the node's
    // line gives no value as written, since it has none.
    ExpectReads<float>(root, 1.5f,
                       {{"Radius", 2.0f, {}},
                        {"Mass", 0.5f, {}},
                        {"RadiusText", 1.5f, {at5 + "RadiusText \"two\" is not a number: 1.5 kept.\n"}},
                        {"MassTruth", 1.5f, {at6 + "MassTruth True is not a number: 1.5 kept.\n"}},
                        {"RadiusNode", 1.5f, {at8 + "RadiusNode is not a number: 1.5 kept.\n"}}});
    // From 100, 4.0 is refused as not whole even though its value is whole, while NameNumber=5
    // reads as an int.
    ExpectReads<int32_t>(root, 100,
                         {{"Count", 4, {}},
                          {"CountDecimal", 100, {at6 + "CountDecimal 4.0 is not a whole number: 100 kept.\n"}},
                          {"NameNumber", 5, {}}});
    // 1 reads as true. The kept false is spelled False, and a bare tag is said as "with no value".
    ExpectReads<bool>(root, false,
                      {{"On", true, {}},
                       {"Lit", true, {}},
                       {"OnText", false, {at6 + "OnText \"yes\" is not True, False or a number: False kept.\n"}},
                       {"OnBare", false, {at6 + "OnBare with no value is not True, False or a number: False kept.\n"}}});
    {
        nLogCapture cap;
        // Text reads only from a quoted value; the refused number keeps "ball", which the line
        // shows in quotes.
        nString name("crate");
        EXPECT_TRUE(nMLReadValue(tag("Name"), name));
        EXPECT_STREQ(name.GetCStr(), "ball");
        EXPECT_FALSE(nMLReadValue(tag("NameNumber"), name));
        EXPECT_STREQ(name.GetCStr(), "ball");
        EXPECT_EQ(cap.Lines(), Lines{at6 + "NameNumber 5 is not a quoted text: \"ball\" kept.\n"});
    }
    struct VectorCase
    {
        const char* tag;
        nVector out;  // from (9, 9, 9, 1)
        Lines log;
    };
    const nVector start(9, 9, 9, 1);
    // The kept components are shown with one decimal and w is never named; only PosNumber, a
    // scalar, shows a written value.
    const char* const notThree = "is not three numbers (X, Y, Z): 9.0, 9.0, 9.0 kept.\n";
    // Colour's fourth child sets w to 0.5, while Pos leaves w at 1. PosText fails as a whole for
    // its quoted Y, so even X keeps 9.
    for (const VectorCase& c : {VectorCase{"Pos", nVector(1, 2.5f, -3, 1), {}}, VectorCase{"Colour", nVector(1, 0, 0, 0.5f), {}},
                                VectorCase{"PosNumber", start, {at7 + "PosNumber 3 " + notThree}},
                                VectorCase{"PosText", start, {at7 + "PosText " + notThree}},
                                VectorCase{"PosShort", start, {at7 + "PosShort " + notThree}}}) {
        SCOPED_TRACE(c.tag);
        nLogCapture cap;
        nVector out = start;
        EXPECT_EQ(nMLReadValue(tag(c.tag), out), c.log.empty());
        EXPECT_EQ(out.x, c.out.x);
        EXPECT_EQ(out.y, c.out.y);
        EXPECT_EQ(out.z, c.out.z);
        EXPECT_EQ(out.w, c.out.w);
        EXPECT_EQ(cap.Lines(), c.log);
    }
    {
        nLogCapture cap;
        // FlatShort has one child and fails, keeping the 1.0 and 2.0 that Flat just wrote.
        nVector2 flat(9, 9);
        EXPECT_TRUE(nMLReadValue(tag("Flat"), flat));
        EXPECT_EQ(flat.x, 1.0f);
        EXPECT_EQ(flat.y, 2.0f);
        EXPECT_FALSE(nMLReadValue(tag("FlatShort"), flat));
        EXPECT_EQ(flat.x, 1.0f);
        EXPECT_EQ(cap.Lines(), Lines{at7 + "FlatShort is not two numbers (X, Y): 1.0, 2.0 kept.\n"});
    }
}

// A field row reads through the same test: a decimal field takes a whole number, and a value
// of another kind is said by the row's key.
TEST(nMLReader, FieldRowsReadAsTheirFieldsKindWithTheLineForAnyOther)
{
    nMetaFile document;
    nMetaTag* root = nMLParseRoot(document, "<Gadget= <Weight=3> <Count=\"many\"> <On=1> <Label=2> >");
    ASSERT_NE(root, nullptr);
    Gadget g;
    g.label.Set("lamp");
    nLogCapture cap;
    // Weight=3 reads as 3.0 and On=1 as true, Count keeps 0 and Label keeps "lamp". The result is
    // 0 since no tag is unknown, and the lines carry no place because the text came from no file.
    EXPECT_EQ(nMLReadChildren(g, &document, root, kGadgetTags, "Gadget"), 0);
    EXPECT_EQ(g.weight, 3.0f);
    EXPECT_EQ(g.count, 0);
    EXPECT_TRUE(g.on);
    EXPECT_STREQ(g.label.GetCStr(), "lamp");
    EXPECT_EQ(cap.Lines(), (Lines{"[*] Count \"many\" is not a whole number: 0 kept.\n", "[*] Label 2 is not a quoted text: \"lamp\" kept.\n"}));
}

// ---------------------------------------------------------------- names and appending

TEST(nMLReader, NameTestComparesWholeNames)
{
    // Names compare whole and by case; a null name matches only a tag that has no name.
    nMetaTag named("Scale");
    nMetaTag unnamed;
    EXPECT_TRUE(IsTagNamed(&named, "Scale"));
    EXPECT_FALSE(IsTagNamed(&named, "Scal"));
    EXPECT_FALSE(IsTagNamed(&named, "ScaleX"));
    EXPECT_FALSE(IsTagNamed(&named, "scale"));
    EXPECT_FALSE(IsTagNamed(&named, 0));
    EXPECT_TRUE(IsTagNamed(&unnamed, 0));
}

// The word-wise comparison against memcmp: every length around the word sizes, the texts equal or
// differing at each position in turn, from buffers placed at every offset of a word.
TEST(nMLReader, SameTextAgreesWithThePlainFormAtEveryLengthAndPosition)
{
    // Both buffers get the same letter pattern. x moves through every offset of a word, and y sits
    // at b + 8 - offset % 3 so the two alignments differ: offset 4 puts x at a + 4 and y at b + 7.
    // The largest end, b + 8 + 24, stays inside the 48 bytes.
    char a[48], b[48];
    for (size_t length = 0; length <= 24; ++length) {
        for (size_t offset = 0; offset < 8; ++offset) {
            for (size_t i = 0; i < sizeof(a); ++i) a[i] = b[i] = (char)('a' + (i * 7) % 26);
            const char* x = a + offset;
            char* y = b + 8 - offset % 3;
            std::memcpy(y, x, length);
            EXPECT_EQ(nMLSameText(x, y, length), nMLSameTextPlain(x, y, length)) << length << " " << offset;
            EXPECT_TRUE(nMLSameText(x, y, length)) << length << " " << offset;
            for (size_t at = 0; at < length; ++at) {
                const char kept = y[at];
                // Each position in turn flips the low bit or the top bit, so both agree on a
                // difference at every place and with either kind of bit.
                y[at] = (char)(kept ^ (at % 2 ? 0x01 : 0x80));
                EXPECT_EQ(nMLSameText(x, y, length), nMLSameTextPlain(x, y, length)) << length << " " << offset << " " << at;
                EXPECT_FALSE(nMLSameText(x, y, length)) << length << " " << offset << " " << at;
                // Restoring the byte keeps every later position compared against otherwise equal
                // texts.
                y[at] = kept;
            }
        }
    }
}

// A row counts its name once; the lookup by that count finds the same rows as the name test.
TEST(nMLReader, RowsFindTheTagsTheNameTestNames)
{
    struct Record
    {
    };
    static const nMLTagRule<Record> kRows[] = {
        {"Id", 0},
        {"UId", 0},
        {"Priority", 0},
        {"GColItem", 0},
        {"ScriptLogicFq", 0},
        {"InitialMatrix", 0},
        {"TriggerDetected", 0},
        {"ProxyRootParamTo", 0},
        {"ProxyRootParamTo2", 0},
        {"", 0},
    };
    // The length of each row is counted once from its name and must equal strlen, the empty name
    // giving 0.
    for (const nMLTagRule<Record>& row : kRows) EXPECT_EQ(row.length, std::strlen(row.tag)) << row.tag;
    // Near misses differ by the last letter, by case, or by one more character, and "" and "X"
    // have no row.
    const char* const names[] = {"Id", "Ie", "UId", "Priority", "Priorite", "GColItem", "ScriptLogicFq", "ScriptLogicFQ", "InitialMatrix",
                                 "TriggerDetected", "ProxyRootParamTo", "ProxyRootParamTo2", "ProxyRootParamTo3", "", "X"};
    for (const char* name : names) {
        nMetaTag tag(name);
        const nMLTagRule<Record>* expected = 0;
        // The expected row is the first whose name equals the tag's by nString comparison, or null
        // when none does.
        for (const nMLTagRule<Record>& row : kRows)
            if (!expected && tag.GetName() == row.tag) expected = &row;
        EXPECT_EQ(nMLFindRule(kRows, &tag), expected) << name;
    }
}

// The row index finds the row the table's own search finds, names of every length and of
// no length included, and the first of two rows of one name.
TEST(nMLReader, RowIndexFindsTheRowsOfTheTableSearch)
{
    struct Record
    {
    };
    // The table mixes short and long names, two rows named "Id", an empty name and a null name
    // (row 9), so the index is checked against each way a name can match or miss.
    static const nMLTagRule<Record> kRows[] = {
        {"Id", 0},
        {"UId", 0},
        {"Ie", 0},
        {"Priority", 0},
        {"Id", 0},  // a second row of one name: the first one is found
        {"ScriptLogicFq", 0},
        {"ProxyRootParamToTheFarSideOfTheScene", 0},  // longer than the index groups by length
        {"ProxyRootParamToTheFarSideOfTheScenery", 0},
        {"", 0},
        {0, 0},
        {"X", 0},
    };
    // The index is built once from the table and kept for every lookup below.
    static const nMLRuleIndex kIndex(kRows);
    const char* const names[] = {"Id", "Ie", "If", "UId", "Priority", "Priorite", "ScriptLogicFq", "ScriptLogicFQ",
                                 "ProxyRootParamToTheFarSideOfTheScene", "ProxyRootParamToTheFarSideOfTheScenery",
                                 "ProxyRootParamToTheFarSideOfTheScenes", "", "X", "Y"};
    for (const char* name : names) {
        nMetaTag tag(name);
        EXPECT_EQ(nMLFindRule(kIndex, &tag), nMLFindRule(kRows, &tag)) << name;
    }
    nMetaTag unnamed;  // no name at all: the NULL row, as the table search finds
    EXPECT_EQ(nMLFindRule(kIndex, &unnamed), nMLFindRule(kRows, &unnamed));
    // A tag with no name maps to row 9, the row whose name is null, not to the empty-named row 8.
    EXPECT_EQ(nMLFindRule(kIndex, &unnamed), &kRows[9]);
    nMetaTag id("Id");
    // Of the two "Id" rows, row 0 is found, not row 4.
    EXPECT_EQ(nMLFindRule(kIndex, &id), &kRows[0]);
}

// ---------------------------------------------------------------- writing by the same table

struct Lamp
{
    int32_t count = 0;
    float weight = 0.0f;
    bool on = false;
    bool lit = false;
    uint32_t flags = 0;
    nString label;
    nString shader;
    nVector colour = nVector(0, 0, 0, 1);
    nVector2 size;
    float always = 0.0f;
    int32_t spare = 0;
    float bounded = 0.0f;
    std::vector<std::string> notes;
};

// Reads a float and raises anything under 1.0 to 1.0: 0.25 becomes 1.0 and 4 stays 4. A tag that
// is not a number leaves bounded unchanged.
void ReadBounded(Lamp& l, nMetaFile*, nMetaTag* t)
{
    float v = 0.0f;
    if (ReadTagFloat(t, v)) l.bounded = v < 1.0f ? 1.0f : v;
}

// The third part of a row is its default: a row is written only when its field differs from that
// value. nMLAlways() writes a row every time with no default, and nMLAlways(3.0f) writes every
// time with default 3. Lit reads by presence, Dim and Bright each stand for one bit of flags,
// Bounded pairs its own reader with a field for writing, and Notes writes one value per entry.
const nMLTagRule<Lamp> kLampTags[] = {
    {"Label", nMLField<&Lamp::label>, nMLAlways()},
    {"Count", nMLField<&Lamp::count>, 4},
    {"Weight", nMLField<&Lamp::weight>, 0.5f},
    {"On", nMLField<&Lamp::on>, true},
    {"Lit", nMLPresence<&Lamp::lit>},
    {"Dim", nMLFlag<&Lamp::flags, 0x2u>},
    {"Bright", nMLFlag<&Lamp::flags, 0x8u>},
    {"Shader", nMLField<&Lamp::shader>, ""},
    {"Colour", nMLField<&Lamp::colour>, 1.0f},
    {"Size", nMLField<&Lamp::size>, 1.0f},
    {"Bounded", ReadBounded, nMLField<&Lamp::bounded>, 1.0f},
    {"Always", nMLField<&Lamp::always>, nMLAlways(3.0f)},
    {"Spare", nMLField<&Lamp::spare>},  // read only: no default
    {"Notes", [](Lamp& l, nMetaFile*, nMetaTag* t) { l.notes.push_back(ReadTagString(t)); },
     [](const Lamp& l, const nMLWrite& out) {
         for (const std::string& note : l.notes) out.Value(note.c_str());
     }},
    {"Legacy", 0},
};

// Writes with no document and dumps the result as Name{child,...}, each value with its type
// letter. The tag is freed here because nothing owns it, and a failed write gives "".
std::string Written(const Lamp& lamp)
{
    nMetaTag* tag = nMLWriteRecord(lamp, 0, "Lamp", kLampTags, "[!] no lamp\n");
    std::string dump = tag ? nMLDumpTag(tag) : "";
    delete tag;
    return dump;
}

// Defaults overwrite every field whose row has one: count, weight, on, lit, shader, colour (w
// included, from 5 to 1), size, always and bounded.
TEST(nMLWriter, DefaultsAreSetOnceFromTheTable)
{
    Lamp lamp;
    lamp.spare = 9;
    lamp.lit = true;
    lamp.colour = nVector(7, 7, 7, 5);
    lamp.flags = 0x2;
    nMLSetDefaults(lamp, kLampTags);
    EXPECT_EQ(lamp.count, 4);
    EXPECT_EQ(lamp.weight, 0.5f);
    EXPECT_TRUE(lamp.on);
    EXPECT_FALSE(lamp.lit);
    EXPECT_STREQ(lamp.shader.GetCStr(), "");
    EXPECT_EQ(lamp.colour.x, 1.0f);
    EXPECT_EQ(lamp.colour.z, 1.0f);
    EXPECT_EQ(lamp.colour.w, 1.0f);
    EXPECT_EQ(lamp.size.y, 1.0f);
    EXPECT_EQ(lamp.always, 3.0f);
    EXPECT_EQ(lamp.bounded, 1.0f);
    EXPECT_EQ(lamp.spare, 9);           // a row without a default leaves its field alone
    EXPECT_EQ(lamp.flags, 0x2u);        // flags are cleared by their reader
    EXPECT_TRUE(lamp.label.IsEmpty());  // always written, no default
    // At its defaults a record writes only its rows that are always written.
    EXPECT_EQ(Written(lamp), "Lamp{Label=s\"\",Dim,Always=f3}");
}

// Rows come out in table order. On=b0 appears because its default is true, and Colour writes X, Y
// and Z but not its w of 0.25. Bit 0x100 has no row, so it is neither written nor read back, and
// back.flags is 0xA.
TEST(nMLWriter, EveryFieldAwayFromItsDefaultIsWrittenInTableOrderAndReadsBack)
{
    Lamp lamp;
    nMLSetDefaults(lamp, kLampTags);
    lamp.label.Set("desk");
    lamp.count = 7;
    lamp.weight = 0.25f;
    lamp.on = false;
    lamp.lit = true;
    lamp.flags = 0x8 | 0x2 | 0x100;
    lamp.shader.Set("warm");
    lamp.colour = nVector(0.5f, 1.0f, 1.0f, 0.25f);
    lamp.size = nVector2(1.0f, 2.0f);
    lamp.always = 3.0f;
    lamp.bounded = 4.0f;
    lamp.spare = 3;
    lamp.notes = {"a", "b"};
    const std::string written = Written(lamp);
    EXPECT_EQ(written,
              "Lamp{Label=s\"desk\",Count=i7,Weight=f0.25,On=b0,Lit,Dim,Bright,Shader=s\"warm\","
              "Colour{X=f0.5,Y=f1,Z=f1},Size{X=f1,Y=f2},Bounded=f4,Always=f3,Notes=s\"a\",Notes=s\"b\"}");

    nMetaFile document;
    // This time the tag is written into the document and made its root, so the read below runs
    // with a document as a real load would.
    nMetaTag* tag = nMLWriteRecord(lamp, &document, "Lamp", kLampTags, 0);
    ASSERT_NE(tag, nullptr);
    document.AddRoot(tag);
    Lamp back;
    nMLSetDefaults(back, kLampTags);
    nLogCapture cap;
    // The read-back record gives the same dump as the written one, with no unknown tag and no line
    // logged.
    EXPECT_EQ(nMLReadChildren(back, &document, tag, kLampTags, "Lamp"), 0);
    EXPECT_TRUE(cap.Lines().empty());
    EXPECT_EQ(Written(back), written);
    EXPECT_EQ(back.flags, 0xAu);
    EXPECT_EQ(back.spare, 0);  // read only: not written
}

TEST(nMLWriter, WhatCountsAsTheDefault)
{
    struct Case
    {
        const char* label;
        std::function<void(Lamp&)> change;
        const char* written;  // the rows written beyond Label, Dim and Always
    };
    // The cases show that a vector's x, y and z each compare within 1e-6 while w is ignored, and
    // that NaN never equals its default. A vector2 and a float compare exactly, an unset nString
    // equals the empty default, and a bit without a row is not written.
    const float nan = std::nanf("");
    const Case cases[] = {
        {"a vector within 1e-6 of its default", [](Lamp& l) { l.colour = nVector(1.0000005f, 0.9999995f, 1.0f, 0.0f); }, ""},
        {"a vector 1e-5 from its default", [](Lamp& l) { l.colour.y = 1.00001f; }, "Colour{X=f1,Y=f1.00001001,Z=f1}"},
        {"a vector's w is not compared", [](Lamp& l) { l.colour.w = 7.0f; }, ""},
        {"a vector not a number", [nan](Lamp& l) { l.colour.z = nan; }, "Colour{X=f1,Y=f1,Z=fnan}"},
        {"a vector2 compares exactly", [](Lamp& l) { l.size.x = 1.0000001f; }, "Size{X=f1.00000012,Y=f1}"},
        {"a float compares exactly", [](Lamp& l) { l.bounded = 1.0000001f; }, "Bounded=f1.00000012"},
        {"an unset text stands for the empty default", [](Lamp& l) { l.shader = nString(); }, ""},
        {"a text other than the default", [](Lamp& l) { l.shader.Set(" "); }, "Shader=s\" \""},
        {"a bit the table does not name", [](Lamp& l) { l.flags |= 0x1; }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Lamp lamp;
        nMLSetDefaults(lamp, kLampTags);
        // Dim is set in each case so the expected dump always holds Label, Dim and Always.
        lamp.flags = 0x2;
        c.change(lamp);
        std::string expected = "Lamp{Label=s\"\",Dim,";
        // A case with rows of its own puts them, comma-joined, between Dim and Always.
        if (*c.written) expected += std::string(c.written) + ",";
        expected += "Always=f3}";
        // Rows are written in table order: those of the cases sit between Dim and Always.
        EXPECT_EQ(Written(lamp), expected);
    }
}

TEST(nMLWriter, RowsWithAReadOfTheirOwnAndCheckedRowsWriteAsTheirFields)
{
    nMetaFile document;
    nMetaTag* root = nMLParseRoot(document, "<Lamp= <Bounded=0.25> <Weight=6> >");
    ASSERT_NE(root, nullptr);
    Lamp lamp;
    nMLSetDefaults(lamp, kLampTags);
    // Bounded=0.25 passes through ReadBounded and becomes 1.0, equal to its default, so only
    // Label, Weight and Always are written. Weight=6 reads as 6.0.
    nMLReadChildren(lamp, &document, root, kLampTags, "Lamp");
    EXPECT_EQ(lamp.bounded, 1.0f);  // its own read: bounded below
    EXPECT_EQ(lamp.weight, 6.0f);
    EXPECT_EQ(Written(lamp), "Lamp{Label=s\"\",Weight=f6,Always=f3}");

    struct Knob
    {
        int32_t turns = 0;
        bool stuck = false;
    };
    // Stop has only a reader and always fails, so it ends any read that reaches it and writes
    // nothing.
    static const nMLCheckedTagRule<Knob> kKnobTags[] = {
        {"Turns", nMLField<&Knob::turns>, 1},
        {"Stuck", nMLPresence<&Knob::stuck>},
        {"Stop", [](Knob&, nMetaFile*, nMetaTag*) { return false; }},
    };
    Knob knob;
    nMLSetDefaults(knob, kKnobTags);
    EXPECT_EQ(knob.turns, 1);
    nMetaTag* knobTag = nMLParseRoot(document, "<Knob= <Turns=3> <Stuck> <Stop> <Turns=5> >");
    ASSERT_NE(knobTag, nullptr);
    // Stop fails before the second Turns, so turns keeps 3. The written dump shows Turns=i3 and
    // the set presence row Stuck, and nothing for Stop.
    EXPECT_FALSE(nMLReadChildrenChecked(knob, &document, knobTag, kKnobTags, "Knob"));
    nMetaTag* written = nMLWriteRecord(knob, &document, "Knob", kKnobTags, 0);
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(nMLDumpTag(written), "Knob{Turns=i3,Stuck}");
    delete written;
}

TEST(nMLReader, AppendTagKeepsOrFreesTheChild)
{
    nMetaTag parent("P");
    EXPECT_TRUE(AppendTag(&parent, new nMetaTag("A", int32_t(1))));
    EXPECT_FALSE(AppendTag(&parent, 0));  // out of memory: nothing to add
    nMetaTag valued("V", int32_t(3));
    nLogCapture cap;  // the refusal logs; the refused child is freed (the sanitizer build checks)
    // A tag holding an int value takes no children: the call returns false and the child count
    // stays 0.
    EXPECT_FALSE(AppendTag(&valued, new nMetaTag("B")));
    EXPECT_EQ(parent.GetChildCount(), 1);
    EXPECT_EQ(valued.GetChildCount(), 0);
    // The lookup gives the same child each time it is asked, and null for a name no child has.
    EXPECT_EQ(FirstChildNamed(&parent, "A"), FirstChildNamed(&parent, "A"));
    EXPECT_NE(FirstChildNamed(&parent, "A"), nullptr);
    EXPECT_EQ(FirstChildNamed(&parent, "B"), nullptr);
}

}
