#!/usr/bin/env python3
"""Checks that every include and every link between the project's folders
points down the layers (base at the bottom; url and platform; shell; config;
src on top), and that only the GTK back end includes the GTK, WebKit and GLib
headers.

    check_layers.py ROOT [LINKS]

ROOT is the source tree; every #include "..." in its layered folders is
judged. LINKS, written by tests/layers/CMakeLists.txt at configure time, holds
one line per link of a project target: its folder, its name, the folder of
the target it links and that target's name, separated by tabs. Prints each
edge that points up and exits 1 when there is one.
"""

import os
import re
import sys

# Which folders each layered folder may use besides itself. tools/ holds
# build-time generators that produce config's tables, so it stays below
# config; tests/ and the benchmarks may use everything and are not checked.
MAY_USE = {
    "base": set(),
    "url": {"base"},
    "platform": {"base"},
    "shell": {"base", "url", "platform"},
    "config": {"base", "url", "platform", "shell"},
    "src": {"base", "url", "platform", "shell", "config"},
    "tools": {"base", "url", "platform"},
}

# Single headers a lower folder may take from a higher one, with the reason.
INCLUDE_EXCEPTIONS = {
    # The start-page generator and config's lookup must hash names the same
    # way, so they share this header-only hash.
    ("tools", "config/perfect_hash.h"),
}

# What config may link of the shell: its interface alone (types and inline
# functions), never compiled shell code.
CONFIG_SHELL_LINKS = {"varnel_shell_interface"}

# Folders of the shell that are private to it: its back ends. The program
# calls the shell's interface and gets a back end at link time.
SHELL_PRIVATE = ("shell/gtk/", "shell/fake/")

# System headers of the GTK back end, allowed under shell/gtk/ alone.
TOOLKIT_HEADER = re.compile(r"^(gtk|gdk|webkit2?|jsc|libsoup|glib|gio|gobject|gmodule)[/.-]")
# GLib's core (not GIO, GObject or the toolkit) is the POSIX system's base
# library, loaded by every process of the program: the platform layer's POSIX
# files may use it for a service it has (the SHA-256 checksum).
PLATFORM_POSIX_FILE = re.compile(r"^platform/[^/]*_posix\.cpp$")
PLATFORM_POSIX_HEADER = "glib.h"

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')
SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cc", ".cpp", ".in")


def top_folder(path):
    return path.split("/", 1)[0]


def include_problems(root):
    problems = []
    for layer in sorted(MAY_USE):
        for folder, _, files in os.walk(os.path.join(root, layer)):
            for name in sorted(files):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                full = os.path.join(folder, name)
                relative = os.path.relpath(full, root).replace(os.sep, "/")
                with open(full, encoding="utf-8", errors="replace") as source:
                    for number, line in enumerate(source, 1):
                        match = INCLUDE.match(line)
                        if not match:
                            continue
                        problem = judge_include(root, relative, layer, match.group(1), match.group(2))
                        if problem:
                            problems.append(f"{relative}:{number}: {problem}")
    return problems


def judge_include(root, relative, layer, bracket, included):
    if bracket == "<":
        if included == PLATFORM_POSIX_HEADER and PLATFORM_POSIX_FILE.match(relative):
            return None
        if TOOLKIT_HEADER.match(included) and not relative.startswith("shell/gtk/"):
            return f"includes <{included}>, a header of the GTK back end's toolkit"
        return None
    target = included
    if top_folder(included) not in MAY_USE:
        # A name relative to the including file.
        resolved = os.path.normpath(os.path.join(os.path.dirname(relative), included)).replace(os.sep, "/")
        if resolved.startswith("../") or top_folder(resolved) not in MAY_USE:
            return None
        target = resolved
    used = top_folder(target)
    if used != layer and used not in MAY_USE[layer] and (layer, target) not in INCLUDE_EXCEPTIONS:
        return f'includes "{included}": {layer}/ may not use {used}/'
    if target.startswith(SHELL_PRIVATE) and layer != "shell":
        return f'includes "{included}": a back end of the shell, private to it'
    return None


def link_problems(links_file):
    problems = []
    with open(links_file, encoding="utf-8") as links:
        for line in links:
            line = line.rstrip("\n")
            if not line:
                continue
            folder, name, used_folder, used = line.split("\t")
            if folder not in MAY_USE or used_folder == folder:
                continue
            edge = f"{folder}/{name} links {used_folder}/{used}"
            if used_folder not in MAY_USE[folder]:
                problems.append(f"{edge}: {folder}/ may not use {used_folder}/")
            elif folder == "config" and used_folder == "shell" and used not in CONFIG_SHELL_LINKS:
                problems.append(f"{edge}: config/ may link only the shell's interface")
    return problems


def main(argv):
    if len(argv) not in (2, 3):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    problems = include_problems(argv[1])
    if len(argv) == 3:
        problems += link_problems(argv[2])
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
