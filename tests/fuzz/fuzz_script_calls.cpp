// Fuzz target of script-API calls as a game's script makes them, with deep metamethod chains.
//
// The input is read as a list of steps; each becomes one statement of a script function that the
// project's script machine (with the whole script API registered) calls once from the engine:
// - recursions up to 255 levels deep doing Vector, Matrix3 or Matrix4 arithmetic through their
//   metamethods at every level;
// - chains of a script class whose metamethods call one another (up to 127 nested, past the
//   library's hundred nested native calls), run directly, through acall, in a thread the script
//   makes, or throwing at their bottom;
// - sort comparisons through metamethods, and calls of the Vector and Matrix methods and of the
//   script API's maths functions with numbers of the input's choosing (zeros, huge values,
//   infinities, NaN);
// - try blocks around the next step;
// - loops of up to 63 rounds over engine functions (the clock and one of the calls above), each
//   round in a try of its own;
// - deep data: chains of tables, arrays, class instances or closures up to 256,000 links long
//   (300,000 links an input), dropped, collected while kept, collected as a ring, or kept in a
//   global to the machine's closing;
// - deep sources compiled by compilestring in a try: brackets of the input's kinds nested up to
//   25,500 deep among strings and comments, and chains of unary operators, 'else if' and
//   assignments up to 255,000 long.
// Every input must end the call without a crash: with its result, a script error that kills the
// machine, or a caught one. The loops are short (the deep steps' helpers loop within the time
// bound) and the steps stay far within the call depth, so no input is stopped by a bound (a
// stopped machine keeps its memory).

#include <cstdint>
#include <cstdio>
#include <string>

#include "core/nIO.h"
#include "engine/nProject.h"
#include "hub/nOrvex.h"
#include "tests/fuzz/nFuzzSupport.h"
#include "tests/script/nMetamethodScripts.h"

namespace {

// A number the input chooses, as Squirrel text.
std::string Number(uint8_t b)
{
    static const char* const special[] = {"0.0", "-0.0", "1e30", "-1e30", "(1e30 * 1e30)", "(-1e30 * 1e30)",
                                          "((1e30 * 1e30) * 0.0)", "1e-30"};
    if (b < 8) return special[b];
    char text[32];
    std::snprintf(text, sizeof(text), "%.3f", ((int)b - 128) / 8.0);
    return text;
}

struct Reader
{
    const uint8_t* data;
    size_t size;
    size_t at;
    int32_t links;  // chain links the steps made so far
    bool More() const { return at < size; }
    uint8_t Byte() { return at < size ? data[at++] : 0; }
};

// Helpers of the deep steps: a chain of n links of a kind, and a text repeated n times (doubling).
const char* const kDeepScript =
    "class DeepLink { next = null; constructor(n) { next = n; } }\n"
    "function DeepCapture(t) { return function() { return t; }; }\n"
    "function DeepChain(kind, n) {\n"
    "  local t = null;\n"
    "  for (local i = 0; i < n; i++)\n"
    "    t = kind == 0 ? {next = t} : kind == 1 ? [t] : kind == 2 ? DeepLink(t) : DeepCapture(t);\n"
    "  return t;\n"
    "}\n"
    "function DeepRing(n) {\n"
    "  local first = {next = null};\n"
    "  local t = first;\n"
    "  for (local i = 1; i < n; i++) t = {next = t};\n"
    "  first.next = t;\n"
    "}\n"
    "g_deep <- [];\n"
    "function Repeat(s, n) {\n"
    "  local r = \"\";\n"
    "  for (; n > 0; n = n >> 1, s += s) if (n & 1) r += s;\n"
    "  return r;\n"
    "}\n"
    "function DeepSource(head, open, middle, close, n) {\n"
    "  try { compilestring(head + Repeat(open, n) + middle + Repeat(close, n) + \";\")(); } catch (e) {}\n"
    "}\n";

// A deep-data step: a chain of the input's kind and length, and what becomes of it.
std::string DeepData(Reader& r)
{
    const int kind = r.Byte() % 4;
    const int fate = r.Byte() % 4;
    int32_t links = (int32_t(r.Byte()) + 1) * 1000;
    if (links > 300000 - r.links) links = 300000 - r.links;
    if (links <= 0) return ";";
    r.links += links;
    const std::string chain = "DeepChain(" + std::to_string(kind) + ", " + std::to_string(links) + ")";
    switch (fate) {
        case 0: return "{ local t = " + chain + "; t = null; }";
        case 1: return "{ local t = " + chain + "; collectgarbage(); }";
        case 2: return "{ DeepRing(" + std::to_string(links) + "); collectgarbage(); }";
        default: return "g_deep.append(" + chain + ");";
    }
}

// Text as a Squirrel string literal.
std::string Quote(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + "\"";
}

// A deep-source step: nestings of the input's kinds compiled from a string, in a try.
std::string DeepSource(Reader& r)
{
    struct Nesting
    {
        const char *head, *open, *middle, *close;
    };
    static const Nesting nestings[] = {
        {"return ", "(", "1", ")"},
        {"return ", "[", "1", "]"},
        {"return ", "{x = ", "1", "}"},
        {"return ", "(@\")\" + ", "1", ")"},
        {"return ", "(/* ] */", "1", ")"},
        {"return ", "(\"(\\\"\" + ", "1", ")"},
        {"return ", "(\n// )\n", "1", ")"},
        {"return ", "- ", "1", ""},
        {"return ", "~", "1", ""},
        {"return ", "!", "1", ""},
        {"", "if (0) 1; else ", "1;", ""},
        {"local a = 0; ", "a = ", "1", ""},
    };
    const uint8_t which = r.Byte();
    const Nesting& n = nestings[which % (sizeof(nestings) / sizeof(nestings[0]))];
    const std::string count = std::to_string((int)r.Byte() * (which & 0x80 ? 1000 : 100));
    return "DeepSource(" + Quote(n.head) + ", " + Quote(n.open) + ", " + Quote(n.middle) + ", " + Quote(n.close) +
           ", " + count + ");";
}

std::string VectorText(Reader& r)
{
    return "Vector(" + Number(r.Byte()) + ", " + Number(r.Byte()) + ", " + Number(r.Byte()) + ")";
}

std::string MatrixText(Reader& r, int size)
{
    std::string text = size == 3 ? "Matrix3(" : "Matrix4(";
    for (int i = 0; i < size * size; ++i) text += (i ? ", " : "") + Number(r.Byte());
    return text + ")";
}

// One call of the Vector and Matrix methods or the maths functions (which of 5).
std::string EngineCall(Reader& r, int which)
{
    switch (which) {
        case 0: {
            static const char* const methods[] = {"Normalize()", "Len()", "Reverse()", "Clamp(0.0, 1.0)", "Dot(%V)",
                                                  "Cross(%V)", "AngleWithVector(%V)", "Dist(%V)", "ClampMagnitude(%N)",
                                                  "DivReal(%N)", "Min(%N)", "ApplyMatrix(%M)"};
            std::string call = methods[r.Byte() % (sizeof(methods) / sizeof(methods[0]))];
            const size_t v = call.find("%V"), n = call.find("%N"), m = call.find("%M");
            if (v != std::string::npos) call.replace(v, 2, VectorText(r));
            if (n != std::string::npos) call.replace(n, 2, Number(r.Byte()));
            if (m != std::string::npos) call.replace(m, 2, MatrixText(r, 4));
            return VectorText(r) + "." + call + ";";
        }
        case 1: return "MatrixToEuler(" + MatrixText(r, 4) + ", " + std::to_string(r.Byte() % 9) + ");";
        case 2: return "TransformationMatrix(" + VectorText(r) + ", " + VectorText(r) + ", " + VectorText(r) + ");";
        case 3: return "Mod(" + std::to_string((int)r.Byte() - 128) + ", " + std::to_string((int)r.Byte() - 128) + ");";
        default: return "(" + MatrixText(r, 3) + " * " + MatrixText(r, 3) + ").AsEuler(" + std::to_string(r.Byte() % 9) + ");";
    }
}

// One statement from the input; a try block wraps the step after it.
std::string Step(Reader& r, int nesting)
{
    const uint8_t op = r.Byte() % 17;
    const std::string depth = std::to_string(r.Byte());
    const std::string link = std::to_string(r.Byte() % 128);
    switch (op) {
        case 0: return "VectorLevels(" + depth + ");";
        case 1: return "Matrix3Levels(" + depth + ").m02;";
        case 2: return "Matrix4Levels(" + depth + ").m03;";
        case 3: return "ChainLevels(" + link + ");";
        case 4: return "ChainLevels.acall([this, " + link + "]);";
        case 5: return "newthread(ChainLevels).call(" + link + ");";
        case 6: return "ChainThrows(" + link + ");";
        case 7: return "[" + VectorText(r) + ", " + VectorText(r) + ", " + VectorText(r) +
                       "].sort(function(a, b) { return (a + b * 2.0).Len() <=> (b - a).Len(); });";
        case 8:
        case 9:
        case 10:
        case 11:
        case 12: return EngineCall(r, op - 8);
        case 15: return DeepData(r);
        case 16: return DeepSource(r);
        case 13:
            if (nesting > 8) return ";";
            return "try { " + Step(r, nesting + 1) + " } catch (e) {}";
        default: {
            const std::string rounds = std::to_string(r.Byte() % 64);
            return "for (local i = 0; i < " + rounds + "; i++) { try { SystemGetClock(); " + EngineCall(r, r.Byte() % 5) +
                   " } catch (e) {} }";
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static nQuietLog quiet;
    static bool ready = [] {
        g_log = &quiet;
        nIO::SetCurrentFS(nIO::GetMemoryFS());
        return true;
    }();
    (void)ready;
    if (size > 1 << 12) return 0;
    Reader r = {data, size, 0, 0};
    std::string script = kMetamethodScript;
    script += kDeepScript;
    script += "function Fuzz() {\n";
    for (int steps = 0; r.More() && steps < 64; ++steps) script += "  " + Step(r, 0) + "\n";
    script += "}\n";
    nFuzzStore("fuzz.nut", script.data(), script.size());

    nOrvex engine;
    nProject project(&engine);
    if (!project.Open(false)) abort();
    nSquirrelVM& vm = project.GetScriptVM();
    vm.RunFile("fuzz.nut", 0);
    if (vm.BeginCall("Fuzz", 0, 0)) vm.ExecuteCall(0);
    // A stopped call would be a bound passed, which no step can reach.
    if (vm.IsStopped()) abort();
    project.Close(true);
    return 0;
}
