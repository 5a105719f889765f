#!/usr/bin/env python3
"""The layer check finds each kind of upward edge and passes the allowed ones."""

import contextlib
import io
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_layers  # noqa: E402


def write(root, relative, text):
    path = os.path.join(root, relative)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as out:
        out.write(text)


class Includes(unittest.TestCase):
    # (name, file, its include line, the problem expected or None)
    ROWS = [
        ("down", "src/a.cpp", '#include "shell/shell.h"', None),
        ("own folder", "shell/a.cpp", '#include "shell/gtk/x.h"', None),
        ("relative, own folder", "url/a.cpp", '#include "host.h"', None),
        ("shell up to src", "shell/gtk/extension/a.cpp", '#include "src/navigation_decision.h"',
         'includes "src/navigation_decision.h": shell/ may not use src/'),
        ("shell up to config", "shell/a.h", '  #  include "config/service_origin.h"',
         'includes "config/service_origin.h": shell/ may not use config/'),
        ("relative path up", "platform/x/a.cpp", '#include "../../shell/shell.h"',
         'includes "../../shell/shell.h": platform/ may not use shell/'),
        ("siblings", "url/a.cpp", '#include "platform/random.h"',
         'includes "platform/random.h": url/ may not use platform/'),
        ("generator's one exception", "tools/g/a.cpp", '#include "config/perfect_hash.h"', None),
        ("generator, other config header", "tools/g/a.cpp", '#include "config/service_origin.h"',
         'includes "config/service_origin.h": tools/ may not use config/'),
        ("program into a back end", "src/a.cpp", '#include "shell/fake/fake.h"',
         'includes "shell/fake/fake.h": a back end of the shell, private to it'),
        ("toolkit outside the back end", "src/a.cpp", "#include <webkit2/webkit2.h>",
         "includes <webkit2/webkit2.h>, a header of the GTK back end's toolkit"),
        ("GLib outside the back end", "shell/a.cpp", "#include <glib.h>",
         "includes <glib.h>, a header of the GTK back end's toolkit"),
        ("toolkit in the back end", "shell/gtk/a.cpp", "#include <gtk/gtk.h>", None),
        ("GLib's core in the platform's POSIX files", "platform/digest_posix.cpp", "#include <glib.h>", None),
        ("GLib's core in a shared platform file", "platform/digest.cpp", "#include <glib.h>",
         "includes <glib.h>, a header of the GTK back end's toolkit"),
        ("GIO in the platform's POSIX files", "platform/files_posix.cpp", "#include <gio/gio.h>",
         "includes <gio/gio.h>, a header of the GTK back end's toolkit"),
        ("standard header", "base/a.h", "#include <string_view>", None),
    ]

    def test_each_row(self):
        for name, relative, line, expected in self.ROWS:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                write(root, relative, f"// {name}\n{line}\n")
                problems = check_layers.include_problems(root)
                self.assertEqual(problems, [] if expected is None else [f"{relative}:2: {expected}"])


class Links(unittest.TestCase):
    # (name, link line, the problem expected or None)
    ROWS = [
        ("program assembles the extension", "src\tvarnel_web_extension\tshell\tvarnel_web_extension_code", None),
        ("within a folder", "shell\tvarnel_shell_core\tshell\tvarnel_shell_access", None),
        ("tests use anything", "tests\tapp_test\tsrc\tvarnel_app", None),
        ("config, shell's interface", "config\tvarnel_config\tshell\tvarnel_shell_interface", None),
        ("shell links the program", "shell\tvarnel_web_extension\tsrc\tvarnel_navigation_rule",
         "shell/varnel_web_extension links src/varnel_navigation_rule: shell/ may not use src/"),
        ("config, shell's compiled code", "config\tvarnel_config\tshell\tvarnel_shell_access",
         "config/varnel_config links shell/varnel_shell_access: config/ may link only the shell's interface"),
        ("base links up", "base\tvarnel_base\turl\tvarnel_url",
         "base/varnel_base links url/varnel_url: base/ may not use url/"),
    ]

    def test_each_row(self):
        for name, line, expected in self.ROWS:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                links = os.path.join(folder, "links.tsv")
                write(folder, "links.tsv", line + "\n")
                self.assertEqual(check_layers.link_problems(links), [] if expected is None else [expected])

    def test_exit_status_reports_problems(self):
        with tempfile.TemporaryDirectory() as root:
            write(root, "src/a.cpp", '#include "shell/shell.h"\n')
            write(root, "links.tsv", "src\tvarnel_app\tshell\tvarnel_shell_interface\n")
            arguments = ["check", root, os.path.join(root, "links.tsv")]
            printed = io.StringIO()
            with contextlib.redirect_stdout(printed):
                self.assertEqual(check_layers.main(arguments), 0)
                write(root, "base/a.h", '#include "src/a.h"\n')
                self.assertEqual(check_layers.main(arguments), 1)
            self.assertEqual(printed.getvalue(), 'base/a.h:1: includes "src/a.h": base/ may not use src/\n')


if __name__ == "__main__":
    unittest.main()
