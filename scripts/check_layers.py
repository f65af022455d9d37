#!/usr/bin/env python3
"""Layering check: every #include and every CMake dependency follows the
README's dependency direction, and no seam the README names is bypassed.

The rules are the fenced ```layers block in README.md (section "Dependency
direction"), the one source of truth:

    folder/path = target           a folder and the target it belongs to
    target -> dep, dep             what a target may use (transitively)
    seam include <h> only a, b     only folders a, b may include header <h>
    seam call Name only a, b       only folders a, b may name Name

A source file belongs to the nearest folder above it that has a
CMakeLists.txt declaring a vorn_library, or else to its top-level folder.
Every such folder needs a "folder = target" line, every target a "->" line.

Usage: check_layers.py [repository root]. Exit status 0 when the tree keeps
every rule, 1 with one line per fault otherwise, 2 when the rules are bad.
"""

import os
import re
import sys

SOURCE_EXT = (".h", ".hpp", ".c", ".cc", ".cpp")
SKIP_DIRS = {".git", ".ci", "scripts"}
INCLUDE_RE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
LIBRARY_RE = re.compile(r"\bvorn_library\s*\(\s*([A-Za-z0-9_]+)([^)]*)\)", re.S)
TESTS_RE = re.compile(r"\bvorn_tests\s*\(\s*([A-Za-z0-9_]+)([^)]*)\)", re.S)


class RuleError(Exception):
    pass


def read_rules(root):
    path = os.path.join(root, "README.md")
    try:
        with open(path, encoding="utf-8") as f:
            text = f.read()
    except OSError as e:
        raise RuleError(f"cannot read {path}: {e}")
    m = re.search(r"^```layers[ \t]*\n(.*?)^```", text, re.M | re.S)
    if not m:
        raise RuleError("README.md has no ```layers block under \"## Dependency direction\"")
    folders, deps, seams = {}, {}, []
    for number, raw in enumerate(m.group(1).splitlines(), 1):
        line = raw.split("#", 1)[0].strip()
        if not line:
            continue
        where = f"README.md layers block line {number}"
        sm = re.fullmatch(r"seam\s+(include|call)\s+(\S+)\s+only\s+(.+)", line)
        if sm:
            allowed = [a.strip().rstrip("/") for a in sm.group(3).split(",") if a.strip()]
            seams.append((sm.group(1), sm.group(2), allowed))
            continue
        if "->" in line:
            target, _, rest = line.partition("->")
            target = target.strip()
            if not re.fullmatch(r"[A-Za-z0-9_]+", target):
                raise RuleError(f"{where}: bad target name {target!r}")
            if target in deps:
                raise RuleError(f"{where}: target {target} listed twice")
            deps[target] = [d.strip() for d in rest.split(",") if d.strip()]
            continue
        if "=" in line:
            folder, _, target = line.partition("=")
            folder, target = folder.strip().rstrip("/"), target.strip()
            if folder in folders:
                raise RuleError(f"{where}: folder {folder} listed twice")
            folders[folder] = target
            continue
        raise RuleError(f"{where}: cannot read {raw.strip()!r}")
    for target, ds in deps.items():
        for d in ds:
            if d not in deps:
                raise RuleError(f"target {target} uses {d}, which has no \"{d} ->\" line")
    for folder, target in folders.items():
        if target not in deps:
            raise RuleError(f"folder {folder} belongs to {target}, which has no \"{target} ->\" line")
    return folders, deps, seams


def closure(deps):
    """Every target with everything it may use, itself included."""
    result = {}
    for start in deps:
        seen, todo = {start}, [start]
        while todo:
            for d in deps[todo.pop()]:
                if d not in seen:
                    seen.add(d)
                    todo.append(d)
        result[start] = seen
    # A cycle makes two targets use each other: the direction is lost.
    for a in deps:
        for b in result[a]:
            if b != a and a in result[b]:
                raise RuleError(f"the dependency direction has a cycle through {a} and {b}")
    return result


def walk_sources(root):
    for dirpath, dirnames, filenames in os.walk(root):
        rel = os.path.relpath(dirpath, root)
        top = rel.split(os.sep)[0]
        dirnames[:] = sorted(d for d in dirnames
                             if not (rel == "." and (d in SKIP_DIRS or d.startswith("build") or d.startswith("."))))
        if top.startswith("build"):
            continue
        for name in sorted(filenames):
            if name.endswith(SOURCE_EXT):
                yield os.path.normpath(os.path.join(rel, name)).replace(os.sep, "/")


def library_folders(root):
    """Folders whose CMakeLists.txt declares a vorn_library, with the target."""
    result = {}
    for dirpath, dirnames, filenames in os.walk(root):
        rel = os.path.relpath(dirpath, root)
        if rel == ".":
            dirnames[:] = [d for d in dirnames if d not in SKIP_DIRS and not d.startswith(("build", "."))]
        if "CMakeLists.txt" in filenames and rel != ".":
            with open(os.path.join(dirpath, "CMakeLists.txt"), encoding="utf-8") as f:
                text = strip_cmake_comments(f.read())
            m = LIBRARY_RE.search(text)
            if m:
                result[rel.replace(os.sep, "/")] = m.group(1)
    return result


def strip_cmake_comments(text):
    return re.sub(r"#[^\n]*", "", text)


def owner_folder(path, libraries):
    parts = path.split("/")[:-1]
    for n in range(len(parts), 0, -1):
        folder = "/".join(parts[:n])
        if folder in libraries:
            return folder
    return parts[0] if parts else "."


def strip_comments(text):
    # Keeps line breaks so that line numbers stay right; strings are kept.
    def blank(m):
        return re.sub(r"[^\n]", " ", m.group(0))
    return re.sub(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"', lambda m: m.group(0) if m.group(0).startswith('"') else blank(m), text, flags=re.S)


def check(root):
    folders, deps, seams = read_rules(root)
    may_use = closure(deps)
    libraries = library_folders(root)
    faults = []

    for folder, target in sorted(libraries.items()):
        if folder not in folders:
            faults.append(f"{folder}: declares {target} but has no \"{folder} = {target}\" line in the README's layers block")
        elif folders[folder] != target:
            faults.append(f"{folder}: declares {target} but the README's layers block says {folders[folder]}")

    # CMake dependencies of each folder's library and tests.
    for folder, target in sorted(folders.items()):
        cm = os.path.join(root, folder, "CMakeLists.txt")
        if not os.path.isfile(cm):
            continue
        with open(cm, encoding="utf-8") as f:
            text = strip_cmake_comments(f.read())
        for regex in (LIBRARY_RE, TESTS_RE):
            for m in regex.finditer(text):
                words = m.group(2).split()
                used = words[words.index("DEPS") + 1:] if "DEPS" in words else []
                for d in used:
                    if d in deps and d not in may_use[target]:
                        faults.append(f"{folder}/CMakeLists.txt: {m.group(1)} links {d}, which {target} may not use")

    reported_missing = set()
    for path in walk_sources(root):
        folder = owner_folder(path, libraries)
        if folder not in folders:
            if folder not in reported_missing:
                reported_missing.add(folder)
                faults.append(f"{folder}: folder has no entry in the README's layers block "
                              f"(add a line \"{folder} = <target>\" and the target's \"->\" line)")
            continue
        target = folders[folder]
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            text = f.read()
        code = strip_comments(text)
        for m in INCLUDE_RE.finditer(code):
            line = code.count("\n", 0, m.start()) + 1
            kind, name = m.group(1), m.group(2)
            where = f"{path}:{line}"
            for seam_kind, header, allowed in seams:
                if seam_kind != "include":
                    continue
                wanted = header.strip('<>"')
                if name == wanted and not any(folder == a or folder.startswith(a + "/") for a in allowed):
                    shown = f"<{name}>" if kind == "<" else f'"{name}"'
                    faults.append(f"{where}: includes {shown}, a seam that only {', '.join(allowed)} may use")
            if kind != '"':
                continue
            if not os.path.isfile(os.path.join(root, name)):
                # Headers are named from the repository root, so that the
                # folder a header belongs to is plain from the include.
                faults.append(f"{where}: \"{name}\" is not a path from the repository root")
                continue
            their = owner_folder(name, libraries)
            if their not in folders:
                continue  # reported above when the folder holds sources
            if folders[their] not in may_use[target]:
                faults.append(f"{where}: {target} ({folder}) may not include {name} of {folders[their]} ({their})")
        for seam_kind, name, allowed in seams:
            if seam_kind != "call":
                continue
            if any(folder == a or folder.startswith(a + "/") for a in allowed):
                continue
            for m in re.finditer(r"\b" + re.escape(name) + r"\b", code):
                line = code.count("\n", 0, m.start()) + 1
                faults.append(f"{path}:{line}: uses {name}, a seam that only {', '.join(allowed)} may use")
    return faults


def main(argv):
    root = os.path.abspath(argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    try:
        faults = check(root)
    except RuleError as e:
        print(f"check_layers: {e}", file=sys.stderr)
        return 2
    for fault in faults:
        print(f"check_layers: {fault}", file=sys.stderr)
    if faults:
        return 1
    print("check_layers: includes follow the dependency direction")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
