#!/usr/bin/env python3
"""Writes the fan-out level into a folder: f0.nms to f16.nms, each under 1 KB. Every fK.nms
places three instances of f(K+1).nms side by side, 16 templates deep (within the nesting the
player allows), and f16.nms holds one trigger: set up whole, the level would copy 3^16
(43,046,721) triggers and 64,570,080 instances.

    make_fan_out.py <folder>
"""
import os
import sys

DEPTH = 16


def level(k):
    lines = ["<NML=1.0>", "<Scene=", "    <Items="]
    if k < DEPTH:
        for uid, (name, x) in enumerate((("a", -1.0), ("b", 0.0), ("c", 1.0)), start=1):
            lines.append('        <Instance= <MItem= <Id="%s"> <UId=%d> <Active> > <Item= <Position= <X=%.1f> <Y=0.0> <Z=0.0> > >'
                         ' <Template="f%d.nms"> >' % (name, uid, x, k + 1))
    else:
        lines.append('        <Trigger= <MItem= <Id="zone"> <UId=1> <Active> > >')
    lines += ["    >", ">", ""]
    return "\n".join(lines)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for k in range(DEPTH + 1):
        text = level(k)
        assert len(text) < 1024
        with open(os.path.join(folder, "f%d.nms" % k), "w") as out:
            out.write(text)


if __name__ == "__main__":
    main()
