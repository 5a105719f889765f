#!/usr/bin/env python3
"""The Windows single instance across processes, under wine.

    single_instance_test.py <single_instance_probe.exe> <wine wrapper> <wine prefix>

Starts the probe (single_instance_probe.cpp) as a running instance and as
later launches, and checks what the instance receives: exactly each later
launch's working directory and arguments, on the thread of its message loop,
and nothing of malformed messages; every later launch ends with 0, also when
the mutex is held but no window answers; and once the instance ends, the
next launch is the instance.
"""

import os
import subprocess
import sys
import tempfile
import time
import unittest

PROBE = sys.argv[1] if len(sys.argv) > 1 else ""
# The emulator is the build's wine wrapper and the wine prefix it keeps.
WRAPPER, BUILD_PREFIX = (sys.argv[2], sys.argv[3]) if len(sys.argv) > 3 else ("", "")
# Windows are made here, which wine can do without a display only with its
# "null" graphics driver chosen before its desktop process starts. The tests
# use a prefix of their own beside the build's, made once and set so, rather
# than changing the prefix other tests run in while its server runs.
PREFIX = BUILD_PREFIX + "-windows"
EMULATOR = [WRAPPER, PREFIX]
# Wine reads a program's arguments in the locale's encoding.
ENV = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8")
# A name no other run shares, so parallel runs never meet.
ID_BASE = f"test.varnel.si{os.getpid()}"


def setUpModule():
    marker = os.path.join(PREFIX, ".null-graphics")
    if os.path.exists(marker):
        return
    subprocess.run([*EMULATOR, "reg", "add", "HKCU\\Software\\Wine\\Drivers", "/v", "Graphics",
                    "/d", "null", "/f"], env=ENV, check=True, capture_output=True, timeout=120)
    # The setting counts from the next start of the prefix's server.
    subprocess.run(["wineserver", "-w"], env=dict(ENV, WINEPREFIX=PREFIX), check=True, timeout=120)
    with open(marker, "w", encoding="ascii"):
        pass


def windows_path(path):
    """The name wine gives a Linux path (its Z: drive is the root)."""
    return "Z:" + os.path.realpath(path).replace("/", "\\")


def start(*args, cwd=None):
    return subprocess.Popen([*EMULATOR, PROBE, *args], cwd=cwd, env=ENV,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def run(*args, cwd=None):
    began = time.monotonic()
    done = subprocess.run([*EMULATOR, PROBE, *args], cwd=cwd, env=ENV, timeout=60,
                          capture_output=True)
    return done, time.monotonic() - began


def read(path):
    with open(path, encoding="ascii") as file:
        return file.read()


def wait_ready(record, process):
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        if os.path.exists(record) and "ready" in read(record).splitlines():
            return
        if process.poll() is not None:
            raise AssertionError(f"the probe ended with {process.returncode} before it was ready: "
                                 f"{process.stderr.read()!r}")
        time.sleep(0.05)
    raise AssertionError("the probe did not become ready within a minute")


def launches(record):
    """Each recorded launch as (thread, working directory, arguments)."""
    found = []
    for line in read(record).splitlines():
        if not line.startswith("launch "):
            continue
        _, thread, *fields = line.split(" ")
        texts = [bytes.fromhex(field[1:]).decode("utf-8") for field in fields]
        found.append((thread, texts[0], texts[1:]))
    return found


class SingleInstance(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)
        self.processes = []
        self.addCleanup(self.stop_processes)

    def stop_processes(self):
        for process in self.processes:
            if process.poll() is None:
                process.kill()
            process.communicate()

    def start_instance(self, mode, identifier, *args):
        record = os.path.join(self.folder.name, f"{mode}.record")
        process = start(mode, identifier, windows_path(record), *args)
        self.processes.append(process)
        wait_ready(record, process)
        return process, record

    def test_later_launches_reach_the_instance_and_malformed_messages_do_not(self):
        identifier = ID_BASE + "-handover"
        instance, record = self.start_instance("primary", identifier, "2")

        # Any process may send the window a WM_COPYDATA: these are refused
        # (the window answers FALSE) and reach no one.
        for case in ["wrong-tag", "no-bytes", "count-past-end", "left-over", "not-utf8"]:
            with self.subTest(malformed=case):
                done, _ = run("send", identifier, case)
                self.assertEqual(done.returncode, 0, f"the window did not refuse it: {done.stderr!r}")

        first_folder = os.path.join(self.folder.name, "folder with space ü 日本")
        second_folder = os.path.join(self.folder.name, "plain")
        os.mkdir(first_folder)
        os.mkdir(second_folder)
        arguments = ["with space", "ünïcødé 日本語", "", "--flag=a b", "😀", "C:\\path\\file.txt"]
        done, _ = run("second", identifier, *arguments, cwd=first_folder)
        self.assertEqual((done.returncode, done.stdout), (0, b""), done.stderr)
        done, _ = run("second", identifier, cwd=second_folder)
        self.assertEqual((done.returncode, done.stdout), (0, b""), done.stderr)

        _, errors = instance.communicate(timeout=60)
        self.assertEqual(instance.returncode, 0, errors)
        got = launches(record)
        self.assertEqual([(thread, cwd, args[1:]) for thread, cwd, args in got], [
            ("loop", windows_path(first_folder), ["second", identifier, *arguments]),
            ("loop", windows_path(second_folder), ["second", identifier]),
        ])
        for _, _, args in got:
            self.assertTrue(args[0].lower().endswith("single_instance_probe.exe"), args[0])

    def test_a_later_launch_that_finds_no_window_ends_with_0_after_searching(self):
        identifier = ID_BASE + "-nowindow"
        holder, _ = self.start_instance("hold-mutex", identifier, "20000")
        done, seconds = run("second", identifier, "x")
        self.assertEqual(done.returncode, 0, done.stderr)
        # 40 looks 25 ms apart take 975 ms; the hand-over's 10 s wait never
        # starts, since there is no window to send to.
        self.assertGreaterEqual(seconds, 0.9)
        self.assertLess(seconds, 9)
        self.assertIsNone(holder.poll(), "the mutex's holder ended early")

    def test_the_instance_lets_go_when_it_ends(self):
        identifier = ID_BASE + "-release"
        instance, _ = self.start_instance("primary", identifier, "1")
        done, _ = run("second", identifier)
        self.assertEqual(done.returncode, 0, done.stderr)
        instance.communicate(timeout=60)
        self.assertEqual(instance.returncode, 0)
        # Nothing holds the mutex now: the next launch is the instance.
        done, _ = run("second", identifier)
        self.assertEqual(done.returncode, 2, done.stderr)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
