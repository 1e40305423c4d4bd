#!/usr/bin/env python3
"""Writes the geometry of the merge-bounds game as NML: "crate", a cube of side 1 around its
origin (8 vertices, 6 quads facing out). Run it from anywhere; it writes into models/ beside it."""
import os

HERE = os.path.dirname(os.path.abspath(__file__))


def main():
    vertices = [(x, y, z) for z in (-0.5, 0.5) for y in (-0.5, 0.5) for x in (-0.5, 0.5)]
    quads = [(0, 2, 3, 1), (4, 5, 7, 6), (0, 1, 5, 4), (2, 6, 7, 3), (0, 4, 6, 2), (1, 3, 7, 5)]
    lines = ["<NML=1.0>", "// A cube of side 1 around its origin. Written by make_models.py.", "<Geometry="]
    lines.append("\t<Materials= <Material= <Id=\"crate\"> <Diffuse=<X=0.6><Y=0.4><Z=0.2><W=1.0>> > >")
    lines.append("\t<AVertex=<Count=%d><Data=" % len(vertices))
    for x, y, z in vertices:
        lines.append("\t\t<Vector=<X=%.1f><Y=%.1f><Z=%.1f>>" % (x, y, z))
    lines.append("\t>>")
    lines.append("\t<APolygon=<Count=%d><BindingCount=%d><Data=" % (len(quads), 4 * len(quads)))
    for q in quads:
        lines.append("\t\t<Polygon=<Count=4><Material=0>%s>" % "".join("<Index=%d>" % i for i in q))
    lines.append("\t>>")
    lines.append(">")
    os.makedirs(os.path.join(HERE, "models"), exist_ok=True)
    with open(os.path.join(HERE, "models", "crate.nml"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
