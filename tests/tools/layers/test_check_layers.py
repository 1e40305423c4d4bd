#!/usr/bin/env python3
"""tools/check-layers.py's folder rule on small library pictures: a library nested in the folder of
a library below it fails when a library outside the folder lies between them."""

import os
import runpy
import sys
import types
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
# The tool's file name is no module name: its functions are taken from a run of the file.
check_layers = types.SimpleNamespace(
    **runpy.run_path(os.path.join(HERE, "..", "..", "..", "tools", "check-layers.py")))


def faults_of(owners, links):
    """owners: folder -> library; links: library -> the libraries it links directly."""
    def reach(library):
        return check_layers.closure(links, library)
    return check_layers.nesting_faults(owners, reach)


CORE = {"core": "qz_core"}
BELOW_SCENE = {"qz_render": {"qz_core"}, "qz_scene": {"qz_render"}}


class NestedFolders(unittest.TestCase):
    def test_pictures(self):
        cases = [
            # (what, owners, links, folders named in the faults)
            ("renderer inside its interface's folder, the scene between",
             dict(CORE, render="qz_render", scene="qz_scene", **{"render/gl": "qz_render_gl"}),
             dict(BELOW_SCENE, qz_render_gl={"qz_scene", "qz_render"}), ["render/gl"]),
            ("mixer beside its interface in a folder without a library, the resources between",
             dict(CORE, resources="qz_resources", **{"audio/mixer": "qz_mixer", "audio/soft": "qz_softmixer"}),
             {"qz_mixer": {"qz_core"}, "qz_resources": {"qz_mixer"}, "qz_softmixer": {"qz_resources"}},
             ["audio/soft"]),
            ("the same renderer in a folder of its own",
             dict(CORE, render="qz_render", scene="qz_scene", **{"drivers/gl": "qz_render_gl"}),
             dict(BELOW_SCENE, qz_render_gl={"qz_scene", "qz_render"}), []),
            ("a library nested right above its parent's",
             dict(CORE, engine="qz_engine", **{"engine/player": "qz_player"}),
             {"qz_engine": {"qz_core"}, "qz_player": {"qz_engine", "qz_core"}}, []),
            ("a parent's library linking the nested one, nothing between",
             dict(CORE, hub="qz_hub", **{"hub/slots": "qz_slots"}),
             {"qz_slots": {"qz_core"}, "qz_hub": {"qz_slots"}}, []),
        ]
        for what, owners, links, expected in cases:
            with self.subTest(what):
                faults = faults_of(owners, links)
                self.assertEqual([f.split(" ", 1)[0] for f in faults], expected, faults)


if __name__ == "__main__":
    unittest.main()
