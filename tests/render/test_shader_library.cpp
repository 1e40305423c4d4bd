// The shader library: profiles, entries, includes (cycles refused), engine hooks, lookups and the
// references it holds, with the kit's renderer making recording shaders.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/nString.h"
#include "hub/nOrvex.h"
#include "render/nShader.h"
#include "render/nShaderLibrary.h"
#include "tests/kit/nCallLog.h"
#include "tests/kit/nRecordingRenderer.h"
#include "tests/support/nLogCapture.h"
#include "tests/support/nTempDir.h"

namespace {

// Builds the NML text of one shader entry; the vertex text "broken" is the one the recording
// renderer fails to compile, as the later tests show.
std::string Shader(const char* name, const char* vertex = "v", const char* pixel = "p")
{
    return std::string("<Shader=<Name=\"") + name + "\"><Vertex=\"" + vertex + "\"><Pixel=\"" + pixel + "\">>";
}

class ShaderLibraryTest : public ::testing::Test
{
protected:
    std::string Write(const char* file, const std::string& body)
    {
        // Each file gets the NML header line before the body, and the full path is returned so
        // tests can compare it with the paths in log lines.
        dir.Write(file, "<NML=1.0>\n" + body + "\n");
        return dir.Path(file);
    }

    std::vector<std::string> Names(const nShaderLibrary& library)
    {
        std::vector<std::string> names;
        // Walks the entries by index, so the result shows load order and keeps duplicate names.
        for (int32_t i = 0; i < library.GetCount(); ++i) names.push_back(library.GetAt(i)->GetName().GetCStr());
        return names;
    }

    // Lets the recording renderer make shaders, so loaded entries become recording shaders that
    // can be cast and inspected.
    ShaderLibraryTest() { renderer.makeShaders = true; }

    nTempDir dir;
    nOrvex engine;
    nCallLog calls;
    nRecordingRenderer renderer{&engine, &calls, false};
};

TEST_F(ShaderLibraryTest, LoadsEveryCompleteShaderOfTheProfileInOrderAndCountsThem)
{
    // The profile mixes a complete shader, one without a Pixel key, a non-shader key and another
    // complete shader; only the two complete ones count. The Other profile is ignored.
    const std::string path = Write("lib.nml", "<Other=" + Shader("other") + ">\n<GLSL_Deferred=" + Shader("a", "va", "pa") +
                                                  "<Shader=<Name=\"no pixel\"><Vertex=\"v\">>" + "<Note=1>" +
                                                  Shader("b") + ">");
    nShaderLibrary library(&renderer);
    nLogCapture log;
    ASSERT_TRUE(library.Load(path.c_str(), "GLSL_Deferred;"));
    EXPECT_EQ(Names(library), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"2 shader in library '" + path + "'.\n"}));
    nRecordingShader* a = static_cast<nRecordingShader*>(library.Find("a"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->vertex, "va");
    EXPECT_EQ(a->pixel, "pa");
    // Lookups match the name exactly, so "A" does not find "a".
    EXPECT_EQ(library.Find("A"), nullptr);
    EXPECT_EQ(library.Find("other"), nullptr);

    // A second load adds to what is there; the count line gives the whole library.
    log.Clear();
    ASSERT_TRUE(library.Load(path.c_str(), "Other;"));
    // The count covers the whole library: 2 from the first load plus 1 from Other gives 3.
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"3 shader in library '" + path + "'.\n"}));
}

TEST_F(ShaderLibraryTest, ProfileFaultsAreRefusedWithTheirLine)
{
    struct Case
    {
        const char* what;
        std::string body;
        const char* profile;
        std::string line;
    };
    // The profile can be missing, or present but holding a plain value instead of entries; a null
    // profile falls back to Default.
    const std::vector<Case> cases = {
        {"missing profile", "<Other=" + Shader("a") + ">", "GLSL_Deferred;", "[!] profile 'GLSL_Deferred;' not found.\n"},
        {"profile holding a value", "<GLSL_Deferred=5>", "GLSL_Deferred;", "[!] profile 'GLSL_Deferred;' empty.\n"},
        {"no profile looks up Default", "<Other=" + Shader("a") + ">", 0, "[!] profile 'Default' not found.\n"},
    };
    for (const Case& c : cases) {
        const std::string path = Write("lib.nml", c.body);
        nShaderLibrary library(&renderer);
        nLogCapture log;
        EXPECT_FALSE(library.Load(path.c_str(), c.profile)) << c.what;
        EXPECT_EQ(log.Lines(), std::vector<std::string>{c.line}) << c.what;
        EXPECT_EQ(library.GetCount(), 0) << c.what;
    }
    nShaderLibrary library(&renderer);
    // A null path fails without loading anything.
    EXPECT_FALSE(library.Load(0, "GLSL_Deferred;"));
    const std::string path = Write("default.nml", "<Default=" + Shader("d") + ">");
    EXPECT_TRUE(library.Load(path.c_str(), 0));
    EXPECT_NE(library.Find("d"), nullptr);
}

TEST_F(ShaderLibraryTest, IncludesLoadInPlaceAndAFailingOneIsLoggedWhileTheRestLoads)
{
    Write("inner.nml", "<Lib=" + Shader("inner") + Shader("twin", "from inner") + ">");
    // The outer profile mixes a good include, an include of a missing file, an include with no
    // Tag, and a second "twin" after them. Only the good include adds entries, and it adds them at
    // its own position.
    const std::string path = Write("outer.nml", "<P=" + Shader("first") + "<Include=<Uri=\"" + dir.Path("inner.nml") +
                                                    "\"><Tag=\"Lib;\">>" + "<Include=<Uri=\"" + dir.Path("none.nml") +
                                                    "\"><Tag=\"Lib;\">>" + "<Include=<Uri=\"no tag\">>" +
                                                    Shader("twin", "from outer") + ">");
    nShaderLibrary library(&renderer);
    nLogCapture log;
    ASSERT_TRUE(library.Load(path.c_str(), "P;"));
    EXPECT_EQ(Names(library), (std::vector<std::string>{"first", "inner", "twin", "twin"}));
    // With duplicate names, Find returns the entry loaded first.
    EXPECT_EQ(static_cast<nRecordingShader*>(library.Find("twin"))->vertex, "from inner");  // the first loaded
    const std::vector<std::string> lines = log.Lines();
    ASSERT_FALSE(lines.empty());
    // The inner load logs its count first. That count is for the whole library so far: first,
    // inner and twin give 3.
    EXPECT_EQ(lines.front(), "3 shader in library '" + dir.Path("inner.nml") + "'.\n");
    EXPECT_NE(log.Text().find("[!] Failed to include external shader library '" + dir.Path("none.nml") + "'."),
              std::string::npos);
    EXPECT_EQ(lines.back(), "4 shader in library '" + path + "'.\n");
}

TEST_F(ShaderLibraryTest, IncludeCyclesAreRefusedAndTheLoadEnds)
{
    // a includes b, b includes a again (spelt another way, in another letter case too): the
    // second visit of a is refused with one line, everything else loads once.
    const std::string a = dir.Path("a.nml"), b = dir.Path("b.nml");
    // The same file as a, reached through "." and a doubled slash and written with a capital
    // letter. The load must still see it as a.
    const std::string aAgain = dir.Path(".") + "//A.nml";
    Write("a.nml", "<P=" + Shader("a1") + "<Include=<Uri=\"" + b + "\"><Tag=\"P;\">>" + Shader("a2") + ">");
    // b includes a again under P, which is refused. It then includes itself under Q, which is
    // allowed because the profile differs, so q loads in place.
    Write("b.nml", "<P=<Include=<Uri=\"" + aAgain + "\"><Tag=\"P;\">>" + Shader("b1") +
                       "<Include=<Uri=\"" + b + "\"><Tag=\"Q;\">>>\n<Q=" + Shader("q") + ">");
    nShaderLibrary library(&renderer);
    nLogCapture log;
    ASSERT_TRUE(library.Load(a.c_str(), "P;"));
    EXPECT_EQ(Names(library), (std::vector<std::string>{"a1", "b1", "q", "a2"}));  // another profile of b is no cycle
    const std::vector<std::string> refused = {
        "[!] Shader library '" + aAgain + "' includes its profile 'P;' again; the include is skipped.\n"};
    std::vector<std::string> errors;
    // Only the error lines count here; the per-file count lines are dropped.
    for (const std::string& line : log.Lines())
        if (line.compare(0, 4, "[!] ") == 0) errors.push_back(line);
    EXPECT_EQ(errors, refused);
}

TEST_F(ShaderLibraryTest, ProgramsCompileAtTheirFirstLookupOnce)
{
    const std::string path = Write("lib.nml", "<P=" + Shader("a") + Shader("bad", "broken") + Shader("c") + ">");
    nShaderLibrary library(&renderer);
    ASSERT_TRUE(library.Load(path.c_str(), "P;"));
    // Loading compiles nothing; compilation waits for the first lookup.
    EXPECT_EQ(calls.With("render.CompileShader"), std::vector<std::string>{});
    EXPECT_EQ(library.GetCount(), 3);

    // Each lookup, by name or by index, compiles what it gives the first time only; a failed
    // program is not tried again.
    const std::vector<std::pair<std::string, bool>> lookups = {{"bad", false}, {"a", true}, {"bad", false}, {"a", true}};
    // bad fails on its first lookup and is not compiled again. a compiles once. Each lookup still
    // returns the entry.
    for (const auto& lookup : lookups) {
        nShader* shader = library.Find(lookup.first.c_str());
        ASSERT_NE(shader, nullptr) << lookup.first;
        EXPECT_EQ(shader->IsCompiled(), lookup.second) << lookup.first;
        EXPECT_FALSE(shader->IsDeferred()) << lookup.first;
    }
    // Two compile calls in total, in lookup order, even though the list has four lookups.
    EXPECT_EQ(calls.With("render.CompileShader"), (std::vector<std::string>{"render.CompileShader(bad)", "render.CompileShader(a)"}));
    // Lookup by index compiles too: c compiles here, once.
    EXPECT_EQ(static_cast<nRecordingShader*>(library.GetAt(2))->vertex, "v");
    EXPECT_STREQ(library.GetAt(2)->GetName().GetCStr(), "c");
    EXPECT_EQ(calls.Count("render.CompileShader(c)"), 1u);
    EXPECT_EQ(library.Find("none"), nullptr);
}

TEST(ShaderTest, DeferredTextsCompileOnceAtTheFirstBuild)
{
    nOrvex engine;
    nCallLog calls;
    int alive = 0;
    nRecordingRenderer renderer{&engine, &calls, false};
    struct Case
    {
        const char* vertex;
        bool compiled;
    };
    for (const Case& c : {Case{"v", true}, Case{"broken", false}}) {
        nRecordingShader shader(&renderer, &alive, &calls);
        // Defer keeps the name but not the texts' effect: vertex stays empty until Build.
        shader.Defer("s", c.vertex, "p");
        EXPECT_TRUE(shader.IsDeferred());
        EXPECT_FALSE(shader.IsCompiled());
        EXPECT_STREQ(shader.GetName().GetCStr(), "s");
        EXPECT_EQ(shader.vertex, "");
        EXPECT_EQ(shader.Build(), c.compiled) << c.vertex;
        // The second Build returns the same result without compiling again, whether the first
        // compile passed or failed.
        EXPECT_EQ(shader.Build(), c.compiled) << c.vertex;
        EXPECT_EQ(shader.vertex, c.vertex);
        EXPECT_EQ(shader.pixel, "p");
        EXPECT_FALSE(shader.IsDeferred());
        EXPECT_EQ(calls.Count("render.CompileShader(s)"), 1u) << c.vertex;
        // Clearing the log keeps the per-case count at 1.
        calls.Clear();
    }
    // A shader compiled directly builds nothing more.
    nRecordingShader shader(&renderer, &alive, &calls);
    EXPECT_TRUE(shader.Compile("d", "v", "p"));
    // Build on a shader compiled directly returns true and adds no compile call.
    EXPECT_TRUE(shader.Build());
    EXPECT_EQ(calls.Count("render.CompileShader(d)"), 1u);
}

int g_missingCalls = 0, g_readCalls = 0;
std::string g_redirect;
// The hook receives the path as an nString behind a void pointer and rewrites it in place, which
// redirects the read.
void RedirectMissing(void* path)
{
    ++g_missingCalls;
    static_cast<nString*>(path)->Set(g_redirect.c_str());
}
void CountRead(void* path) { ++g_readCalls; }

TEST_F(ShaderLibraryTest, TheMissingFileHookMayRedirectTheReadAndTheReadHookSeesTheFile)
{
    g_redirect = Write("found.nml", "<P=" + Shader("a") + ">");
    g_missingCalls = g_readCalls = 0;
    nShaderLibrary library(&renderer);
    library.SetFileHooks(RedirectMissing, CountRead);
    nLogCapture log;
    // gone.nml does not exist. The missing hook is called once and points the load at found.nml,
    // and the read hook sees that one read. The count line names the redirected path.
    ASSERT_TRUE(library.Load(dir.Path("gone.nml").c_str(), "P;"));
    EXPECT_EQ(g_missingCalls, 1);
    EXPECT_EQ(g_readCalls, 1);
    EXPECT_EQ(log.Lines().back(), "1 shader in library '" + g_redirect + "'.\n");

    g_redirect = dir.Path("still gone.nml");
    // Redirecting to another missing file makes the load fail. The read hook is not called again,
    // so its count stays at 1.
    EXPECT_FALSE(library.Load(dir.Path("gone.nml").c_str(), "P;"));
    EXPECT_EQ(g_missingCalls, 2);
    EXPECT_EQ(g_readCalls, 1);
}

TEST_F(ShaderLibraryTest, FailedProgramsStayFindableButMarkedAndTheLibraryHoldsOneReferenceEach)
{
    const std::string path = Write("lib.nml", "<P=" + Shader("good") + Shader("bad", "broken") + ">");
    {
        nShaderLibrary library(&renderer);
        ASSERT_TRUE(library.Load(path.c_str(), "P;"));
        ASSERT_NE(library.Find("bad"), nullptr);
        EXPECT_FALSE(library.Find("bad")->IsCompiled());
        EXPECT_TRUE(library.Find("good")->IsCompiled());
        nSharedPtr<nShader> kept(library.Find("good"));
        // One reference belongs to the library and one to kept.
        EXPECT_EQ(kept->GetRefCount(), 2);
        // Both entries are alive, the failed one included.
        EXPECT_EQ(renderer.liveShaders, 2);
    }
    // Ending the scope releases the library's references and kept's, so no recording shader
    // remains.
    EXPECT_EQ(renderer.liveShaders, 0);

    // The null renderer makes no shaders: entries are skipped, the load still succeeds.
    nNull_Renderer null(&engine, false);
    nShaderLibrary library(&null);
    EXPECT_TRUE(library.Load(path.c_str(), "P;"));
    // No entries are added, yet Load still returns true.
    EXPECT_EQ(library.GetCount(), 0);
}

}
