// quazel-pack: packs a game folder into the archive the player runs without arguments.
//   quazel-pack <game folder> [<archive>]      (the archive is "resource.qza" by default)
// Exit code 0 when the archive is written, 1 when packing failed, 2 for a bad command line.

#include <cstdio>
#include <string>

#include "core/nLog.h"
#include "tools/pack/nGamePacker.h"

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        fprintf(stderr, "usage: quazel-pack <game folder> [<archive>]   (the archive is resource.qza by default)\n");
        return 2;
    }
    const char* archive = argc == 3 ? argv[2] : "resource.qza";
    nGamePack pack;
    if (!nPackGame(argv[1], archive, pack)) return 1;
    *g_log << "Packed " << pack.files << " files (" << std::to_string(pack.bytes).c_str() << " bytes) into '" << archive << "'";
    if (pack.bootstrap)
        *g_log << "; with no arguments beside it the player starts '" << pack.start.c_str() << "'.\n";
    else
        *g_log << ".\n";
    return 0;
}
