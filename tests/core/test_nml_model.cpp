/*
 * Unit tests for a tagged value model and the document tree built on it. nVariant holds one
 * optional name and one typed payload: none, integer, real, bool, string, binary or a list of
 * owned nVariant elements. nMetaTag pairs a name with such a value and owns an ordered list of
 * child tags, and nMetaFile owns the root tags and resolves paths of ':'-separated names ended by
 * ';'. nScriptValue wraps either a plain variant, a native pointer with a type number, or a script
 * object it may own. The helpers below flatten lists and child or root walks into vectors, so each
 * expectation compares a whole sequence. Tests that check diagnostics compare the exact lines
 * caught by nLogCapture.
 */
#include "core/nMetaFile.h"
#include "core/nMetaTag.h"
#include "core/nScriptObject.h"
#include "core/nScriptValue.h"
#include "core/nVariant.h"
#include "tests/support/nLogCapture.h"
#include "tests/support/nSmallStack.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// Collects a list variant's element pointers in list order; a variant without a list gives an
// empty vector. The pointers still belong to the variant and become invalid once it takes another
// payload.
std::vector<nVariant*> ListElements(const nVariant& v)
{
    std::vector<nVariant*> out;
    const nList<nVariant*>* list = v.GetList();
    if (!list)
        return out;
    // Iterate advances this cursor and returns null past the last element, which ends the loop.
    nListIterator<nVariant*> it;
    while (nVariant* e = list->Iterate(it))
        out.push_back(e);
    return out;
}

// Names of a tag's direct children in walk order. An unset name has a null C string, which would
// be undefined for the std::string constructor, so it is written "<unset>" instead.
std::vector<std::string> ChildNames(nMetaTag* tag)
{
    std::vector<std::string> names;
    // A fresh iterator makes every call walk from the first child.
    nMetaTagIterator it;
    while (nMetaTag* child = tag->NextChild(it))
        names.push_back(child->GetName().GetCStr() ? child->GetName().GetCStr() : "<unset>");
    return names;
}

// Same as ChildNames, but over the document's root tags.
std::vector<std::string> RootNames(nMetaFile& doc)
{
    std::vector<std::string> names;
    nMetaTagIterator it;
    while (nMetaTag* root = doc.NextRoot(it))
        names.push_back(root->GetName().GetCStr() ? root->GetName().GetCStr() : "<unset>");
    return names;
}

// ---------------------------------------------------------------- nVariant

TEST(nVariant, ConstructorsGiveTypeNameAndValue)
{
    // A default variant has no type and an empty name.
    nVariant none;
    EXPECT_EQ(none.GetType(), TagType_None);
    EXPECT_TRUE(none.GetName().IsEmpty());

    // The float literal and the int32_t cast pick the real and integer constructors.
    nVariant f(2.5f), i(int32_t(-7));
    float fv = 0;
    int32_t iv = 0;
    EXPECT_EQ(f.GetType(), TagType_Real);
    EXPECT_TRUE(f.GetFloat(&fv));
    EXPECT_EQ(fv, 2.5f);
    EXPECT_EQ(i.GetType(), TagType_Integer);
    EXPECT_TRUE(i.GetInt(&iv));
    EXPECT_EQ(iv, -7);

    // The two-argument constructors take the name first; a string literal gives TagType_String and
    // true gives TagType_Bool.
    nVariant s("path", "data/x.nml"), n("count", int32_t(3)), r("scale", 0.5f), b("debug", true);
    const char* sv = 0;
    bool bv = false;
    EXPECT_EQ(s.GetType(), TagType_String);
    EXPECT_TRUE(s.GetString(&sv));
    EXPECT_STREQ(sv, "data/x.nml");
    EXPECT_TRUE(s.GetName() == "path");
    EXPECT_EQ(n.GetType(), TagType_Integer);
    EXPECT_TRUE(n.GetName() == "count");
    EXPECT_EQ(r.GetType(), TagType_Real);
    EXPECT_EQ(b.GetType(), TagType_Bool);
    EXPECT_TRUE(b.GetBool(&bv));
    EXPECT_TRUE(bv);
}

// GetBool turns numbers into "non-zero": 0.0 and 0 give false, 0.5 and 2 give true. Text, even
// "True", and the empty value refuse to convert.
TEST(nVariant, GetBoolConvertsNumbersButTypedGettersAreStrict)
{
    struct Case
    {
        const char* what;
        nVariant* value;
        bool converts;
        bool expected;
    };
    nVariant zeroF(0.0f), halfF(0.5f), zeroI(int32_t(0)), twoI(int32_t(2)), yes("", true), text("", "True"), none;
    const Case cases[] = {
        {"float 0", &zeroF, true, false},
        {"float 0.5", &halfF, true, true},
        {"int 0", &zeroI, true, false},
        {"int 2", &twoI, true, true},
        {"bool", &yes, true, true},
        {"text", &text, false, false},
        {"none", &none, false, false},
    };
    for (const Case& c : cases) {
        // Starting from the opposite of the expected value means an output the call never wrote
        // cannot pass.
        bool out = !c.expected;
        EXPECT_EQ(c.value->GetBool(&out), c.converts) << c.what;
        // When the conversion fails, the output's value is not specified, so it is left unchecked.
        if (c.converts) {
            EXPECT_EQ(out, c.expected) << c.what;
        }
    }

    // Sentinel values show that a failing typed getter leaves its output untouched.
    float f = 9;
    int32_t i = 9;
    const char* s = "keep";
    // Typed getters match the stored type exactly: integer 2 is not a float, a real is not an int,
    // and a bool is not an int.
    EXPECT_FALSE(twoI.GetFloat(&f));
    EXPECT_FALSE(halfF.GetInt(&i));
    EXPECT_FALSE(yes.GetInt(&i));
    EXPECT_FALSE(twoI.GetString(&s));
    EXPECT_EQ(f, 9.0f);
    EXPECT_EQ(i, 9);
    EXPECT_STREQ(s, "keep");
}

TEST(nVariant, StringWithUnsetTextReadsAsEmpty)
{
    // A string variant whose text is null must still hand back a non-null empty C string.
    nVariant v;
    v.SetString(nullptr);
    const char* s = nullptr;
    ASSERT_TRUE(v.GetString(&s));
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s, "");
}

TEST(nVariant, SettersReplaceEveryPayload)
{
    // Run under LeakSanitizer: each step must free the previous payload.
    nVariant v;
    v.SetString("text");
    v.SetBinary("abc", 3);
    // SetList hands back the list to fill. The element added here must be freed when SetInt
    // replaces the list.
    nList<nVariant*>* list = v.SetList();
    list->InsertAfter(new nVariant(int32_t(1)), nullptr);
    v.SetInt(4);
    int32_t i = 0;
    EXPECT_TRUE(v.GetInt(&i));
    EXPECT_EQ(i, 4);
    v.SetBinary("xy", 2);
    v.SetFloat(1.0f);
    v.SetBool(false);
    EXPECT_EQ(v.GetType(), TagType_Bool);
    v.Clear();
    EXPECT_EQ(v.GetType(), TagType_None);
}

// Binary data is copied on the way in. GetBinary returns a fresh new[] buffer that the caller must
// delete[], while GetBinaryData exposes the stored bytes.
TEST(nVariant, BinaryIsCopiedInAndOut)
{
    uint8_t bytes[4] = {0, 255, 10, 61};
    nVariant v;
    ASSERT_TRUE(v.SetBinary(bytes, 4));
    bytes[0] = 99;  // the value holds its own copy
    uint8_t* out = nullptr;
    int32_t length = 0;
    ASSERT_TRUE(v.GetBinary(&out, &length));
    ASSERT_EQ(length, 4);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[3], 61);
    EXPECT_NE(out, v.GetBinaryData());
    delete[] out;

    // Setting from its own buffer keeps the bytes.
    ASSERT_TRUE(v.SetBinary(v.GetBinaryData() + 1, 2));
    ASSERT_EQ(v.GetBinaryLength(), 2);
    EXPECT_EQ(v.GetBinaryData()[0], 255);

    // Null data with a non-zero length fails, and the value is left as TagType_None rather than
    // keeping its old bytes.
    EXPECT_FALSE(v.SetBinary(nullptr, 5));
    EXPECT_EQ(v.GetType(), TagType_None);
    EXPECT_FALSE(v.SetBinary(bytes, -1));
    EXPECT_EQ(v.GetType(), TagType_None);

    // Null data with length 0 is a valid empty binary; reading it back gives a null pointer and
    // length 0.
    ASSERT_TRUE(v.SetBinary(nullptr, 0));
    EXPECT_EQ(v.GetType(), TagType_Binary);
    ASSERT_TRUE(v.GetBinary(&out, &length));
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(length, 0);
}

TEST(nVariant, SetCopiesEveryTypeButNotTheName)
{
    // none is left out of the source loop and checked on its own at the end.
    nVariant text("a", "hello"), real("b", 1.5f), flag("c", true), number("d", int32_t(42)), none;
    nVariant binary;
    binary.SetBinary("\x01\x02\x03", 3);
    nVariant list;
    nList<nVariant*>* items = list.SetList();
    // Inserting after nullptr appends, so the list reads "first", then "second".
    items->InsertAfter(new nVariant("first", int32_t(1)), nullptr);
    items->InsertAfter(new nVariant("second", "two"), nullptr);

    nVariant* sources[] = {&text, &real, &flag, &number, &binary, &list};
    for (nVariant* src : sources) {
        // The destination starts as an integer named "keep"; after Set it takes the source's type
        // but keeps its own name.
        nVariant dst("keep", int32_t(0));
        dst.Set(*src);
        EXPECT_EQ(dst.GetType(), src->GetType());
        EXPECT_TRUE(dst.GetName() == "keep");
    }

    nVariant dst;
    dst.Set(binary);
    ASSERT_EQ(dst.GetBinaryLength(), 3);
    // The copied binary owns a separate buffer holding the same three bytes.
    EXPECT_NE(dst.GetBinaryData(), binary.GetBinaryData());
    EXPECT_EQ(memcmp(dst.GetBinaryData(), "\x01\x02\x03", 3), 0);

    dst.Set(list);
    std::vector<nVariant*> copied = ListElements(dst), original = ListElements(list);
    ASSERT_EQ(copied.size(), 2u);
    // Unlike the top-level Set, the copied list elements keep their own names, as "second" shows.
    EXPECT_NE(copied[0], original[0]) << "elements are deep copies";
    int32_t i = 0;
    const char* s = nullptr;
    EXPECT_TRUE(copied[0]->GetInt(&i));
    EXPECT_EQ(i, 1);
    EXPECT_TRUE(copied[1]->GetString(&s));
    EXPECT_STREQ(s, "two");
    EXPECT_TRUE(copied[1]->GetName() == "second");

    // Copying an empty value resets the destination to TagType_None.
    dst.Set(none);
    EXPECT_EQ(dst.GetType(), TagType_None);
}

// The source element lives inside the list that Set is about to replace. The expected "inner"
// shows its text is read before the old list is freed.
TEST(nVariant, SetFromAnElementOfItsOwnList)
{
    nVariant v;
    v.SetList()->InsertAfter(new nVariant("x", "inner"), nullptr);
    v.Set(*ListElements(v)[0]);
    const char* s = nullptr;
    ASSERT_TRUE(v.GetString(&s));
    EXPECT_STREQ(s, "inner");
}

// ---------------------------------------------------------------- nMetaTag

TEST(nMetaTag, ConstructorsStoreTypedValues)
{
    const uint8_t bytes[] = {1, 2, 3};
    // Tag constructors take the name first; the binary form takes a pointer and a byte count.
    nMetaTag pure("P"), i("I", int32_t(5)), f("F", 0.25f), s("S", "txt"), b("B", false), bin("Bin", bytes, 3);
    EXPECT_EQ(pure.GetType(), TagType_None);
    EXPECT_EQ(i.GetType(), TagType_Integer);
    EXPECT_EQ(f.GetType(), TagType_Real);
    EXPECT_EQ(s.GetType(), TagType_String);
    EXPECT_EQ(b.GetType(), TagType_Bool);
    EXPECT_EQ(bin.GetType(), TagType_Binary);
    EXPECT_EQ(bin.GetValue().GetBinaryLength(), 3);
    EXPECT_TRUE(s.GetName() == "S");
    // A default tag's name is unset (null C string), which differs from an empty name.
    EXPECT_EQ(nMetaTag().GetName().GetCStr(), nullptr);
}

// AddChild appends, or prepends when its flag is true. InsertChild places a tag before (true) or
// after (false) a sibling, and appends when the sibling is null. Trace: B; A,B; A,B,C; A,Bb,B,C;
// A,Bb,B,C,End.
TEST(nMetaTag, ChildrenKeepDocumentOrder)
{
    nMetaTag parent("Parent");
    nMetaTag* b = parent.AddChild(new nMetaTag("B"));
    parent.AddChild(new nMetaTag("A"), true);
    parent.InsertChild(new nMetaTag("C"), b, false);
    parent.InsertChild(new nMetaTag("Bb"), b, true);
    parent.InsertChild(new nMetaTag("End"), nullptr, true);
    EXPECT_EQ(ChildNames(&parent), (std::vector<std::string>{"A", "Bb", "B", "C", "End"}));
    EXPECT_EQ(parent.AddChild(nullptr), nullptr);
}

// Only a pure tag or a node may take children. A refused child stays with the caller, and each
// refusal logs one line.
TEST(nMetaTag, ValuedTagRefusesChildrenAndCallerKeepsThem)
{
    nMetaTag text("Name", "value");
    nMetaTag* child = new nMetaTag("Child");
    {
        nLogCapture log;
        EXPECT_EQ(text.AddChild(child), nullptr);
        EXPECT_EQ(text.InsertChild(child, nullptr, true), nullptr);
        // The message is compared verbatim, wording included.
        const std::string refusal = "[!] Cannot add child to tag 'Name' as it is neither a pure tag or a node.\n";
        EXPECT_EQ(log.Lines(), (Lines{refusal, refusal}));
    }
    EXPECT_EQ(text.GetChildCount(), 0);
    delete child;  // still ours: no double free, no leak
}

// The reference sibling belongs to b, so inserting next to it under a is refused, logged once, and
// leaves b unchanged.
TEST(nMetaTag, InsertNextToATagOfAnotherParentIsRefused)
{
    nMetaTag a("A"), b("B");
    nMetaTag* foreign = b.AddChild(new nMetaTag("X"));
    nMetaTag* child = new nMetaTag("Y");
    nLogCapture log;
    EXPECT_EQ(a.InsertChild(child, foreign, true), nullptr);
    EXPECT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(b.GetChildCount(), 1);
    delete child;
}

// The iterator survives deletion of the child it just returned. The odd-numbered visits (a, c) are
// removed, yet all four children are seen and b, d remain.
TEST(nMetaTag, IterationAllowsRemovingTheCurrentChildAndRestarts)
{
    nMetaTag parent("P");
    for (const char* name : {"a", "b", "c", "d"})
        parent.AddChild(new nMetaTag(name));
    nMetaTagIterator it;
    std::vector<std::string> seen;
    while (nMetaTag* child = parent.NextChild(it)) {
        seen.push_back(child->GetName().GetCStr());
        if (seen.size() % 2 == 1)
            parent.GetChildren().RemoveAndDelete(child, true);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(ChildNames(&parent), (std::vector<std::string>{"b", "d"}));
    // After the walk has returned null, the same iterator starts over at the first child.
    nMetaTag* again = parent.NextChild(it);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->GetName() == "b") << "after the end the walk starts again";
}

// GetBoolValue follows the number rules of nVariant::GetBool; text and pure tags give false.
TEST(nMetaTag, GetBoolValueConverts)
{
    EXPECT_TRUE(nMetaTag("a", int32_t(2)).GetBoolValue());
    EXPECT_FALSE(nMetaTag("a", 0.0f).GetBoolValue());
    EXPECT_TRUE(nMetaTag("a", true).GetBoolValue());
    EXPECT_FALSE(nMetaTag("a", "True").GetBoolValue());
    EXPECT_FALSE(nMetaTag("a").GetBoolValue());
}

// A tag of every value kind, with a child tree on the pure one.
struct CloneCase
{
    const char* what;
    // Owned by the test and deleted by the final loop; clones are deleted as each check ends.
    nMetaTag* tag;
};

TEST(nMetaTag, CloneCopiesEveryValueKind)
{
    const uint8_t bytes[] = {7, 0, 9};
    // The list tag is built by hand because no constructor takes a list; its value owns both
    // elements.
    nMetaTag* list = new nMetaTag("L");
    nList<nVariant*>* items = list->GetValue().SetList();
    items->InsertAfter(new nVariant(int32_t(11)), nullptr);
    items->InsertAfter(new nVariant("n", "s"), nullptr);
    CloneCase cases[] = {
        {"pure", new nMetaTag("P")},
        {"int", new nMetaTag("I", int32_t(-3))},
        {"float", new nMetaTag("F", 2.75f)},
        {"bool", new nMetaTag("B", true)},
        {"string", new nMetaTag("S", "abc")},
        {"binary", new nMetaTag("Bin", bytes, 3)},
        {"list", list},
    };
    for (CloneCase& c : cases) {
        // A shallow clone must still keep the name and the value type for every kind.
        nMetaTag* clone = c.tag->Clone(false);
        ASSERT_NE(clone, nullptr) << c.what;
        EXPECT_TRUE(clone->GetName() == c.tag->GetName()) << c.what;
        EXPECT_EQ(clone->GetType(), c.tag->GetType()) << c.what;
        delete clone;
    }

    // Entry 5 is the binary tag; its clone gets its own buffer with the same bytes.
    nMetaTag* bin = cases[5].tag->Clone(true);
    ASSERT_EQ(bin->GetValue().GetBinaryLength(), 3);
    EXPECT_NE(bin->GetValue().GetBinaryData(), cases[5].tag->GetValue().GetBinaryData());
    EXPECT_EQ(memcmp(bin->GetValue().GetBinaryData(), bytes, 3), 0);
    delete bin;

    // The list clone copies its elements, so their text is readable after comparison with the
    // original's.
    nMetaTag* listClone = list->Clone(true);
    std::vector<nVariant*> copied = ListElements(listClone->GetValue());
    ASSERT_EQ(copied.size(), 2u);
    const char* s = nullptr;
    EXPECT_TRUE(copied[1]->GetString(&s));
    EXPECT_STREQ(s, "s");
    delete listClone;

    for (CloneCase& c : cases)
        delete c.tag;
}

// Clone must keep a null name null and an empty name as a real "" string.
TEST(nMetaTag, CloneKeepsUnsetAndEmptyNamesApart)
{
    nMetaTag unset;
    nMetaTag empty("");
    nMetaTag* a = unset.Clone(false);
    nMetaTag* b = empty.Clone(false);
    EXPECT_EQ(a->GetName().GetCStr(), nullptr);
    ASSERT_NE(b->GetName().GetCStr(), nullptr);
    EXPECT_STREQ(b->GetName().GetCStr(), "");
    delete a;
    delete b;
}

TEST(nMetaTag, DeepCloneIsIndependentShallowCloneHasNoChildren)
{
    nMetaTag root("Root");
    nMetaTag* mid = root.AddChild(new nMetaTag("Mid"));
    mid->AddChild(new nMetaTag("Leaf", int32_t(1)));
    root.AddChild(new nMetaTag("Last", "x"));

    // A shallow clone copies the root alone, so it has no children.
    nMetaTag* shallow = root.Clone(false);
    EXPECT_EQ(shallow->GetChildCount(), 0);
    delete shallow;

    nMetaTag* deep = root.Clone(true);
    EXPECT_EQ(ChildNames(deep), (std::vector<std::string>{"Mid", "Last"}));
    // FindPath on a tag searches below that tag. Changing the original leaf to 99 after cloning
    // must leave the deep copy at 1.
    mid->FindPath("Leaf;")->GetValue().SetInt(99);
    int32_t v = 0;
    ASSERT_NE(deep->FindPath("Mid:Leaf;"), nullptr);
    EXPECT_TRUE(deep->FindPath("Mid:Leaf;")->GetValue().GetInt(&v));
    EXPECT_EQ(v, 1);
    delete deep;
}

TEST(nMetaTag, CloneOfAValuedTagWithChildrenDropsTheChildren)
{
    nMetaFile doc;
    // The path makes Node a pure tag with one child. SetPathValue then gives it an integer while
    // the child stays, a state AddChild would refuse.
    doc.CreatePath("Node:Child", nullptr);
    nVariant five(int32_t(5));
    nMetaTag* node = doc.SetPathValue("Node", five);  // now holds a value and a child
    nLogCapture log;
    // Cloning that mixed tag keeps the value, drops the children, and logs one line.
    nMetaTag* clone = node->Clone(true);
    EXPECT_EQ(clone->GetChildCount(), 0);
    EXPECT_EQ(clone->GetType(), TagType_Integer);
    EXPECT_EQ(log.Lines().size(), 1u);
    delete clone;
}

// ---------------------------------------------------------------- path lookups

// Scene { Items { Box=1 } Name="lvl" }  Object=5  Settings { ShadowMapping { Size=2048 } }
class NmlDocument : public ::testing::Test
{
protected:
    // Besides the tree in the comment above, ShadowMapping gets one child of each value kind, used
    // by the getter tests below.
    void SetUp() override
    {
        nMetaTag* scene = doc.AddRoot(new nMetaTag("Scene"));
        nMetaTag* items = scene->AddChild(new nMetaTag("Items"));
        items->AddChild(new nMetaTag("Box", int32_t(1)));
        scene->AddChild(new nMetaTag("Name", "lvl"));
        doc.AddRoot(new nMetaTag("Object", int32_t(5)));
        nMetaTag* settings = doc.AddRoot(new nMetaTag("Settings"));
        nMetaTag* shadow = settings->AddChild(new nMetaTag("ShadowMapping"));
        shadow->AddChild(new nMetaTag("Size", int32_t(2048)));
        shadow->AddChild(new nMetaTag("Bias", 0.5f));
        shadow->AddChild(new nMetaTag("On", true));
        shadow->AddChild(new nMetaTag("Flag", int32_t(1)));
        shadow->AddChild(new nMetaTag("Text", "True"));
        // Made as a string and then given null text, so it is a string tag whose text is unset.
        nMetaTag* unset = shadow->AddChild(new nMetaTag("Unset", "x"));
        unset->GetValue().SetString(nullptr);
    }

    // Turns a lookup into a name, with "<null>" for a miss, so table rows compare plain strings.
    std::string NameAt(const char* path)
    {
        nMetaTag* tag = doc.FindPath(path);
        return tag ? tag->GetName().GetCStr() : "<null>";
    }

    nMetaFile doc;
};

// Path rules: names are split on ':', repeated or leading ':' are skipped, ';' ends the path and
// anything after it is ignored, and a missing ';' still matches. Names match case-sensitively, and
// a valued tag is never searched below.
TEST_F(NmlDocument, PathLookupTable)
{
    struct Case
    {
        const char* path;
        const char* found;
    };
    const Case cases[] = {
        {nullptr, "<null>"},
        {"", "<null>"},
        {";", "<null>"},
        {"Scene;", "Scene"},
        {"Scene:Items;", "Items"},
        {"Scene:Items", "Items"},        // missing ';' still matches
        {"Scene::Items;", "Items"},      // doubled ':' act as one
        {"::Scene:Items;", "Items"},     // leading ':' skipped
        {"Scene:Items;Name;", "Items"},  // text after ';' ignored
        {"Scene:Items:Box;", "Box"},
        {"Scene:Name;", "Name"},
        {"Object:Geometry;", "<null>"},  // a tag with a value has no searchable children
        {"Scene:Missing;", "<null>"},
        {"scene:items;", "<null>"},  // names are case-sensitive
        {"Scene:Items:Box:Deeper;", "<null>"},
    };
    // One capture spans the whole table, proving that lookups without the verbose flag log
    // nothing.
    nLogCapture log;
    for (const Case& c : cases)
        EXPECT_EQ(NameAt(c.path), c.found) << (c.path ? c.path : "NULL");
    EXPECT_TRUE(log.Lines().empty()) << "quiet lookups log nothing";
}

TEST_F(NmlDocument, VerboseLookupsExplainTheMiss)
{
    struct Case
    {
        const char* path;
        Lines lines;
    };
    const Case cases[] = {
        {"Scene:Items", {"[*] incomplete path 'Scene:Items' (missing ';').\n"}},
        {"Object:Geometry;", {"[*] 'Object:Geometry;' is deeper than lowest tree node.\n"}},
        {"Scene:Missing;", {"[*] LListID failed to find 'Missing'.\n", "!! Error 'Missing' in 'Scene:Missing;' not found.\n"}},
        {"Scene:Items;", {}},
    };
    for (const Case& c : cases) {
        nLogCapture log;
        // The second argument turns on logging of why a lookup failed; a hit logs nothing.
        doc.FindPath(c.path, true);
        EXPECT_EQ(log.Lines(), c.lines) << c.path;
    }

    nLogCapture log;
    // A path ending in ':' has an empty last name, so the lookup fails. Only the first log line is
    // checked, and it is matched verbatim.
    EXPECT_EQ(doc.FindPath("Scene:", true), nullptr);
    ASSERT_FALSE(log.Lines().empty());
    EXPECT_EQ(log.Lines()[0], "[!] unexpected end of path'Scene:'.\n");
}

// The typed document getters return the default whenever the stored type differs: real Bias is not
// an int, integer Size is not a float, and integer Flag 1 is not a bool.
TEST_F(NmlDocument, TypedLookupsAndGettersDoNoConversion)
{
    EXPECT_EQ(doc.GetInt("Settings:ShadowMapping:Size;", 7), 2048);
    EXPECT_EQ(doc.GetInt("Settings:ShadowMapping:Bias;", 7), 7);
    EXPECT_EQ(doc.GetFloat("Settings:ShadowMapping:Bias;", 9.0f), 0.5f);
    EXPECT_EQ(doc.GetFloat("Settings:ShadowMapping:Size;", 9.0f), 9.0f);
    EXPECT_TRUE(doc.GetBool("Settings:ShadowMapping:On;", false));
    EXPECT_FALSE(doc.GetBool("Settings:ShadowMapping:Flag;", false)) << "integer 1 is not a bool";
    EXPECT_STREQ(doc.GetString("Scene:Name;", "def"), "lvl");
    const char* def = "def";
    // On a miss, the very pointer passed as default comes back, not a copy of its text.
    EXPECT_EQ(doc.GetString("Scene:Missing;", def), def) << "the default pointer itself";
    EXPECT_EQ(doc.GetString("Object;", def), def);
    // Unset string text reads as "", not as the default.
    EXPECT_STREQ(doc.GetString("Settings:ShadowMapping:Unset;", def), "");

    // Items is a pure tag with a child, and it reports TagType_Node; FindTypedPath returns null
    // when the type differs.
    EXPECT_NE(doc.FindTypedPath("Scene:Items;", TagType_Node), nullptr);
    EXPECT_EQ(doc.FindTypedPath("Scene:Items;", TagType_Integer), nullptr);
    nMetaTag* scene = doc.FindPath("Scene;");
    EXPECT_NE(scene->FindTypedPath("Items:Box;", TagType_Integer), nullptr);
    EXPECT_EQ(scene->FindTypedPath("Items:Box;", TagType_Real), nullptr);
}

// The *Value getters convert to bool from numbers (2048 and 0.5 give true), but text gives the
// caller's default. GetFloatValue does not widen integers, so Size gives the default 3.0.
TEST_F(NmlDocument, ValueGettersConvertToBool)
{
    EXPECT_TRUE(doc.GetBoolValue("Settings:ShadowMapping:Size;", false)) << "integer 2048";
    EXPECT_TRUE(doc.GetBoolValue("Settings:ShadowMapping:Bias;", false));
    EXPECT_FALSE(doc.GetBoolValue("Settings:ShadowMapping:Text;", false)) << "text \"True\" gives the default";
    EXPECT_TRUE(doc.GetBoolValue("Settings:ShadowMapping:Text;", true));
    EXPECT_EQ(doc.GetFloatValue("Settings:ShadowMapping:Bias;", 3.0f), 0.5f);
    EXPECT_EQ(doc.GetFloatValue("Settings:ShadowMapping:Size;", 3.0f), 3.0f);
    EXPECT_EQ(doc.GetFloatValue("Nothing;", 3.0f), 3.0f);
}

// ---------------------------------------------------------------- create and delete by path

TEST(nMetaFile, CreatePathCreatesThenReusesAndReplacesTheValue)
{
    nMetaFile doc;
    nVariant on("", true);
    // CreatePath builds each missing tag along the path and stores a copy of the value on the last
    // one.
    nMetaTag* ssao = doc.CreatePath("PostProcess:Exclusion:SSAO", &on);
    ASSERT_NE(ssao, nullptr);
    EXPECT_TRUE(doc.GetBool("PostProcess:Exclusion:SSAO;", false));

    nVariant four(int32_t(4));
    // A second call with the same path reuses the existing tag and replaces its value: one root,
    // one child per level, value 4.
    EXPECT_EQ(doc.CreatePath("PostProcess:Exclusion:SSAO;", &four), ssao);
    EXPECT_EQ(doc.GetRootCount(), 1);
    EXPECT_EQ(doc.FindPath("PostProcess;")->GetChildCount(), 1);
    EXPECT_EQ(doc.FindPath("PostProcess:Exclusion;")->GetChildCount(), 1);
    EXPECT_EQ(doc.GetInt("PostProcess:Exclusion:SSAO;", 0), 4);

    // A null value leaves the new tag pure, and it is appended after its sibling SSAO.
    nMetaTag* bloom = doc.CreatePath("PostProcess:Exclusion:Bloom", nullptr);
    ASSERT_NE(bloom, nullptr);
    EXPECT_EQ(bloom->GetType(), TagType_None);
    EXPECT_EQ(ChildNames(doc.FindPath("PostProcess:Exclusion;")), (std::vector<std::string>{"SSAO", "Bloom"}));

    nVariant blob;
    blob.SetBinary("\x00\x01", 2);
    nMetaTag* data = doc.SetPathValue("Data:Blob", blob);
    EXPECT_EQ(data->GetValue().GetBinaryLength(), 2) << "binary values are copied, not dropped";
}

// Growing a path below a tag that holds a value is refused with the same message as AddChild, and
// the stored 5 stays.
TEST(nMetaFile, CreatePathRefusesToGrowBelowAValuedTag)
{
    nMetaFile doc;
    nVariant five(int32_t(5));
    doc.SetPathValue("Object", five);
    nLogCapture log;
    EXPECT_EQ(doc.CreatePath("Object:Geometry", nullptr), nullptr);
    EXPECT_EQ(log.Lines(), (Lines{"[!] Cannot add child to tag 'Object' as it is neither a pure tag or a node.\n"}));
    EXPECT_EQ(doc.GetInt("Object;", 0), 5);
}

// Paths with no names (null, empty, only ';') create nothing and leave no roots.
TEST(nMetaFile, CreatePathWithoutComponentsGivesNull)
{
    nMetaFile doc;
    EXPECT_EQ(doc.CreatePath(nullptr, nullptr), nullptr);
    EXPECT_EQ(doc.CreatePath("", nullptr), nullptr);
    EXPECT_EQ(doc.CreatePath(";;", nullptr), nullptr);
    EXPECT_EQ(doc.GetRootCount(), 0);
    // "A:" creates A alone, because nothing follows the trailing ':'.
    ASSERT_NE(doc.CreatePath("A:", nullptr), nullptr) << "nothing follows a trailing ':'";
    EXPECT_EQ(doc.FindPath("A;")->GetChildCount(), 0);
}

TEST(nMetaFile, DeletePathRemovesTheTagAndItsSubtree)
{
    nMetaFile doc;
    doc.CreatePath("Root:Mid:Leaf", nullptr);
    doc.CreatePath("Root:Other", nullptr);
    doc.CreatePath("Second", nullptr);

    // Deleting a tag takes its whole subtree; the sibling Other stays.
    EXPECT_TRUE(doc.DeletePath("Root:Mid;"));
    EXPECT_EQ(doc.FindPath("Root:Mid;"), nullptr);
    EXPECT_EQ(ChildNames(doc.FindPath("Root;")), (std::vector<std::string>{"Other"}));

    // Fails because Mid is already gone; empty and null paths fail too.
    EXPECT_FALSE(doc.DeletePath("Root:Mid"));
    EXPECT_FALSE(doc.DeletePath(""));
    EXPECT_FALSE(doc.DeletePath(nullptr));

    // A root can be deleted by path, even without ';'.
    EXPECT_TRUE(doc.DeletePath("Root"));
    EXPECT_EQ(RootNames(doc), (std::vector<std::string>{"Second"}));
}

// A tag that notes where its memory goes back, in order.
class ReleasedTag : public nMetaTag
{
public:
    explicit ReleasedTag(const char* name) : nMetaTag(name) {}
    // Forwards to the global allocator so the matching delete below frees the same kind of block.
    static void* operator new(std::size_t size) { return ::operator new(size); }
    // Being the only operator delete in the class, this sized form receives every ReleasedTag
    // release. It records the block address before freeing it.
    static void operator delete(void* block, std::size_t)
    {
        if (s_released)
            s_released->push_back(block);
        ::operator delete(block);
    }
    // Null except during the ordered-release check, so other deletions record nothing.
    static std::vector<void*>* s_released;
};
std::vector<void*>* ReleasedTag::s_released = 0;

// Trees of any depth, as scripts build them, are deleted in constant stack: a chain of new tags
// from its root, with the document holding it, and grafted into a parsed document. Each tag
// still goes after its children, the last child first, so that the pool hands the slots out
// again in document order.
TEST(nMetaTag, TreesOfAnyDepthAreDeletedInConstantStack)
{
    // Deep enough that a recursive delete would likely exhaust the small stack used below.
    const int kDepth = 300000;
    struct Case
    {
        const char* name;
        void (*run)(int depth);
    };
    const Case cases[] = {
        {"a chain deleted from its root", [](int depth) {
             nMetaTag* root = new nMetaTag("a");
             nMetaTag* tip = root;
             for (int i = 1; i < depth; ++i) tip = tip->AddChild(new nMetaTag("a"));
             // Deleting the root must free the whole 300000-tag chain.
             delete root;
         }},
        {"a chain going with its document", [](int depth) {
             nMetaFile doc;
             nMetaTag* tip = doc.AddRoot(new nMetaTag("a"));
             // The document destructor frees the chain when doc leaves scope.
             for (int i = 1; i < depth; ++i) tip = tip->AddChild(new nMetaTag("a"));
         }},
        {"a chain grafted into a parsed document", [](int depth) {
             nMetaFile doc;
             const char text[] = "<NML=1.0>\n<A= <B= <C=1> > >";
             ASSERT_TRUE(doc.Parse(text, (int32_t)strlen(text)));
             nMetaTag* tip = doc.FindPath("A:B;");
             // The chain hangs under B of the parsed tree, below the parser-made tags A and B.
             for (int i = 0; i < depth; ++i) tip = tip->AddChild(new nMetaTag("a"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The assertion requires OnSmallStack to report success for each case.
        ASSERT_TRUE(OnSmallStack([&]() { c.run(kDepth); }));
    }

    // R { A { A1, A2 }, B { B1 { B11 } } }: the slots go back in the reverse of document order.
    std::vector<void*> released;
    // Recording starts only now, so the chains above do not enter the list.
    ReleasedTag::s_released = &released;
    nMetaTag* root = new ReleasedTag("R");
    nMetaTag* a = root->AddChild(new ReleasedTag("A"));
    nMetaTag* a1 = a->AddChild(new ReleasedTag("A1"));
    nMetaTag* a2 = a->AddChild(new ReleasedTag("A2"));
    nMetaTag* b = root->AddChild(new ReleasedTag("B"));
    nMetaTag* b1 = b->AddChild(new ReleasedTag("B1"));
    nMetaTag* b11 = b1->AddChild(new ReleasedTag("B11"));
    delete root;
    ReleasedTag::s_released = 0;
    // Each parent goes after its children, and the last child goes first: B11, B1, B, then A2, A1,
    // A, then R.
    EXPECT_EQ(released, (std::vector<void*>{b11, b1, b, a2, a1, a, root}));
}

// ---------------------------------------------------------------- documents

TEST(nMetaFile, RootsAreOwnedUntilUnlinked)
{
    nMetaFile doc;
    EXPECT_EQ(doc.GetBinaryEncoding(), 1);
    // A null root is refused and returns null.
    EXPECT_EQ(doc.AddRoot(nullptr), nullptr);
    nMetaTag* a = doc.AddRoot(new nMetaTag("A"));
    doc.AddRoot(new nMetaTag("B"));
    doc.AddRoot(new nMetaTag("A"));  // no duplicate test on names
    EXPECT_EQ(RootNames(doc), (std::vector<std::string>{"A", "B", "A"}));

    // UnlinkRoot detaches without deleting, so the second call finds nothing and the tag becomes
    // the caller's.
    EXPECT_TRUE(doc.UnlinkRoot(a));
    EXPECT_FALSE(doc.UnlinkRoot(a));
    EXPECT_EQ(RootNames(doc), (std::vector<std::string>{"B", "A"}));
    delete a;  // ours now

    doc.SetFileName("level.nms");
    // Clear drops every root and the file name.
    doc.Clear();
    EXPECT_EQ(doc.GetRootCount(), 0);
    EXPECT_TRUE(doc.GetFileName().IsEmpty());
}

TEST(nMetaFile, RootWalkRestartsAfterTheEnd)
{
    nMetaFile doc;
    doc.AddRoot(new nMetaTag("X"));
    nMetaTagIterator it;
    // With one root, the walk returns it, then null once, then starts over.
    EXPECT_NE(doc.NextRoot(it), nullptr);
    EXPECT_EQ(doc.NextRoot(it), nullptr);
    EXPECT_NE(doc.NextRoot(it), nullptr);
}

// ---------------------------------------------------------------- nScriptValue

class CountedObject : public nScriptObject
{
public:
    explicit CountedObject(int* deaths) : m_deaths(deaths) {}
    // Each destruction bumps the shared counter, so tests can count exactly how many deletes
    // happened.
    ~CountedObject() override { ++*m_deaths; }

private:
    int* m_deaths;
};

TEST(nScriptValue, KindsAndPlainValues)
{
    EXPECT_EQ(nScriptValue().GetKind(), ScriptValue_None);

    nScriptValue i(int32_t(10000));
    int32_t iv = 0;
    EXPECT_EQ(i.GetKind(), ScriptValue_Plain);
    EXPECT_TRUE(i.GetValue().GetInt(&iv));
    EXPECT_EQ(iv, 10000);

    int scene = 0;
    // The native form stores a type number and a pointer, and both are read back unchanged.
    nScriptValue native(9, &scene);
    EXPECT_EQ(native.GetKind(), ScriptValue_Native);
    EXPECT_EQ(native.GetObjectType(), 9);
    EXPECT_EQ(native.GetNativeObject(), &scene);

    nVariant blob;
    blob.SetBinary("ab", 2);
    // A value built from a variant copies its binary payload.
    nScriptValue fromVariant(blob);
    EXPECT_EQ(fromVariant.GetValue().GetBinaryLength(), 2);

    nScriptValue text("hi");
    const char* s = nullptr;
    EXPECT_TRUE(text.GetValue().GetString(&s));
    EXPECT_STREQ(s, "hi");
}

TEST(nScriptValue, OwnedScriptObjectsAreDeletedOnceByTheNextSetterOrTheDestructor)
{
    int deaths = 0;
    {
        // The second argument says the value owns the object. SetFloat must delete it once and
        // clear the script object pointer.
        nScriptValue v(new CountedObject(&deaths), true);
        EXPECT_EQ(v.GetKind(), ScriptValue_ScriptObject);
        v.SetFloat(1.0f);
        EXPECT_EQ(deaths, 1);
        EXPECT_EQ(v.GetScriptObject(), nullptr);
        // This second owned object is deleted by the destructor at the closing brace, taking the
        // count to 2.
        v.SetScriptObject(new CountedObject(&deaths), true);
    }
    EXPECT_EQ(deaths, 2);

    // A stack object the values only borrow; its own destructor runs at the end of the test, after
    // the checks.
    CountedObject borrowed(&deaths);
    {
        nScriptValue v(&borrowed, false);
        v.SetInt(1);
        v.SetScriptObject(&borrowed, false);
    }
    EXPECT_EQ(deaths, 2) << "an object not owned is never deleted";

    {
        CountedObject* kept = new CountedObject(&deaths);
        nScriptValue v(kept, true);
        // Setting the same owned pointer again must not delete it. The destructor at scope end
        // deletes it once, taking the count to 3.
        v.SetScriptObject(kept, true);  // the same object again must survive
        EXPECT_EQ(deaths, 2);
    }
    EXPECT_EQ(deaths, 3);
}

}  // namespace
