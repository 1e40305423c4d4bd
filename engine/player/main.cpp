#include <cstdio>
#include <cstring>

#include "engine/player/nPlayerApp.h"
#include "engine/player/nPlayerHeap.h"
#include "engine/player/nPlayerSignals.h"

namespace {

// argv[0] up to and including its last '/', ':' or '\'; empty without a separator.
nString ExecutableDirectory(const char* argv0)
{
    const char* end = 0;
    for (const char* p = argv0; p && *p; ++p)
        if (*p == '/' || *p == ':' || *p == '\\') end = p + 1;
    return end ? nString(argv0, end) : nString("");
}

int Run(int argc, char** argv)
{
    PlayerPrepareHeap();
    PlayerCatchStopSignals();
    nString directory = ExecutableDirectory(argc > 0 ? argv[0] : 0);
    nPlayerApp app;
    app.Init();
    if (!app.ParseCommandLine(argc, argv)) return app.IsUsageAsked() ? 0 : 1;

    nString configPath = app.GetConfigPath();
    if (configPath.IsEmpty())
        configPath = directory.IsEmpty() ? nString("./engine.cfg") : nString::Format("%sengine.cfg", directory.GetCStr());
    app.ReadConfigFile(configPath.GetCStr());

    if (!app.Setup()) return 2;
    while (app.Frame()) {}
    if (app.HasFailed()) return 3;
    // The last events (OnDelete, OnClose) run in the shutdown: an error there fails the run too.
    return app.Shutdown() ? 0 : 3;
}

}

int main(int argc, char** argv)
{
    return Run(argc, argv);
}
