/*
 * Implements the base script functions: a script assertion, a float power, two integer remainders,
 * object validity and identity tests, a shell command runner and a rename that never replaces.
 * Each function reads its arguments through ScriptStackHandler, returns SQ_ERROR when reading
 * fails, and otherwise pushes at most one result. Mod and AbsMod share Remainder, and every
 * *IsValid alias reuses ObjectIsValid. All of them sit in g_BaseScriptFunctions, which
 * RegisterBaseScriptAPI hands to ScriptRegisterFunctions in a single call.
 */
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "core/nLog.h"
#include "core/nString.h"
#include "script/nCObject.h"
#include "script/nScriptBinding.h"
#include "script/nSquirrelVM.h"
#include "scriptapi/nScriptAPI.h"

namespace {

// (condition, text): a false condition kills the machine and dumps the call stack.
SQInteger Assert(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    bool condition;
    const char* text;
    if (!s.Args(condition, text)) return SQ_ERROR;
    if (condition)
        return s.Return();
    // On a false condition the machine is killed first, when the handle maps to one, and the stack
    // is dumped even when it does not; the function still returns normally with no result.
    nSquirrelVM* vm = nSquirrelVM::FromHandle(v);
    if (vm)
        vm->Kill(ScriptKillAssertion, "Assertion failed", true);
    nString title = nString::Format("Assertion failed '%s'", text);
    ScriptDumpCallStack(v, title.GetCStr(), 0);
    return s.Return();
}

SQInteger Pow(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    float a, b;
    // Both arguments are read as float, so the float overload of std::pow runs and the result has
    // float precision.
    if (!s.Args(a, b)) return SQ_ERROR;
    return s.Return(std::pow(a, b));
}

// Remainder of truncated division; a divisor of 0 is the script's error, not the process's.
bool Remainder(ScriptStackHandler& s, SQInteger& r, SQInteger& b)
{
    // b is handed back as well as r, because AbsMod needs the divisor to shift a negative
    // remainder.
    SQInteger a;
    if (!s.GetInt64(1, a) || !s.GetInt64(2, b)) return false;
    if (b == 0) {
        s.Error("division by zero");
        return false;
    }
    // Any a % -1 is 0, so answering 0 directly gives the same result without the trapping case.
    r = (b == -1) ? 0 : a % b;  // LLONG_MIN % -1 traps
    return true;
}

SQInteger Mod(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    SQInteger r, b;
    if (!Remainder(s, r, b)) return SQ_ERROR;
    return s.Return(r);
}

SQInteger AbsMod(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    SQInteger r, b;
    if (!Remainder(s, r, b)) return SQ_ERROR;
    // Traces: (-7, 3) gives r -1, then 2; (7, -3) gives r 1, kept as 1; (-7, -3) gives r -1, then
    // -1 + -3 = -4.
    return s.Return(r < 0 ? r + b : r);
}

// Any kind, deleted natives included.
SQInteger ObjectIsValid(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    void* native;
    // objectTypeUndefined accepts every kind, and native comes back null both for a null object
    // and for one whose native was deleted, so only a live native yields true.
    if (!s.GetObjectOrNull(1, objectTypeUndefined, &native)) return SQ_ERROR;
    return s.Return(native != 0);
}

SQInteger ObjectIsSame(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    void* a;
    void* b;
    if (!s.GetObjectOrNull(1, objectTypeUndefined, &a) || !s.GetObjectOrNull(2, objectTypeUndefined, &b)) return SQ_ERROR;
    // Only the native pointers are compared, so the kinds never matter, and two null natives
    // compare as the same.
    return s.Return(a == b);
}

// Runs "command arguments" through the shell and logs its output; the exit status, -1 when
// it could not start. Blocks until the command ends.
SQInteger ShellExecute(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    const char* command;
    const char* arguments;
    if (!s.Args(command, arguments)) return SQ_ERROR;
    // The two parts are joined with one blank and no quoting, so the shell parses the whole line,
    // arguments included.
    nString line = nString::Format("%s %s", command, arguments);
    *g_log << "[H] Execute command '" << line.GetCStr() << "'\n\n";
    FILE* pipe = popen(line.GetCStr(), "r");
    if (!pipe)
        return s.Return(-1);
    char buffer[256];
    // Output is read in chunks of at most 255 characters, so a longer line reaches the log in
    // several pieces with no break added between them.
    while (std::fgets(buffer, sizeof(buffer), pipe))
        *g_log << buffer;
    // At a clean end of file the buffer still holds the last chunk, so a missing final break is
    // supplied once and the next log line starts on its own line.
    if (std::feof(pipe) && buffer[0] && buffer[std::strlen(buffer) - 1] != '\n')
        *g_log << "\n";  // finish a last line without its own break
    int status = pclose(pipe);
    // A failed pclose or a command ended by a signal both give -1; otherwise the result is the
    // exit code, 0 to 255.
    if (status == -1 || !WIFEXITED(status))
        return s.Return(-1);
    return s.Return((int32_t)WEXITSTATUS(status));
}

// Renames without replacing: an existing target is left alone and the result is false.
SQInteger FileRename(HSQUIRRELVM v)
{
    ScriptStackHandler s(v);
    const char* from;
    const char* to;
    if (!s.Args(from, to)) return SQ_ERROR;
    // With RENAME_NOREPLACE the call fails instead of replacing an existing target.
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return s.Return(true);
    // EINVAL and ENOSYS mean the no-replace rename is not available here; any other error is a
    // real failure and gives false.
    if (errno != EINVAL && errno != ENOSYS)
        return s.Return(false);
    struct stat st;
    // Fallback: an existing target gives false; otherwise a plain rename runs.
    if (stat(to, &st) == 0)
        return s.Return(false);
    return s.Return(std::rename(from, to) == 0);
}

}  // namespace

// A row of zeros ends the table; the seven *IsValid rows differ from ObjectIsValid only in name
// and description.
const ScriptFunctionDecl g_BaseScriptFunctions[] = {
    {"__Assert", Assert, ".bs", "(condition, text) | Does nothing when `condition` is true. When it is false, stops the script machine as a script error (the run ends with exit code 3) and logs the call stack under the title \"Assertion failed '<text>'\"."},
    {"Pow", Pow, ".ff", "(a, b) -> float | `a` raised to the power `b`."},
    {"Mod", Mod, ".ii", "(a, b) -> integer | The remainder of `a` divided by `b`, truncated: its sign is that of `a`, so Mod(-7, 3) is -1. Errors: \"division by zero\" when `b` is 0."},
    {"AbsMod", AbsMod, ".ii", "(a, b) -> integer | The remainder of `a` divided by `b`, with `b` added when it is negative: AbsMod(-7, 3) is 2, AbsMod(7, -3) is 1. Errors: \"division by zero\" when `b` is 0."},
    {"ObjectIsValid", ObjectIsValid, ".x", "(object: object) -> bool | True when the object points at a live engine object; false for a null object and for one whose engine object was deleted. Any kind is accepted."},
    {"ObjectIsSame", ObjectIsSame, ".xx", "(a: object, b: object) -> bool | True when both point at the same engine object, whatever their kinds (two script values wrapping one item are the same, and so are two null objects)."},
    {"ShellExecute", ShellExecute, ".ss", "(command, arguments) -> integer | Runs `command`, a blank and `arguments` through the shell and waits for it to end, logging the line it runs (\"[H] Execute command '...'\") and then the command's output unchanged. The command's exit status, or -1 when it could not start or did not exit normally."},
    {"FileRename", FileRename, ".ss", "(from, to) -> bool | Renames the file or folder at the disk path `from` to `to` (paths relative to the player's current folder; archives are not seen). Never replaces: false when `to` exists or the rename fails."},
    {"AIPathIsValid", ObjectIsValid, ".x", "(path: object) -> bool | The same as ObjectIsValid: true for a live object of any kind."},
    {"GeometryIsValid", ObjectIsValid, ".x", "(geometry: object) -> bool | The same as ObjectIsValid: true for a live object of any kind."},
    {"ItemIsValid", ObjectIsValid, ".x", "(item: object) -> bool | The same as ObjectIsValid: true for a live object of any kind."},
    {"MetatagIsValid", ObjectIsValid, ".x", "(tag: object) -> bool | The same as ObjectIsValid: true for a live object of any kind."},
    {"TextureIsValid", ObjectIsValid, ".x", "(texture: object) -> bool | The same as ObjectIsValid: true for a live object of any kind."},
    {"WidgetIsValid", ObjectIsValid, ".x", "(widget: object) -> bool | The same as ObjectIsValid: true for a live object of any kind."},
    {"WindowIsValid", ObjectIsValid, ".x", "(window: object) -> bool | The same as ObjectIsValid: true for a live object of any kind."},
    {0, 0, 0}};

void RegisterBaseScriptAPI(HSQUIRRELVM v)
{
    ScriptRegisterFunctions(v, g_BaseScriptFunctions);
}
