#ifndef N_SCRIPTCOMPILE_H
#define N_SCRIPTCOMPILE_H

#include <cstddef>
#include <cstdint>

typedef struct SQVM* HSQUIRRELVM;

// Compiling script text within bounds. The script library's compiler descends once for every
// nesting of the source (a bracket, an operand, an 'else if', an assignment), on the native
// stack, with no bound of its own: a source nested tens of thousands deep would take the process
// down. So text is compiled only when its brackets nest at most ScriptNestingBound deep, and
// while the compiler has native stack left; past either it is a compile error at the line it
// reached: "brackets nested more than 1000 deep" or "source nested too deep to compile".
enum
{
    ScriptNestingBound = 1000
};

// As sq_compilebuffer: on success the closure pushed; on failure nothing pushed and the error
// the machine's last error. A raised error reaches ScriptCompileErrorHandler with its source and
// line, as the library's own do.
bool ScriptCompileText(HSQUIRRELVM v, const char* text, int64_t size, const char* source, bool raise);

// The compiler's error, when a compile of ScriptCompileText is running on this thread: kept for
// it (true) instead of being reported at once.
bool ScriptCompileTakeError(const char* description, int64_t line, int64_t column);

// The line (1 on) where the brackets of text first nest deeper than bound, skipping strings
// and comments as the compiler reads them; 0 when they never do.
int32_t ScriptNestingPastBound(const char* text, size_t size, int32_t bound, int32_t* column);

// compilestring, loadfile and dofile in the table on top of the stack, in place of the
// libraries' own, compiling with ScriptCompileText (compiled files and other encodings than
// UTF-8 go on to the library's own).
void ScriptRegisterCompiling(HSQUIRRELVM v);

#endif
