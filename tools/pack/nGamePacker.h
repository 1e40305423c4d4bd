#ifndef N_GAMEPACKER_H
#define N_GAMEPACKER_H
// nGamePacker: packs a game folder into one archive that the player runs without arguments
// ("resource.qza" beside it). Every regular file below the folder becomes one compressed entry
// named by its path inside the folder ("scripts/level.nut"), in name order; the archive being
// written is left out when it lies inside the folder. Failures are one log line each and leave
// no archive behind.
//
// The player finds a path in an archive as in a folder, whatever its letter case (the name as
// written first). Files, or folders, of one folder whose names differ only in letter case are all
// packed, with one warning line a group: where letter case does not matter they cannot all be.
#include <cstdint>
#include <string>

struct nGamePack
{
    int files = 0;           // entries written
    uint64_t bytes = 0;      // their bytes before compression
    bool bootstrap = false;  // the folder has a bootstrap.txt at its top
    std::string start;       // the game that bootstrap.txt starts (its Input), when it has one
};

// Writes the archive (through "<archive>.part", renamed when complete), making its folder when
// it does not exist. False, with one line, when the folder cannot be read, its bootstrap.txt
// cannot be read or starts a file the folder does not hold (both found in any letter case), a
// file is larger than an archive entry can be, or the archive cannot be written. A folder
// without bootstrap.txt is packed with a warning: the player runs such an archive only when
// named on its command line (-A).
bool nPackGame(const char* folder, const char* archive, nGamePack& pack);

#endif
