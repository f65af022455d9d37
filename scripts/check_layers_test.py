#!/usr/bin/env python3
"""Tests of check_layers.py: the real tree passes, and copies of it with one
deliberate fault each fail with a message naming the fault."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
SCRIPT = os.path.join(HERE, "check_layers.py")


def run(root):
    p = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True)
    return p.returncode, p.stderr


class CheckLayersTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="layers_")
        self.root = os.path.join(self.tmp, "tree")
        ignore = shutil.ignore_patterns(".git", "build*")
        shutil.copytree(ROOT, self.root, ignore=lambda d, names: ignore(d, names) if d == ROOT else [])

    def tearDown(self):
        shutil.rmtree(self.tmp, ignore_errors=True)

    def fresh(self):
        self.tearDown()
        self.setUp()

    def append(self, path, text):
        full = os.path.join(self.root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "a", encoding="utf-8") as f:
            f.write(text)

    def edit_readme(self, old, new):
        path = os.path.join(self.root, "README.md")
        with open(path, encoding="utf-8") as f:
            text = f.read()
        self.assertIn(old, text)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text.replace(old, new, 1))

    def assertFails(self, *words):
        rc, err = run(self.root)
        self.assertNotEqual(rc, 0, err)
        for w in words:
            self.assertIn(w, err)

    def test_real_tree_passes(self):
        rc, err = run(ROOT)
        self.assertEqual(rc, 0, err)
        rc, err = run(self.root)
        self.assertEqual(rc, 0, err)

    def test_wrong_includes_fail(self):
        cases = [
            # (file, include, words in the message)
            ("foundation/core/error.h", "foundation/strings.h", ["foundation/core/error.h:", "vorn_core", "vorn_foundation"]),
            ("runtime/sync/lock.cpp", "foundation/buffer.h", ["runtime/sync/lock.cpp:", "vorn_sync"]),
            ("platform/hostname/hostname.cpp", "foundation/core/error.h", ["vorn_hostname", "foundation/core/error.h"]),
            ("foundation/buffer.cpp", "fuzz/fuzz_support.h", ["vorn_foundation", "vorn_fuzz"]),
        ]
        for path, header, words in cases:
            with self.subTest(path=path, header=header):
                self.fresh()
                self.append(path, f'\n#include "{header}"\n')
                self.assertFails(*words)

    def test_commented_include_is_ignored(self):
        self.append("foundation/core/error.h", '\n// #include "foundation/strings.h"\n/* #include "foundation/strings.h" */\n')
        rc, err = run(self.root)
        self.assertEqual(rc, 0, err)

    def test_include_not_from_root_fails(self):
        self.append("foundation/buffer.cpp", '\n#include "core/error.h"\n')
        self.assertFails("not a path from the repository root")

    def test_folder_without_entry_fails(self):
        self.append("unlisted/value.h", '#pragma once\n#include "foundation/strings.h"\n')
        self.assertFails("unlisted: folder has no entry")

    def test_subfolder_with_own_library_needs_entry(self):
        self.append("foundation/extra/CMakeLists.txt", "vorn_library(vorn_extra DEPS vorn_core)\n")
        self.append("foundation/extra/extra.cpp", '#include "foundation/core/error.h"\n')
        self.assertFails("foundation/extra: declares vorn_extra")

    def test_subfolder_without_cmake_belongs_to_parent(self):
        # A helper folder of the foundation may use what the foundation uses.
        self.append("foundation/detail/helper.h", '#pragma once\n#include "runtime/sync/lock.h"\n')
        rc, err = run(self.root)
        self.assertEqual(rc, 0, err)

    def test_cmake_dependency_against_direction_fails(self):
        path = os.path.join(self.root, "foundation/core/CMakeLists.txt")
        with open(path, encoding="utf-8") as f:
            text = f.read()
        with open(path, "w", encoding="utf-8") as f:
            f.write(text.replace("vorn_library(vorn_core)", "vorn_library(vorn_core DEPS vorn_sync)"))
        self.assertFails("vorn_core links vorn_sync")

    def test_seams_bypassed_fail(self):
        self.append("foundation/uid.cpp", "\n#include <netdb.h>\n")
        self.assertFails("foundation/uid.cpp:", "<netdb.h>", "platform/hostname")
        self.fresh()
        self.append("foundation/time.cpp", "\nvoid Bypass() { dez::application::SetStopQuery(nullptr); }\n")
        self.assertFails("foundation/time.cpp:", "SetStopQuery")

    def test_cycle_in_rules_fails(self):
        self.edit_readme("vorn_core ->\n", "vorn_core -> vorn_sync\n")
        rc, err = run(self.root)
        self.assertEqual(rc, 2, err)
        self.assertIn("cycle", err)

    def test_unknown_dependency_in_rules_fails(self):
        self.edit_readme("vorn_hostname ->\n", "vorn_hostname -> vorn_nowhere\n")
        rc, err = run(self.root)
        self.assertEqual(rc, 2, err)
        self.assertIn("vorn_nowhere", err)


if __name__ == "__main__":
    unittest.main()
