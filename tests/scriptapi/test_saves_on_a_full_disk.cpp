// Every save the player makes for a script (a document, a picture, a raytraced image) over an
// existing file on a disk that fills up on the way: the save gives false with one line, the old
// file is left as it was and nothing is left beside it; with room again the same save replaces
// the file. A full disk is a file-size limit of this process (RLIMIT_FSIZE, with SIGXFSZ ignored
// so that the write fails instead of ending the process).
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "drivers/raytrace/nRaytracer.h"
#include "scene/nCamera.h"
#include "scene/nScene.h"
#include "scriptapi/nScriptObjectKinds.h"
#include "tests/scriptapi/nScriptAPITestKit.h"
#include "tests/support/nTempDir.h"

namespace {

// While it lives, files of this process cannot grow past bytes.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_previous);
        rlimit limit = m_previous;
        limit.rlim_cur = bytes;
        m_set = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_signal);
    }
    bool IsSet() const { return m_set; }

private:
    rlimit m_previous;
    void (*m_signal)(int);
    bool m_set = false;
};

class FullDiskSaves : public nScriptAPITest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(nScriptAPITest::SetUp());
        CreateScene();
        nMCamera* camera = static_cast<nMCamera*>(scene->CreateCamera("camera"));
        camera->GetCamera().SetPosition(nVector(0, 0, -5));
        scene->SetCurrentCamera(&camera->GetCamera());
        Hold("engine", &engine, objectTypeEngine);
        Hold("level", scene, objectTypeScene);
        Hold("rt", &tracer, objectTypeRaytracer);
        // Each new file is far larger than the limit below: 16 KB of pixels, or of text.
        Exec("::art <- PictureNew(); PictureAlloc(art, 64, 64);"
             "RaytracerSetScene(rt, level);"
             "::doc <- MetafileNew(); local notes = \"\"; for (local i = 0; i < 1000; i++) notes += \"a note of sixteen\"; MetafileAddRootWithValue(doc, \"Notes\", notes);");
        log.Clear();
    }

    nTempDir dir;
    nRaytracer tracer{&engine};
};

TEST_F(FullDiskSaves, AFailedSaveKeepsTheOldFileWhole)
{
    struct Case
    {
        const char* name;
        const char* file;
        const char* call;     // the save, of the file named by the global path
        const char* refusal;  // its line, before the path
    };
    const Case cases[] = {
        {"a document", "save.nml", "MetafileSave(doc, path)", "[!] Failed to write ML output '"},
        {"a picture", "shot.tga", "PictureSaveTGA(art, path)", "[!] Cannot write to '"},
        {"a raytraced image", "view.tga", "RaytracerTrace(rt, path, 64, 64)", "[!] Cannot write to '"},
    };
    const std::string old(1000, 'o');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.Path(c.file);
        Exec("::path <- \"" + path + "\";");
        ASSERT_TRUE(dir.Write(c.file, old));
        log.Clear();
        {
            FileSizeLimit limit(4096);
            ASSERT_TRUE(limit.IsSet());
            EXPECT_EQ(Eval(c.call), "false");
        }
        Lines problems;  // warnings and errors; a trace also reports its time
        for (const std::string& line : log.Lines())
            if (line.compare(0, 1, "[") == 0) problems.push_back(line);
        EXPECT_EQ(problems, Lines{c.refusal + path + "'.\n"});
        EXPECT_EQ(dir.Read(c.file), old) << "the old file as it was";
        EXPECT_EQ(dir.List(""), std::vector<std::string>{c.file}) << "nothing left beside it";
        // With room, the same save replaces it.
        EXPECT_EQ(Eval(c.call), "true");
        EXPECT_GT(dir.Read(c.file).size(), 4096u);
        EXPECT_EQ(dir.List(""), std::vector<std::string>{c.file});
        std::remove(path.c_str());
    }
}

}  // namespace
