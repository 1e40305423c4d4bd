#ifndef N_IOPATH_H
#define N_IOPATH_H
// nIOPath: how a path names a file, the same on every file system: the disk, the memory cache,
// an archive, and the packer that turns a folder into an archive.
//
// Spelling: the IO layer reads every path in one normal form before it asks a file system
// (Normalize), so that "./models/orb.nml", "models//orb.nml", "parts/../models/orb.nml" and
// "models\orb.nml" are one path.
//
// Letter case: each folder of a path, and then its file, is found as written when it is there,
// else as the one equal to it ignoring the case of the letters A to Z; of several such, the first
// in byte order (FoundBefore). Other bytes (digits, punctuation, UTF-8) compare as they are.

#include <cstddef>
#include <cstdint>
#include <string>

namespace nIOPath {

// The normal form: '\' read as '/', runs of '/' as one, "." parts and empty parts dropped, ".."
// taking back the folder before it ("a/b/../c" is "a/c"). A ".." with no folder before it stays
// ("a/../../c" is "../c": above the path's root, which no archive reaches). A leading '/' (an
// absolute path), a leading "disc:" and a final '/' (a folder, which no file is) stay; every
// other character stays as it is. "" and "." give "".
std::string Normalize(const char* path);
// A path in normal form that begins above its root ("..", "../x").
bool ClimbsAboveRoot(const char* normalized);

// The letter-case rule.
char FoldCase(char c);                                                // A to Z lowered, every other byte as it is
uint32_t FoldedHashStep(uint32_t hash, char c);                       // the string hash's step (h * 37 + c) over c folded
bool EqualIgnoringCase(const char* a, const char* b, size_t length);  // the same length characters, folded
std::string FoldedKey(const char* text, size_t length);               // one key for every spelling of a name
// Of two spellings of one name (equal ignoring case, length characters each), neither of them
// the one written: true when a path finds a rather than b.
bool FoundBefore(const char* a, const char* b, size_t length);

}  // namespace nIOPath

#endif
