#include "engine/player/nPlayerRun.h"

#include <optional>

#include "core/nString.h"
#include "core/nWorkDoor.h"
#include "engine/player/nPlayerApp.h"
#include "engine/player/nPlayerHeap.h"
#include "engine/player/nPlayerSignals.h"
#include "script/nScriptHeap.h"

namespace {

const int kRunning = -1;  // the start-up ended in neither an exit code nor a failure

// argv[0] up to and including its last '/', ':' or '\'; empty without a separator.
nString ExecutableDirectory(const char* argv0)
{
    const char* end = 0;
    for (const char* p = argv0; p && *p; ++p)
        if (*p == '/' || *p == ':' || *p == '\\') end = p + 1;
    return end ? nString(argv0, end) : nString("");
}

// The application made, its command line and "engine.cfg" read, its start-up: kRunning, or the
// exit code of a run that ends here.
int StartUp(std::optional<nPlayerApp>& app, int argc, char** argv)
{
    nString directory = ExecutableDirectory(argc > 0 ? argv[0] : 0);
    app.emplace();
    app->Init();
    if (!app->ParseCommandLine(argc, argv)) return app->IsUsageAsked() ? 0 : 1;

    nString configPath = app->GetConfigPath();
    if (configPath.IsEmpty())
        configPath = directory.IsEmpty() ? nString("./engine.cfg") : nString::Format("%sengine.cfg", directory.GetCStr());
    app->ReadConfigFile(configPath.GetCStr());

    if (!app->Setup()) return 2;
    if (app->IsSetupStopped()) return app->HasFailed() ? 3 : (app->Shutdown() ? 0 : 3);  // no frame
    return kRunning;
}

}

int PlayerRun(int argc, char** argv, nPlayerRunWatch watch)
{
    PlayerPrepareHeap();
    PlayerCatchStopSignals();
    WorkNoteRefusedAllocations();
    if (watch) watch(PlayerRunStartUp);
    std::optional<nPlayerApp> app;
    int code = ScriptRunGuarded([&] { return StartUp(app, argc, argv); });
    if (code == kRunning) {
        if (watch) watch(PlayerRunFrames);
        while (ScriptRunGuarded([&] { return app->Frame(); })) {}
    }
    if (watch) watch(PlayerRunShutdown);
    ScriptRunGuarded([&] {
        // The last events (OnDelete, OnClose) run in the shutdown: an error there fails the run too.
        if (code == kRunning) code = app->HasFailed() ? 3 : (app->Shutdown() ? 0 : 3);
        app.reset();
    });
    return code;
}
