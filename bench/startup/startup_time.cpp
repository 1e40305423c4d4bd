// Times the player's start-up to its first presented frame against a bare process that opens
// the same window and context and presents one cleared frame (startup_bare), both as whole
// processes: from the fork to the moment the first SDL_GL_SwapWindow has reached the X server
// (see nFirstFrameExit.cpp, preloaded into both, which ends each process there).
//
//     startup_time [--pairs N] [--cache warm|empty] [--evict] [--cpus LIST] [--log FILE]
//                  [--player PATH] [--game DIR] [--bare PATH] [--preload PATH] [-- player arguments]
//
// The pairs run interleaved (the player first in even pairs, the bare process first in odd
// ones), pinned to the CPUs given (default 0,1: the cores kept for timing), each run in its own
// Mesa shader cache folder:
//   --cache warm   one folder for the whole run, filled by one untimed run of each first: a
//                  second run, the programs' machine code read from Mesa's cache (the default);
//   --cache empty  a new empty folder for every run: a first run, every program compiled.
// --evict drops the page cache of every file the processes map (libraries and drivers, noted
// by an untimed run) and of the game's and the player's folders before every run, as after a
// fresh boot (posix_fadvise; pages other processes have mapped stay).
// The player runs in the game folder on "crates.nms -r gl2 -m none" unless arguments follow
// "--"; its log goes to /dev/null or to --log. The bare process gets the window size and the
// multisample switch of the engine.cfg beside the player.
//
// Prints each pair, then the medians, the ranges and the ratio of the medians, with the load,
// and the medians of the processor time each process took (all threads, user and system): a
// figure less moved by other work on a shared machine than the wall time.

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/nMetaFile.h"

namespace {

const double kRunSeconds = 180.0;  // a run that has not presented by then is killed and fails

struct Options
{
    int pairs = 10;
    bool emptyCache = false;
    bool evict = false;
    std::string cpus = "0,1";
    std::string log = "/dev/null";
    std::string player = QZ_PLAYER_PATH;
    std::string game = QZ_DEMO_DIR;
    std::string bare = QZ_BARE_PATH;
    std::string preload = QZ_PRELOAD_PATH;
    std::vector<std::string> playerArgs;
};

struct Run
{
    bool presented = false;
    double firstFrame = 0.0;  // seconds from the fork to the frame presented
    double cpu = 0.0;         // seconds of processor time of the process, all its threads, user and system
};

double Now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

std::string Load()
{
    std::ifstream file("/proc/loadavg");
    std::string a, b, c;
    file >> a >> b >> c;
    return a + " " + b + " " + c;
}

bool ParseCpus(const std::string& text, cpu_set_t* set)
{
    CPU_ZERO(set);
    std::stringstream list(text);
    std::string item;
    while (std::getline(list, item, ',')) {
        int first = 0, last = 0;
        if (std::sscanf(item.c_str(), "%d-%d", &first, &last) == 2) {
        } else if (std::sscanf(item.c_str(), "%d", &first) == 1) last = first;
        else return false;
        for (int cpu = first; cpu <= last; ++cpu) CPU_SET(cpu, set);
    }
    return CPU_COUNT(set) > 0;
}

std::string Folder(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string MakeTempFolder(const char* stem)
{
    std::string name = std::string("/tmp/") + stem + "XXXXXX";
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back(0);
    return mkdtemp(buffer.data()) ? std::string(buffer.data()) : std::string();
}

void RemoveTree(const std::string& path)
{
    if (path.size() < 6 || path.compare(0, 5, "/tmp/") != 0) return;
    if (DIR* dir = opendir(path.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            const std::string child = path + "/" + name;
            struct stat info;
            if (lstat(child.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) RemoveTree(child);
            else unlink(child.c_str());
        }
        closedir(dir);
    }
    rmdir(path.c_str());
}

void EvictFile(const std::string& path)
{
    const int file = open(path.c_str(), O_RDONLY);
    if (file < 0) return;
    fdatasync(file);
    posix_fadvise(file, 0, 0, POSIX_FADV_DONTNEED);
    close(file);
}

void EvictTree(const std::string& path)
{
    DIR* dir = opendir(path.c_str());
    if (!dir) return EvictFile(path);
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const std::string child = path + "/" + name;
        struct stat info;
        if (lstat(child.c_str(), &info) != 0) continue;
        if (S_ISDIR(info.st_mode)) EvictTree(child);
        else if (S_ISREG(info.st_mode)) EvictFile(child);
    }
    closedir(dir);
}

// Starts argv in folder with the preloaded library and the cache folder, pinned, and waits
// for the moment it presents (or its end). The files it mapped are added to mapped when asked.
Run RunOnce(const Options& options, const std::vector<std::string>& argv, const std::string& folder,
            const std::string& cache, std::set<std::string>* mapped)
{
    Run run;
    const std::string scratch = MakeTempFolder("qz_startup_run");
    if (scratch.empty()) return run;
    const std::string momentFile = scratch + "/moment";
    const std::string mapsFile = scratch + "/maps";
    cpu_set_t cpus;
    ParseCpus(options.cpus, &cpus);

    const double start = Now();
    const pid_t child = fork();
    if (child == 0) {
        sched_setaffinity(0, sizeof(cpus), &cpus);
        if (chdir(folder.c_str()) != 0) _exit(126);
        const int out = open(options.log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
        }
        setenv("LD_PRELOAD", options.preload.c_str(), 1);
        setenv("QZ_FIRST_FRAME_FILE", momentFile.c_str(), 1);
        if (mapped) setenv("QZ_FIRST_FRAME_MAPS", mapsFile.c_str(), 1);
        setenv("MESA_SHADER_CACHE_DIR", cache.c_str(), 1);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(0);
        execv(args[0], args.data());
        _exit(127);
    }
    if (child < 0) return run;
    int status = 0;
    rusage usage;
    std::memset(&usage, 0, sizeof(usage));
    while (true) {
        const pid_t done = wait4(child, &status, WNOHANG, &usage);
        if (done == child) break;
        if (Now() - start > kRunSeconds) {
            kill(child, SIGKILL);
            wait4(child, &status, 0, &usage);
            break;
        }
        usleep(500);
    }
    run.cpu = (double)usage.ru_utime.tv_sec + (double)usage.ru_utime.tv_usec * 1e-6 + (double)usage.ru_stime.tv_sec +
              (double)usage.ru_stime.tv_usec * 1e-6;
    std::ifstream moment(momentFile);
    long long nanoseconds = 0;
    if (moment >> nanoseconds) {
        run.presented = true;
        run.firstFrame = (double)nanoseconds * 1e-9 - start;
    }
    if (mapped) {
        std::ifstream maps(mapsFile);
        std::string line;
        while (std::getline(maps, line)) {
            const size_t slash = line.find('/');
            if (slash != std::string::npos) mapped->insert(line.substr(slash));
        }
    }
    RemoveTree(scratch);
    return run;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0.0 : n % 2 ? values[n / 2]
                                : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

bool ParseArguments(int argc, char** argv, Options* options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--") {
            for (++i; i < argc; ++i) options->playerArgs.push_back(argv[i]);
        } else if (arg == "--evict") options->evict = true;
        else if (!hasValue) return false;
        else if (arg == "--pairs") options->pairs = std::atoi(argv[++i]);
        else if (arg == "--cache") {
            const std::string mode = argv[++i];
            if (mode != "warm" && mode != "empty") return false;
            options->emptyCache = mode == "empty";
        } else if (arg == "--cpus") options->cpus = argv[++i];
        else if (arg == "--log") options->log = argv[++i];
        else if (arg == "--player") options->player = argv[++i];
        else if (arg == "--game") options->game = argv[++i];
        else if (arg == "--bare") options->bare = argv[++i];
        else if (arg == "--preload") options->preload = argv[++i];
        else return false;
    }
    // The runs start in the game folder: every path is made absolute first.
    for (std::string* path : {&options->player, &options->game, &options->bare, &options->preload}) {
        char resolved[PATH_MAX];
        if (realpath(path->c_str(), resolved)) *path = resolved;
    }
    cpu_set_t cpus;
    return options->pairs > 0 && ParseCpus(options->cpus, &cpus);
}

}

int main(int argc, char** argv)
{
    Options options;
    if (!ParseArguments(argc, argv, &options)) {
        std::fprintf(stderr,
                     "usage: startup_time [--pairs N] [--cache warm|empty] [--evict] [--cpus LIST] [--log FILE]\n"
                     "                    [--player PATH] [--game DIR] [--bare PATH] [--preload PATH] [-- player arguments]\n");
        return 1;
    }
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "startup_time: no DISPLAY (start Xvfb first: . tools/display.sh; qz_start_display)\n");
        return 1;
    }
    if (options.playerArgs.empty()) options.playerArgs = {"crates.nms", "-r", "gl2", "-m", "none"};

    // The window the player will make: the engine.cfg beside it.
    nMetaFile config;
    config.Load((Folder(options.player) + "/engine.cfg").c_str());
    const int32_t width = config.GetInt("Width;", 800), height = config.GetInt("Height;", 600);
    const bool multisample = config.GetBool("Antialiasing;", false);

    std::vector<std::string> player = {options.player};
    player.insert(player.end(), options.playerArgs.begin(), options.playerArgs.end());
    const std::vector<std::string> bare = {options.bare, std::to_string(width), std::to_string(height), multisample ? "1" : "0"};

    std::printf("startup_time: %d pairs, cache %s%s, CPUs %s, window %d x %d%s, load %s\n", options.pairs,
                options.emptyCache ? "empty" : "warm", options.evict ? ", page cache evicted" : "", options.cpus.c_str(),
                width, height, multisample ? " multisampled" : "", Load().c_str());
    std::printf("player: %s (in %s)", options.player.c_str(), options.game.c_str());
    for (const std::string& a : options.playerArgs) std::printf(" %s", a.c_str());
    std::printf("\n");

    // The untimed runs: the warm cache filled, the mapped files noted.
    std::set<std::string> mapped;
    const std::string sharedCache = MakeTempFolder("qz_startup_cache");
    for (const std::vector<std::string>* command : std::vector<const std::vector<std::string>*>{&player, &bare}) {
        if (!RunOnce(options, *command, options.game, sharedCache, &mapped).presented) {
            std::fprintf(stderr, "startup_time: %s presented no frame\n", (*command)[0].c_str());
            RemoveTree(sharedCache);
            return 1;
        }
    }
    mapped.insert(options.game);
    mapped.insert(Folder(options.player));

    std::vector<double> playerTimes, bareTimes, playerCpu, bareCpu;
    for (int pair = 0; pair < options.pairs; ++pair) {
        double times[2] = {0.0, 0.0}, cpu[2] = {0.0, 0.0};  // player, bare
        for (int k = 0; k < 2; ++k) {
            const int which = (pair % 2 == 0) ? k : 1 - k;
            const std::string cache = options.emptyCache ? MakeTempFolder("qz_startup_cache") : sharedCache;
            if (options.evict)
                for (const std::string& file : mapped) EvictTree(file);
            const Run run = RunOnce(options, which == 0 ? player : bare, options.game, cache, 0);
            if (options.emptyCache) RemoveTree(cache);
            if (!run.presented) {
                std::fprintf(stderr, "startup_time: pair %d: %s presented no frame\n", pair + 1, which == 0 ? "player" : "bare");
                RemoveTree(sharedCache);
                return 1;
            }
            times[which] = run.firstFrame;
            cpu[which] = run.cpu;
        }
        playerTimes.push_back(times[0]);
        bareTimes.push_back(times[1]);
        playerCpu.push_back(cpu[0]);
        bareCpu.push_back(cpu[1]);
        std::printf("pair %2d: player %7.3f s (processor %6.3f s)  bare %7.3f s (processor %6.3f s)\n", pair + 1, times[0],
                    cpu[0], times[1], cpu[1]);
        std::fflush(stdout);
    }
    RemoveTree(sharedCache);

    const double playerMedian = Median(playerTimes), bareMedian = Median(bareTimes);
    std::printf("player: median %.3f s (%.3f to %.3f)\n", playerMedian,
                *std::min_element(playerTimes.begin(), playerTimes.end()), *std::max_element(playerTimes.begin(), playerTimes.end()));
    std::printf("bare:   median %.3f s (%.3f to %.3f)\n", bareMedian,
                *std::min_element(bareTimes.begin(), bareTimes.end()), *std::max_element(bareTimes.begin(), bareTimes.end()));
    std::printf("ratio:  %.2f (player median / bare median), load %s\n", bareMedian > 0.0 ? playerMedian / bareMedian : 0.0,
                Load().c_str());
    const double playerCpuMedian = Median(playerCpu), bareCpuMedian = Median(bareCpu);
    std::printf("processor time: player median %.3f s, bare median %.3f s, ratio %.2f\n", playerCpuMedian, bareCpuMedian,
                bareCpuMedian > 0.0 ? playerCpuMedian / bareCpuMedian : 0.0);
    return 0;
}
