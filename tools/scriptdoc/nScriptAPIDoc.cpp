/*
 * Turns the description strings of the binding tables into Markdown pages, checking each against
 * its argument mask. ScriptDocWrite walks ScriptDocPages and, for each section, writes a line of
 * links, then for each function or method a heading, a signature and the text, and for each
 * constants table a Markdown table. A description reads "(name: type, ...) -> result | Text."
 * Split takes it apart, MaskEntries turns the mask into one entry per argument, and TypeArgs gives
 * each argument its type from its entry or checks the type written. A row that does not read is
 * still written, as "Not described yet.", and its problem is added to the caller's list.
 */
#include "tools/scriptdoc/nScriptAPIDoc.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <sstream>

#include "script/nCObject.h"
#include "script/nScriptBinding.h"
#include "scriptapi/nScriptAPI.h"

namespace {

// The mask's entries after 'this': each the letters of one argument ("s|i" gives "si").
bool MaskEntries(const char* mask, std::vector<std::string>& entries, std::string& problem)
{
    entries.clear();
    // A null mask gives no entries and no problem, so the row reads as taking no arguments.
    if (!mask) return true;
    std::vector<std::string> all;
    bool joined = false;
    // Example: ".s|ii" gives "." then "s"; the '|' joins the next 'i' into "si"; the last 'i'
    // starts its own entry. The result is [".", "si", "i"], and the entries returned are ["si",
    // "i"]. Spaces are skipped anywhere.
    for (const char* p = mask; *p; ++p) {
        if (*p == ' ') continue;
        if (*p == '|') {
            joined = true;
            continue;
        }
        if (joined && !all.empty()) all.back() += *p;
        else all.push_back(std::string(1, *p));
        joined = false;
    }
    // The first entry stands for 'this' and must be "." by itself; ".|s" joins it into ".s" and
    // fails here.
    if (all.empty() || all[0] != ".") {
        problem = "the mask does not begin with '.'";
        return false;
    }
    entries.assign(all.begin() + 1, all.end());
    return true;
}

const char* LetterType(char letter)
{
    switch (letter) {
        case 'i': return "integer";
        case 'f': return "float";
        case 'n': return "number";
        case 's': return "string";
        case 'b': return "bool";
        case 't': return "table";
        case 'a': return "array";
        case 'c': return "function";
        case 'x': return "instance";
        // Any other letter, '.' included, reads as any value.
        default: return "any";
    }
}

// The type a mask entry gives by itself ("string or integer").
std::string EntryType(const std::string& entry)
{
    std::string out;
    // Example: "si" gives "string or integer".
    for (char letter : entry) out += (out.empty() ? "" : " or ") + std::string(LetterType(letter));
    return out;
}

bool NeedsType(const std::string& entry)
{
    // The mask alone cannot say which class an instance ('x') is or what an any-value argument
    // ('.') is, so these entries need a type written in the description.
    return entry.find('x') != std::string::npos || entry.find('.') != std::string::npos;
}

// The words an instance's type may be: the object kinds (the EngineType constants' names),
// the math classes, the classes the scripts declare, any object or any instance.
const std::set<std::string>& InstanceWords()
{
    static std::set<std::string> words;
    if (words.empty()) {
        // Kinds below objectTypeCThread are not counted. Each name is made as
        // ScriptDocBaseConstants makes its names, but without the "EngineType" prefix.
        for (int32_t kind = objectTypeCThread; kind < objectTypeCount; ++kind) {
            std::string name;
            for (const char* p = GetObjectTypeName(kind); *p; ++p)
                if (*p != ' ') name += *p;
            words.insert(name);
        }
        for (const char* w : {"Vector", "Matrix3", "Matrix4", "MinMax", "Rect", "object", "instance"}) words.insert(w);
    }
    return words;
}

bool IsScalarWord(const std::string& w)
{
    for (const char* s : {"integer", "float", "number", "string", "bool", "table", "array", "function", "null", "any"})
        if (w == s) return true;
    return false;
}

std::string Trim(const std::string& s)
{
    // Only blanks are trimmed; tabs and line breaks stay.
    size_t b = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
    return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

// A type written in a description: words joined by " or ", each a kind or class, or for an
// argument of any value also a plain type.
bool CheckType(const std::string& type, bool anyValue, std::string& problem)
{
    // Example: "Vector or integer" is split at each " or ". "Vector" is always a word here, but
    // "integer" passes only when anyValue is set, which TypeArgs does when the mask entry holds
    // '.'. The first word that fails is the one named in the problem.
    size_t at = 0;
    while (true) {
        size_t next = type.find(" or ", at);
        std::string word = type.substr(at, next == std::string::npos ? std::string::npos : next - at);
        if (!InstanceWords().count(word) && !(anyValue && IsScalarWord(word))) {
            problem = "unknown type '" + word + "'";
            return false;
        }
        if (next == std::string::npos) return true;
        at = next + 4;
    }
}

// "(args) -> result | text" into its parts, the arguments unchecked.
bool Split(const char* doc, ScriptDocEntry& out, std::string& problem)
{
    // Example: "(name: string, count?) -> bool | Sets it." gives the arguments "name: string,
    // count?", a result of "bool" and the text "Sets it."
    out = ScriptDocEntry();
    if (!doc || !*doc) {
        problem = "no description";
        return false;
    }
    std::string d = doc;
    if (d[0] != '(') {
        problem = "the description does not begin with its arguments in parentheses";
        return false;
    }
    // The first ')' ends the arguments, so a written type cannot hold one. A " | " found before it
    // is rejected.
    size_t close = d.find(')');
    size_t bar = d.find(" | ");
    if (close == std::string::npos || bar == std::string::npos || bar < close) {
        problem = "the description needs '(arguments)', then ' | ' and the text";
        return false;
    }
    std::string args = d.substr(1, close - 1);
    std::string between = d.substr(close + 1, bar - close - 1);
    out.text = Trim(d.substr(bar + 3));
    if (!between.empty()) {
        // Between ')' and " | " there must be nothing, or " -> " followed by a result that is not
        // blank.
        if (between.compare(0, 4, " -> ") != 0 || Trim(between.substr(4)).empty()) {
            problem = "after the arguments comes ' -> result' or nothing";
            return false;
        }
        out.result = Trim(between.substr(4));
    }
    if (out.text.empty() || out.text.back() != '.') {
        problem = "the text is empty or does not end with a full stop";
        return false;
    }
    std::stringstream list(args);
    std::string item;
    // The empty-args test keeps "()" from giving one argument with an empty name.
    while (!args.empty() && std::getline(list, item, ',')) {
        item = Trim(item);
        ScriptDocArg arg;
        size_t colon = item.find(':');
        arg.name = Trim(item.substr(0, colon));
        if (colon != std::string::npos) arg.type = Trim(item.substr(colon + 1));
        // A '?' after the name marks an argument that may be left out ("count?"). A '?' after the
        // type marks one that may be null ("item: Item?").
        if (!arg.name.empty() && arg.name.back() == '?') {
            arg.optional = true;
            arg.name.pop_back();
        }
        if (!arg.type.empty() && arg.type.back() == '?') {
            arg.nullable = true;
            arg.type.pop_back();
        }
        if (arg.name.empty() || (colon != std::string::npos && arg.type.empty())) {
            problem = "an argument without name or type: '" + item + "'";
            return false;
        }
        for (char c : arg.name)
            if (!isalnum((unsigned char)c) && c != '_') {
                problem = "an argument's name is one word: '" + item + "'";
                return false;
            }
        out.args.push_back(arg);
    }
    return true;
}

// Gives each argument its type from the mask entry, or checks the one written.
bool TypeArgs(ScriptDocEntry& out, const std::vector<std::string>& entries, std::string& problem)
{
    for (size_t i = 0; i < out.args.size(); ++i) {
        ScriptDocArg& arg = out.args[i];
        // Arguments past the mask's entries get "." (any value), so they need a written type. Only
        // methods can reach this, because ScriptDocReadFunction requires the counts to match.
        const std::string entry = i < entries.size() ? entries[i] : ".";
        if (!NeedsType(entry)) {
            if (!arg.type.empty()) {
                problem = "argument '" + arg.name + "' takes its type from the mask";
                return false;
            }
            arg.type = EntryType(entry);
            continue;
        }
        if (arg.type.empty()) {
            problem = "argument '" + arg.name + "' needs its type (the mask says only '" + EntryType(entry) + "')";
            return false;
        }
        if (!CheckType(arg.type, entry.find('.') != std::string::npos, problem)) {
            problem = "argument '" + arg.name + "': " + problem;
            return false;
        }
    }
    return true;
}

std::string Escape(const std::string& s)
{
    std::string out;
    for (char c : s) {
        // A '|' is escaped so that a description does not split its Markdown table cell.
        if (c == '|') out += '\\';
        out += c;
    }
    return out;
}

std::string Anchor(const std::string& name)
{
    // Keeps letters, digits, '_' and '-', lowercased, so "SetPosition" links to "#setposition" as
    // the heading "### SetPosition" gets.
    std::string out;
    for (char c : name)
        if (isalnum((unsigned char)c) || c == '_' || c == '-') out += (char)tolower((unsigned char)c);
    return out;
}

std::string Signature(const std::string& name, const ScriptDocEntry& e)
{
    // Example: a plain "a" of integer and an optional, nullable "b" of string, with result bool,
    // give "f(a: integer[, b: string or null]) -> bool".
    std::string s = name + "(";
    bool first = true;
    for (const ScriptDocArg& a : e.args) {
        std::string one = a.name + ": " + a.type + (a.nullable ? " or null" : "");
        if (a.optional) s += "[" + std::string(first ? "" : ", ") + one + "]";
        else s += (first ? "" : ", ") + one;
        first = false;
    }
    s += ")";
    if (!e.result.empty()) s += " -> " + e.result;
    return s;
}

void WriteEntry(std::ostringstream& md, const std::string& heading, const std::string& signature, const std::string& text)
{
    md << "### " << heading << "\n\n`" << signature << "`\n\n"
       << text << "\n\n";
}

void WriteIndex(std::ostringstream& md, const std::vector<std::string>& names)
{
    if (names.empty()) return;
    for (size_t i = 0; i < names.size(); ++i) md << (i ? ", " : "") << "[" << names[i] << "](#" << Anchor(names[i]) << ")";
    md << "\n\n";
}

void WriteFunctions(std::ostringstream& md, const ScriptFunctionDecl* table, std::vector<std::string>& problems)
{
    std::vector<std::string> names;
    // Each table ends at its first row with a null name.
    for (const ScriptFunctionDecl* f = table; f->name; ++f) names.push_back(f->name);
    WriteIndex(md, names);
    for (const ScriptFunctionDecl* f = table; f->name; ++f) {
        ScriptDocEntry e;
        std::string problem;
        if (!ScriptDocReadFunction(f->doc, f->mask, e, problem)) {
            problems.push_back(std::string(f->name) + ": " + problem);
            // When the row does not read, the raw mask is shown in place of a signature.
            WriteEntry(md, f->name, std::string(f->name) + " " + f->mask, "Not described yet.");
            continue;
        }
        WriteEntry(md, f->name, Signature(f->name, e), e.text);
    }
}

void WriteMethods(std::ostringstream& md, const ScriptMemberDecl* table, std::vector<std::string>& problems)
{
    std::vector<std::string> names;
    for (const ScriptMemberDecl* m = table; m->name; ++m) names.push_back(m->name);
    WriteIndex(md, names);
    for (const ScriptMemberDecl* m = table; m->name; ++m) {
        ScriptDocEntry e;
        std::string problem;
        if (!ScriptDocReadMethod(m->doc, m->mask, m->params, e, problem)) {
            problems.push_back(std::string("CObject.") + m->name + ": " + problem);
            WriteEntry(md, m->name, std::string("object.") + m->name + "()", "Not described yet.");
            continue;
        }
        WriteEntry(md, m->name, "object." + Signature(m->name, e), e.text);
    }
}

std::string ConstantValue(const ScriptConstantDecl& c)
{
    // Otherwise the constant is a null object, and nullObjectType names its kind, blanks removed
    // as in the kind words.
    if (c.nullObjectType == ScriptConstantInteger) return std::to_string((long long)c.value);
    std::string kind;
    for (const char* p = GetObjectTypeName(c.nullObjectType); *p; ++p)
        if (*p != ' ') kind += *p;
    return "a null " + kind;
}

void WriteConstants(std::ostringstream& md, const ScriptConstantDecl* table, std::vector<std::string>& problems)
{
    // The table header is written even when the table has no rows.
    md << "| constant | value | meaning |\n|---|---|---|\n";
    for (const ScriptConstantDecl* c = table; c->name; ++c) {
        std::string doc = c->doc ? Trim(c->doc) : "";
        if (doc.empty()) {
            problems.push_back(std::string(c->name) + ": no description");
            doc = "Not described yet.";
        }
        md << "| `" << c->name << "` | " << ConstantValue(*c) << " | " << Escape(doc) << " |\n";
    }
    md << "\n";
}

}  // namespace

bool ScriptDocReadFunction(const char* doc, const char* mask, ScriptDocEntry& out, std::string& problem)
{
    std::vector<std::string> entries;
    // A function's mask names every argument, so the description must name exactly as many, none
    // of them optional.
    if (!MaskEntries(mask, entries, problem) || !Split(doc, out, problem)) return false;
    if (out.args.size() != entries.size()) {
        problem = "the mask takes " + std::to_string(entries.size()) + " arguments, the description names " + std::to_string(out.args.size());
        return false;
    }
    for (const ScriptDocArg& a : out.args)
        if (a.optional) {
            problem = "argument '" + a.name + "' cannot be left out: the mask counts every argument";
            return false;
        }
    return TypeArgs(out, entries, problem);
}

bool ScriptDocReadMethod(const char* doc, const char* mask, SQInteger params, ScriptDocEntry& out, std::string& problem)
{
    std::vector<std::string> entries;
    if (!MaskEntries(mask ? mask : ".", entries, problem) || !Split(doc, out, problem)) return false;
    // Arguments that may be left out must all come after the required ones, and required counts
    // only those.
    size_t required = 0;
    bool optionalSeen = false;
    for (const ScriptDocArg& a : out.args) {
        if (a.optional) optionalSeen = true;
        else if (optionalSeen) {
            problem = "argument '" + a.name + "' follows one that may be left out";
            return false;
        } else ++required;
    }
    // params counts 'this' as well, and a negative value means "at least". Example: -3 needs
    // exactly 2 required arguments and allows optional ones after them; 3 needs exactly 2 and
    // allows none that may be left out.
    const SQInteger least = (params < 0 ? -params : params) - 1;
    if ((SQInteger)required != least || (params > 0 && optionalSeen)) {
        problem = "the method takes " + std::string(params < 0 ? "at least " : "") + std::to_string((long long)least) +
                  " arguments, the description names " + std::to_string(required) + (optionalSeen ? " and more it may leave out" : "");
        return false;
    }
    return TypeArgs(out, entries, problem);
}

std::map<std::string, std::string> ScriptDocWrite(std::vector<std::string>& problems)
{
    std::map<std::string, std::string> pages;
    for (const ScriptDocPage& page : ScriptDocPages()) {
        std::ostringstream md;
        // Every page starts with the same notice, so --check compares it too.
        md << "<!-- Written by tools/scriptdoc from the script API's tables; edit the descriptions there. -->\n\n";
        md << "# " << page.title << "\n\n"
           << page.intro << "\n\n";
        for (const ScriptDocSection& section : page.sections) {
            md << "## " << section.title << "\n\n";
            if (section.intro && *section.intro) md << section.intro << "\n\n";
            if (section.functions) WriteFunctions(md, section.functions, problems);
            if (section.methods) WriteMethods(md, section.methods, problems);
            if (section.constants) WriteConstants(md, section.constants, problems);
        }
        std::string text = md.str();
        while (text.size() > 1 && text[text.size() - 1] == '\n' && text[text.size() - 2] == '\n') text.pop_back();
        // Two pages with the same file name would leave only the later one.
        pages[page.file] = text;
    }
    return pages;
}
