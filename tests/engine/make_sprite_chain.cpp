// Writes the 2D scene of the ui-chains game: sprites in a chain, each the child of the one
// before and one pixel right of it, linked from the top down in the file's "Links". The
// end-to-end player tests generate it at build time rather than keep a file of megabytes:
// make_sprite_chain <2D scene file> <sprite count>. Exit code 0 on success.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char** argv)
{
    const int count = argc == 3 ? std::atoi(argv[2]) : 0;
    if (count < 2) {
        std::fprintf(stderr, "usage: make_sprite_chain <2D scene file> <sprite count, at least 2>\n");
        return 2;
    }
    std::string text = "<NML=1.0>\n<Scene2d= <Version=1>\n<Sprites=\n";
    for (int i = 0; i < count; ++i)
        text += "<Sprite2d= <Id=\"s" + std::to_string(i) + "\"> <Uid=" + std::to_string(i) +
                "> <Position= <X=" + (i ? "1.0" : "0.0") + "> <Y=" + (i ? "0.0" : "100.0") +
                "> > <Size= <X=4.0> <Y=4.0> > >\n";
    text += ">\n<Links=\n";
    for (int i = 1; i < count; ++i)
        text += "<Link= <Item=" + std::to_string(i) + "> <Link=" + std::to_string(i - 1) + "> >\n";
    text += ">\n>\n";
    std::ofstream out(argv[1], std::ios::binary);
    out.write(text.data(), (std::streamsize)text.size());
    return out.good() ? 0 : 1;
}
