/*
 * Parses the player's command line using one static table of rows, which drives the parser and
 * also prints the usage text. ParseCommandLine takes the first argument as the input file unless
 * that argument is an input-place option (-h or --help). It then walks the remaining arguments:
 * each switch is found with FindOption, checked for enough following values, and handed to the
 * row's reader, whose return value advances the index. Unknown switches are offered to
 * ParseExtraOption before they fail. Readers report an error by returning -1 after logging, and
 * the parse stops there.
 */
#include "engine/player/nPlayerApp.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "core/nLog.h"

namespace {

// Logs the message with the "[!] " prefix and gives false, so a failing parse step needs only one
// return.
bool Fail(const char* message)
{
    *g_log << "[!] " << message;
    return false;
}

// -1 after logging message: how a reader says that it failed.
int Failed(const char* message)
{
    Fail(message);
    return -1;
}

// A define (-Ds, -Di, -Df) of the kind given; NULL when out of memory.
nVariant* NewDefine(char kind, const char* name, const char* value)
{
    if (kind == 's') return new (std::nothrow) nVariant(name, value);
    if (kind == 'i') return new (std::nothrow) nVariant(name, (int32_t)atoi(value));
    // Any kind other than 's' or 'i' is parsed as a float; atoi and atof give 0 for text that is
    // not a number.
    return new (std::nothrow) nVariant(name, (float)atof(value));
}

}

// One row of the command line: the usage text it prints (the headings and blank lines before
// the option's own line included) and, for an option, its switch, how many values must follow
// (else the missing line is the error) and what reading it does. A reader gets the values that
// follow (left of them) and gives how many it used, or -1 after logging its error (or, for
// the help, after printing the usage: the parse stops there).
struct nPlayerApp::CommandLineOption
{
    const char* usage;
    const char* name;  // NULL: a row of text only
    // The parser requires this many values before it calls read; a reader may still use more, as
    // "-m file" uses two.
    int values;
    const char* missing;
    int (*read)(nPlayerApp& app, char** values, int left);
    const char* alias = 0;    // a second switch of the same option
    bool inputPlace = false;  // also taken in the input file's place (the first argument)
};

// Rows are scanned until the row whose usage is null, so every option row needs usage text, even
// empty text as the -h row has.
const nPlayerApp::CommandLineOption* nPlayerApp::CommandLineOptions()
{
    typedef nPlayerApp A;
    static const CommandLineOption kOptions[] = {
        {"Usage: qzframework input(.nms|.ngp) <-P> <-f|-A> <-S>\n\n"
         "Basic usage:\n\n",
         0, 0, 0, 0},
        {"-P                 : Execute a project (default: execute scene).\n", "-P", 0, 0,
         [](A& a, char**, int) { a.m_viewMode = PlayerViewModeProject; return 0; }},
        {"-C <config path>   : Configuration file path.\n", "-C", 1, "-C: Missing configuration file path.\n",
         [](A& a, char** v, int) { a.m_configPath.Set(v[0]); return 1; }},
        {"\n"
         "Data source (default: -f ./):\n\n"
         "-f <base path>     : Input data from the file system.\n",
         "-f", 1, "-f: Missing root path.\n",
         [](A& a, char** v, int) { a.m_dataRoot.Set(v[0]); return 1; }},
        {"-A <archive path>  : Input data from an archive.\n", "-A", 1, "-A: Missing archive path.\n",
         [](A& a, char** v, int) {
             // -A sets both the root and the source, while -f sets only the root: "-A pack -f dir"
             // keeps the archive source with "dir" as its path.
             a.m_dataRoot.Set(v[0]);
             a.m_dataSource = PlayerDataSourceArchive;
             return 1;
         }},
        {"\n"
         "Resource path:\n\n"
         "-S <search path>   : Additional search path.\n",
         "-S", 1, "-S: Missing search path.\n",
         [](A& a, char** v, int) {
             // A failed add returns -1 through Failed, which ends the parse with false.
             return a.m_searchPaths.Add(nString(v[0]), true, true) ? 1 : Failed("Failed to allocate search path structure.\n");
         }},
        {"\n"
         "Data output (default: -r gl2 -m al):\n\n"
         "-r <ID>            : Output 3d renderer ('norvex dummy -r list' for valid IDs).\n",
         "-r", 1, "-r: Missing renderer id.\n",
         [](A& a, char** v, int) { a.m_rendererId.Set(v[0]); return 1; }},
        {"-m <ID>            : Output audio mixer ('norvex dummy -m list' for valid IDs).\n", "-m", 1, "-m: Missing mixer id.\n",
         [](A& a, char** v, int left) {
             // -m declares one value, so the "file" mixer's output file is checked here against
             // left. "-m file" at the end has left 1 and fails; "-m file out" uses 2.
             a.m_mixerId.Set(v[0]);
             a.m_mixerNamed = true;
             if (!(a.m_mixerId == "file")) return 1;
             if (left < 2) return Failed("-m: Missing mixer output file.\n");
             a.m_mixerOutputFile.Set(v[1]);
             return 2;
         }},
        // Listed, not taken: the debugger options read as unknown parameters.
        {"\n"
         "Debug interface:\n\n"
         "-d <port>          : Listen for incoming debugger connection on this port.\n"
         "-dp <password>     : Password-protect the debugger interface.\n",
         0, 0, 0, 0},
        {"Script interface:\n\n"
         "-I <include>       : Include a script.\n",
         "-I", 1, "-I: Missing include path.\n",
         [](A& a, char** v, int) {
             return a.m_includes.Add(nString(v[0]), true, true) ? 1 : Failed("Failed to allocate include structure.\n");
         }},
        {"-Ds <var> <string> : Define and initialize a variable.\n", "-Ds", 2,
         "-Ds: Incomplete key-value pair. (eg. -Ds my_var \"String Value\")\n",
         [](A& a, char** v, int) { return a.AddDefine('s', v[0], v[1]); }},
        {"-Di <var> <int>    : Define and initialize a variable.\n", "-Di", 2,
         "-Di: Incomplete key-value pair. (eg. -Di my_var 5)\n",
         [](A& a, char** v, int) { return a.AddDefine('i', v[0], v[1]); }},
        {"-Df <var> <float>  : Define and initialize a variable.\n", "-Df", 2,
         "-Df: Incomplete key-value pair. (eg. -Df my_var 5.5)\n",
         [](A& a, char** v, int) { return a.AddDefine('f', v[0], v[1]); }},
        {"\n"
         "Program flags:\n\n"
         "-ignore_esc        : Do not exit on escape pressed.\n",
         "-ignore_esc", 0, 0,
         [](A& a, char**, int) { a.m_ignoreEscape = true; return 0; }},
        {"-ignore_missing    : Do not exit on missing resource.\n", "-ignore_missing", 0, 0,
         [](A& a, char**, int) { a.m_ignoreMissing = true; return 0; }},
        {"-ignore_bootstrap  : Ignore the bootstrap file.\n", "-ignore_bootstrap", 0, 0,
         [](A& a, char**, int) { a.m_ignoreBootstrap = true; return 0; }},
        {"\n"
         "-safe_mode         : Enable renderer/mixer safe-mode.\n",
         "-safe_mode", 0, 0,
         [](A& a, char**, int) { a.m_safeMode = true; return 0; }},
        {"-fallback_disk_fs  : Fall back to the disk file system.\n", "-fallback_disk_fs", 0, 0,
         [](A& a, char**, int) { a.m_fallbackDiskFS = true; return 0; }},
        {"\n"
         "-enable_profiler   : Enable on-screen profiler.\n",
         "-enable_profiler", 0, 0,
         [](A& a, char**, int) { a.m_profilerEnabled = true; return 0; }},
        {"\n"
         "-log_level <mask>  : Set the engine log level mask (eg. -log_level !S*).\n"
         "                     n: None\n"
         "                     s: Standard\n"
         "                     H: Header\n"
         "                     *: Warning\n"
         "                     !: Error\n"
         "                     S: Script\n"
         "                     a: All (default)\n",
         "-log_level", 1, "-log_level: Missing mask.\n",
         [](A&, char** v, int) { g_log->SetMask(nLogMaskFromLetters(v[0])); return 1; }},
        {"-time_live <sec>   : Set a run time in seconds.\n"
         "\n",
         "-time_live", 1, "-time_live: Missing mask.\n",
         [](A& a, char** v, int) { a.m_timeToLive = atoi(v[0]); return 1; }},
        // Not in the usage text, which it prints: the one option that ends the parse with exit code 0.
        {"", "-h", 0, 0,
         [](A& a, char**, int) {
             // Returning -1 stops the parse with false, and m_usageAsked lets the caller tell this
             // apart from a failure.
             a.PrintUsage();
             a.m_usageAsked = true;
             return -1;
         },
         "--help", true},
        {0, 0, 0, 0, 0},
    };
    return kOptions;
}

int nPlayerApp::AddDefine(char kind, const char* name, const char* value)
{
    nVariant* define = NewDefine(kind, name, value);
    // 2 tells the parser that the name and value were used. When the insert fails, the list did
    // not take the variant, so it is deleted here; when NewDefine gave NULL, the delete does
    // nothing.
    if (define && m_defines.InsertAfter(define, 0)) return 2;
    delete define;
    return Failed("Failed to allocate define structure.\n");
}

void nPlayerApp::PrintUsage()
{
    // Prints the text rows too, such as headings and the debugger lines, in table order.
    for (const CommandLineOption* row = CommandLineOptions(); row->usage; ++row) *g_log << row->usage;
    PrintExtraUsage();
}

bool nPlayerApp::ParseExtraOption(int argc, char** argv, int index)
{
    return false;
}

bool nPlayerApp::IsUsageAsked() const
{
    return m_usageAsked;
}

const nPlayerApp::CommandLineOption* nPlayerApp::FindOption(const char* arg)
{
    // Switches and aliases are compared exactly, so "-p" is unknown. Text-only rows have no name
    // or alias and never match.
    for (const CommandLineOption* option = CommandLineOptions(); option->usage; ++option)
        if ((option->name && !strcmp(arg, option->name)) || (option->alias && !strcmp(arg, option->alias))) return option;
    return 0;
}

bool nPlayerApp::ParseCommandLine(int argc, char** argv)
{
    // With only the program name, the bootstrap file decides the run; if it cannot be read, the
    // usage is printed and the parse fails.
    if (argc < 2) {
        if (ReadBootstrap()) return true;
        PrintUsage();
        return false;
    }

    const CommandLineOption* first = FindOption(argv[1]);
    // An input-place option receives every later argument. For -h the reader returns -1, so this
    // gives false with m_usageAsked set.
    if (first && first->inputPlace) return first->read(*this, argv + 2, argc - 2) >= 0;
    // Any other first argument becomes the input file, even a switch: in "-P scene.nms", "-P" is
    // taken as the input and "scene.nms" is then an unknown parameter.
    m_inputFile.Set(argv[1]);
    for (int i = 2; i < argc; ++i) {
        const char* arg = argv[i];
        const CommandLineOption* option = FindOption(arg);
        if (!option) {
            // A derived player sees the whole argv and the index, but a true result advances only
            // one argument, so any values after its switch are looked up as switches in turn.
            if (ParseExtraOption(argc, argv, i)) continue;
            *g_log << "[!] Unknown command line parameter '" << arg << "'\n";
            return false;
        }
        // Example: "x.nms -C" has argc 3 and i 2, so left is 0, which is less than 1, and the -C
        // missing line is logged.
        const int left = argc - i - 1;
        if (left < option->values) return Fail(option->missing);
        const int used = option->read(*this, argv + i + 1, left);
        if (used < 0) return false;
        // used counts only the values; the loop's ++i steps past the switch itself, so "-Ds a b"
        // gives used 2 and moves i three ahead.
        i += used;
    }
    return true;
}
