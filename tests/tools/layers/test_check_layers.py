#!/usr/bin/env python3
"""tools/check-layers.py's folder rule on small library pictures: a library nested in the folder of
a library below it fails when a library outside the folder lies between them."""

import os
import json
import runpy
import sys
import tempfile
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


class CompiledFiles(unittest.TestCase):
    def test_the_object_names_the_target(self):
        # A precompiled header reused from another target is given with -include from that
        # target's folder, before the object's own (-o).
        pch = "-include /b/tests/CMakeFiles/qz_test_pch.dir/cmake_pch.hxx"
        cases = [
            # (what, command, output field or None, target)
            ("a library's source", "c++ -I/r -o core/CMakeFiles/qz_core.dir/nA.cpp.o -c /r/core/nA.cpp", None,
             "qz_core"),
            ("a test with a reused precompiled header",
             "c++ -I/r %s -o tests/core/CMakeFiles/core_test_a.dir/test_a.cpp.o -c /r/tests/core/test_a.cpp" % pch,
             None, "core_test_a"),
            ("the output field where CMake writes one",
             "c++ %s -c /r/tests/core/test_a.cpp" % pch, "tests/core/CMakeFiles/core_test_a.dir/test_a.cpp.o",
             "core_test_a"),
        ]
        for what, command, output, target in cases:
            with self.subTest(what):
                with tempfile.TemporaryDirectory() as build:
                    entry = {"directory": build, "command": command, "file": command.split()[-1]}
                    if output:
                        entry["output"] = output
                    with open(os.path.join(build, "compile_commands.json"), "w") as f:
                        json.dump([entry], f)
                    files = check_layers.compiled_files(build, "/r")
                self.assertEqual([t for _, t in files], [target])

    def test_the_files_of_a_unity_source_are_its_targets(self):
        # A test program's files compiled as one: CMake's unity source includes them by their
        # absolute paths, and each is checked as a file of the program.
        with tempfile.TemporaryDirectory() as build:
            unity = os.path.join(build, "tests/core/CMakeFiles/core_tests.dir/Unity/unity_0_cxx.cxx")
            os.makedirs(os.path.dirname(unity))
            with open(unity, "w") as f:
                f.write('/* generated */\n#include "/r/tests/core/test_a.cpp"\n\n#include "/r/tests/core/test_b.cpp"\n')
            command = "c++ -I/r -o tests/core/CMakeFiles/core_tests.dir/Unity/unity_0_cxx.cxx.o -c %s" % unity
            with open(os.path.join(build, "compile_commands.json"), "w") as f:
                json.dump([{"directory": build, "command": command, "file": unity}], f)
            files = check_layers.compiled_files(build, "/r")
        self.assertEqual(files, [("tests/core/test_a.cpp", "core_tests"), ("tests/core/test_b.cpp", "core_tests")])


if __name__ == "__main__":
    unittest.main()
