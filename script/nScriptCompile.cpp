#include "script/nScriptCompile.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include <squirrel.h>

#include "core/nString.h"
#include "script/nScriptHeap.h"
#include "script/nScriptStack.h"
#include "script/nSquirrelVM.h"

namespace {

// Native stack a compile may take: far more than sources nested within the bracket bound need
// (a few MB at 1,000 levels), and room for nestings the brackets do not show.
const uint64_t kCompileStackBytes = uint64_t(64) << 20;
// Left below the point where the compiler stops reading: it descends a little further on the
// last token, then reports.
const uint64_t kCompileReserveBytes = uint64_t(1) << 20;
// When the stack's size is not known, the compiler gets this much.
const uint64_t kCompileUnknownBytes = uint64_t(256) << 10;

// The text the compiler reads, a character at a time, and the stack it may take.
struct Reader
{
    const char* text;
    int64_t size;
    int64_t at;
    int32_t line;
    const char* limit;  // the compiler reads nothing more once its stack reaches below this
    int32_t stoppedLine;
};

// The compiler's own error, kept while a compile of ours runs.
struct Capture
{
    bool taken = false;
    nString description;
    int64_t line = 0;
    int64_t column = 0;
};

thread_local Capture* t_capture = 0;

SQInteger ReadNext(SQUserPointer user)
{
    Reader* r = static_cast<Reader*>(user);
    if (r->at >= r->size || r->stoppedLine) return 0;
    if (static_cast<const char*>(__builtin_frame_address(0)) < r->limit) {
        r->stoppedLine = r->line;
        return 0;  // the end of the text, for the compiler: it reports what it still misses
    }
    const char c = r->text[r->at++];
    if (c == '\n') ++r->line;
    return c;
}

bool Fail(HSQUIRRELVM v, const char* description, const char* source, int64_t line, int64_t column, bool raise)
{
    if (raise) ScriptCompileErrorHandler(v, description, source, line, column);
    nString text = nString::Format("%s:%d: %s", source ? source : "", (int)line, description);
    sq_throwerror(v, text.GetCStr());  // the machine's last error
    return false;
}

}  // namespace

int32_t ScriptNestingPastBound(const char* text, size_t size, int32_t bound, int32_t* column)
{
    int32_t depth = 0;
    int32_t line = 1;
    size_t lineStart = 0;
    for (size_t i = 0; i < size; ++i) {
        const char c = text[i];
        const char next = i + 1 < size ? text[i + 1] : '\0';
        if (c == '\n') {
            ++line;
            lineStart = i + 1;
        } else if (c == '#' || (c == '/' && next == '/')) {
            while (i + 1 < size && text[i + 1] != '\n')
                ++i;
        } else if (c == '/' && next == '*') {
            for (i += 2; i < size && !(text[i] == '*' && i + 1 < size && text[i + 1] == '/'); ++i)
                if (text[i] == '\n') {
                    ++line;
                    lineStart = i + 1;
                }
            ++i;
        } else if (c == '@' && next == '"') {
            // A verbatim string: lines of its own, "" for a quote.
            for (i += 2; i < size; ++i) {
                if (text[i] == '"') {
                    if (i + 1 < size && text[i + 1] == '"') ++i;
                    else break;
                } else if (text[i] == '\n') {
                    ++line;
                    lineStart = i + 1;
                }
            }
        } else if (c == '"' || c == '\'') {
            // A string or a character, on one line: '\' escapes the next character.
            for (++i; i < size && text[i] != c && text[i] != '\n'; ++i)
                if (text[i] == '\\' && i + 1 < size && text[i + 1] != '\n') ++i;
            if (i < size && text[i] == '\n') --i;  // counted as a line above
        } else if (c == '(' || c == '[' || c == '{') {
            if (++depth > bound) {
                if (column) *column = int32_t(i - lineStart) + 1;
                return line;
            }
        } else if (c == ')' || c == ']' || c == '}') {
            if (depth > 0) --depth;
        }
    }
    return 0;
}

bool ScriptCompileTakeError(const char* description, int64_t line, int64_t column)
{
    Capture* capture = t_capture;
    if (!capture) return false;
    if (!capture->taken) {
        capture->taken = true;
        capture->description.Set(description ? description : "");
        capture->line = line;
        capture->column = column;
    }
    return true;
}

bool ScriptCompileText(HSQUIRRELVM v, const char* text, int64_t size, const char* source, bool raise)
{
    if (size < 0) size = text ? (int64_t)std::strlen(text) : 0;
    int32_t column = 0;
    if (const int32_t line = ScriptNestingPastBound(text, size_t(size), ScriptNestingBound, &column)) {
        char description[64];
        std::snprintf(description, sizeof(description), "brackets nested more than %d deep", (int)ScriptNestingBound);
        return Fail(v, description, source, line, column, raise);
    }
    uint64_t allowed = nScriptStack::Left();
    allowed = allowed == 0 ? kCompileUnknownBytes : allowed > kCompileReserveBytes * 2 ? allowed - kCompileReserveBytes
                                                                                       : allowed / 2;
    if (allowed > kCompileStackBytes) allowed = kCompileStackBytes;
    Reader reader = {text, size, 0, 1, static_cast<const char*>(__builtin_frame_address(0)) - allowed, 0};
    Capture capture;
    Capture* const outer = t_capture;
    t_capture = &capture;
    const SQInteger top = sq_gettop(v);
    const bool compiled = SQ_SUCCEEDED(sq_compile(v, ReadNext, &reader, source, SQTrue));
    t_capture = outer;
    if (reader.stoppedLine) {
        // Whatever the compiler made of the text cut short, it is not the script.
        sq_settop(v, top);
        return Fail(v, "source nested too deep to compile", source, reader.stoppedLine, 0, raise);
    }
    if (!compiled && raise && capture.taken)
        ScriptCompileErrorHandler(v, capture.description.GetCStr(), source, capture.line, capture.column);
    return compiled;
}

namespace {

// compilestring(text, [name]): the closure of text.
SQInteger CompileString(HSQUIRRELVM v)
{
    const SQChar* text = 0;
    const SQChar* name = "unnamedbuffer";
    sq_getstring(v, 2, &text);
    if (sq_gettop(v) > 2 && sq_gettype(v, 3) == OT_STRING) sq_getstring(v, 3, &name);
    if (!ScriptRunGuarded([&] { return ScriptCompileText(v, text, sq_getsize(v, 2), name, false); })) return SQ_ERROR;
    return 1;
}

// Reads a file whole as the library's loadfile would open it; false when it cannot be opened.
bool ReadWhole(const char* path, std::vector<char>* out)
{
    FILE* file = std::fopen(path, "rb");
    if (!file) return false;
    char chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0)
        out->insert(out->end(), chunk, chunk + got);
    const bool read = !std::ferror(file);
    std::fclose(file);
    return read;
}

// The library's own function (the closure's free variable) on the arguments of this call.
SQInteger CallLibrary(HSQUIRRELVM v)
{
    const SQInteger params = sq_gettop(v) - 1;  // 'this' and the arguments, the free variable above
    sq_push(v, -1);
    for (SQInteger i = 1; i <= params; ++i)
        sq_push(v, i);
    if (SQ_FAILED(sq_call(v, params, SQTrue, SQFalse))) return SQ_ERROR;
    return 1;
}

// loadfile(path, [raiseerror]) and dofile(path, [raiseerror]): the file's closure, or what it
// returns when run with this call's 'this'. Text in UTF-8 (a byte-order mark skipped) compiles
// here; a compiled closure, UTF-16 text and a file that cannot be read go to the library.
SQInteger LoadOrRun(HSQUIRRELVM v, bool run)
{
    const SQChar* path = 0;
    SQBool raise = SQFalse;
    sq_getstring(v, 2, &path);
    if (sq_gettop(v) > 3 && sq_gettype(v, 3) == OT_BOOL) sq_getbool(v, 3, &raise);
    std::vector<char> text;
    if (!ReadWhole(path, &text)) return CallLibrary(v);
    size_t start = 0;
    if (text.size() >= 2) {
        const unsigned char a = (unsigned char)text[0], b = (unsigned char)text[1];
        if ((a == 0xFA && b == 0xFA) || (a == 0xFF && b == 0xFE) || (a == 0xFE && b == 0xFF)) return CallLibrary(v);
        if (a == 0xEF && b == 0xBB) {
            if (text.size() < 3 || (unsigned char)text[2] != 0xBF) return CallLibrary(v);
            start = 3;
        }
    }
    text.push_back('\0');
    if (!ScriptCompileText(v, text.data() + start, int64_t(text.size() - 1 - start), path, raise != SQFalse))
        return SQ_ERROR;
    if (!run) return 1;
    sq_push(v, 1);  // this
    if (SQ_FAILED(sq_call(v, 1, SQTrue, SQTrue))) return SQ_ERROR;
    return 1;
}

// Memory the system refuses the reading or the compile stops the script here, at the library's door.
SQInteger LoadFile(HSQUIRRELVM v)
{
    return ScriptRunGuarded([v] { return LoadOrRun(v, false); });
}
SQInteger DoFile(HSQUIRRELVM v)
{
    return ScriptRunGuarded([v] { return LoadOrRun(v, true); });
}

// Replaces the function name of the table on top with fn, the old one its free variable.
void Replace(HSQUIRRELVM v, const char* name, SQFUNCTION fn, const char* mask)
{
    sq_pushstring(v, name, -1);
    sq_pushstring(v, name, -1);
    if (SQ_FAILED(sq_rawget(v, -3))) sq_pushnull(v);
    sq_newclosure(v, fn, 1);
    sq_setparamscheck(v, -2, mask);
    sq_setnativeclosurename(v, -1, name);
    sq_newslot(v, -3, SQFalse);
}

}  // namespace

void ScriptRegisterCompiling(HSQUIRRELVM v)
{
    Replace(v, "compilestring", CompileString, ".ss");
    Replace(v, "loadfile", LoadFile, ".sb");
    Replace(v, "dofile", DoFile, ".sb");
}
