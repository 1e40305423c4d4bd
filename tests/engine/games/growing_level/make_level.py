#!/usr/bin/env python3
"""Writes the files of the growing-level game into a copy of it:
    make_level.py <game folder> <player's engine.cfg>
"part.nms", a part of a level of 200 objects; "big.nms", a level of 100,000 objects (a big level,
some 12 MB of file); "models/grid.nml", a geometry of 64 x 64 quads; and "engine.cfg", the
player's own."""
import os
import shutil
import sys


def scene(count, prefix):
    items = "\n".join(
        '        <MObject= <MItem= <Id="%s%d"> <UId=%d> <Active> > <Object= <Item= <Position= <X=%d.0> <Y=0.0> <Z=%d.0> > > > >'
        % (prefix, i, 1000 + i, i % 100, i // 100) for i in range(count))
    return "<NML=1.0>\n<Scene=\n    <Items=\n%s\n    >\n>\n" % items


def grid(side):
    vertices = "\n".join("\t\t<Vector=<X=%d.0><Y=0.0><Z=%d.0>>" % (x, z) for z in range(side + 1) for x in range(side + 1))
    polygons = "\n".join(
        "\t\t<Polygon=<Count=4><Material=0><Index=%d><Index=%d><Index=%d><Index=%d>>"
        % (z * (side + 1) + x, z * (side + 1) + x + 1, (z + 1) * (side + 1) + x + 1, (z + 1) * (side + 1) + x)
        for z in range(side) for x in range(side))
    return ("<NML=1.0>\n<Geometry=\n\t<Materials=\n\t\t<Material= <Id=\"ground\"> <Diffuse=<X=0.5><Y=0.6><Z=0.3><W=1.0>> >\n\t>\n"
            "\t<RenderWord=<Lit>>\n\t<AVertex=<Count=%d><Data=\n%s\n\t>>\n\t<APolygon=<Count=%d><BindingCount=%d><Data=\n%s\n\t>>\n>\n"
            % ((side + 1) ** 2, vertices, side * side, 4 * side * side, polygons))


def main():
    game, player_config = sys.argv[1], sys.argv[2]
    os.makedirs(os.path.join(game, "models"), exist_ok=True)
    for name, text in (("part.nms", scene(200, "part")), ("big.nms", scene(100000, "big")),
                       (os.path.join("models", "grid.nml"), grid(64))):
        with open(os.path.join(game, name), "w") as f:
            f.write(text)
    shutil.copyfile(player_config, os.path.join(game, "engine.cfg"))


main()
