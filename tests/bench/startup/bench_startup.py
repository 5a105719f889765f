#!/usr/bin/env python3
"""Start-up benchmark: the program against what a user could run instead.

Variants, measured in one interleaved run (A B C D A B C D ...):
- varnel: the program (test build: service origin = the fake service);
- bare: a bare GTK + WebKitGTK window (varnel_bare_window), default settings;
- bare-never: the same with the hardware-acceleration policy "never";
- chromium: Chromium in app mode (--app=URL, fresh --user-data-dir).
Each launch gets a fresh profile (its own HOME and XDG folders; with --profile warm,
one per variant, kept from launch to launch) and its own session bus, on one shared X server (Xvfb) with openbox, against the fake https service
(tests/e2e/fake_service.py, its "test" page).

Measured from outside, the same way for all four:
- first frame: launch -> the first time the "/app" page's colour (#11aa55, its full
  page background) is on the screen, seen by varnel_paint_watch through the X Damage
  extension; for varnel also launch -> the start page's logo colour (#1f2a6b) on
  screen ("start page painted", absent when "/app" came before the start page drew);
- probe (varnel): launch -> the service receives the start page's "/favicon.ico" probe;
- request: launch -> the service receives the request for "/app";
- beacon: launch -> the page's "/painted" request, sent two animation frames after
  its load event and timestamped by the service (a cross-check of the above);
- PSS: the sum of Pss in /proc/<pid>/smaps_rollup over the whole process tree (UI,
  web and network processes; browser, renderer, GPU and utility processes), 5 s after
  the page's load event;
- idle CPU: CPU time of the process tree over the following 10 s, in % of one core.

Prints a table of medians with [min-max]. Run by scripts/bench-startup.
"""

import argparse
import base64
import hashlib
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
E2E = os.path.join(HERE, "..", "..", "e2e")
sys.path.insert(0, E2E)

from fake_service import APP_COLOUR, FakeService  # noqa: E402
from harness import process_tree, stop_tree, wait_until  # noqa: E402

START_COLOUR = "1f2a6b"  # the logo's body on the start page
CLK_TCK = os.sysconf("SC_CLK_TCK")


def pss_kib(pids):
    total = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
                        break
        except OSError:
            pass
    return total


def cpu_ticks(pids):
    ticks = {}
    for pid in pids:
        try:
            with open(f"/proc/{pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            ticks[pid] = int(fields[11]) + int(fields[12])  # utime + stime
        except OSError:
            pass
    return ticks


def spki_hash(cert):
    der = subprocess.run(["openssl", "x509", "-in", cert, "-noout", "-pubkey"], capture_output=True, check=True).stdout
    der = subprocess.run(["openssl", "pkey", "-pubin", "-outform", "der"], input=der, capture_output=True,
                         check=True).stdout
    return base64.b64encode(hashlib.sha256(der).digest()).decode()


class Desktop:
    """One X server with a window manager, shared by every launch."""

    def __init__(self):
        self.processes = []
        read_fd, write_fd = os.pipe()
        self.processes.append(subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1600x1000x24", "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True))
        os.close(write_fd)
        with os.fdopen(read_fd) as r:
            self.display = ":" + r.readline().strip()
        env = dict(os.environ, DISPLAY=self.display)
        self.processes.append(subprocess.Popen(["openbox", "--sm-disable"], env=env, stdout=subprocess.DEVNULL,
                                               stderr=subprocess.DEVNULL, start_new_session=True))
        wait_until(lambda: "WINDOW" in subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env,
                                                      capture_output=True, text=True).stdout, 10, "openbox")

    def close(self):
        for p in reversed(self.processes):
            stop_tree(p)


def launch_once(desktop, service, variant, argv, colours, watcher, profile=None, timeout=30.0):
    """One launch. profile: a folder kept across launches (warm), or None for a fresh one."""
    root = profile or tempfile.mkdtemp(prefix=f"varnel-bench-{variant}-")
    home = os.path.join(root, "home")
    runtime = tempfile.mkdtemp(prefix="varnel-bench-run-")
    os.makedirs(home, exist_ok=True)
    os.chmod(runtime, 0o700)
    env = {
        "PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home, "USER": os.environ.get("USER", "bench"),
        "DISPLAY": desktop.display, "XDG_RUNTIME_DIR": runtime,
        "XDG_DATA_HOME": os.path.join(home, ".local", "share"), "XDG_CONFIG_HOME": os.path.join(home, ".config"),
        "XDG_CACHE_HOME": os.path.join(home, ".cache"), "LANG": "C.UTF-8", "LANGUAGE": "en_US", "NO_AT_BRIDGE": "1",
    }
    bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"], env=env,
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, start_new_session=True)
    env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()
    argv = [a.replace("{profile}", os.path.join(root, "profile")) for a in argv]

    watch = subprocess.Popen([watcher, "--timeout", str(timeout), *colours], env=env, stdout=subprocess.PIPE,
                             text=True, start_new_session=True)
    if watch.stdout.readline().strip() != "ready":
        raise RuntimeError("paint watcher did not start")
    seen = {}

    def read_watch():
        for line in watch.stdout:
            colour, _, at = line.strip().partition(" ")
            seen[colour] = float(at)
    reader = threading.Thread(target=read_watch, daemon=True)
    reader.start()

    mark = len(service.requests())
    log = open(os.path.join(root, "program.log"), "w")
    launched = time.monotonic()
    program = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                               start_new_session=True)
    result = {"variant": variant}
    try:
        def after_mark(path):
            return [r for r in service.requests()[mark:] if r["path"] == path]
        service.wait_for(lambda s: after_mark("/painted"), timeout, f"{variant}: the /app page's first frame")
        loaded = after_mark("/report")[0]["time"]
        result["beacon"] = after_mark("/painted")[0]["time"] - launched
        result["request"] = after_mark("/app")[0]["time"] - launched
        if START_COLOUR in colours:  # browsers ask for "/favicon.ico" by themselves
            probes = after_mark("/favicon.ico")
            result["probe"] = probes[0]["time"] - launched if probes else None
        wait_until(lambda: APP_COLOUR in seen, 5, f"{variant}: the /app colour on screen", interval=0.02)
        result["frame"] = seen[APP_COLOUR] - launched
        if START_COLOUR in colours:
            result["start"] = seen[START_COLOUR] - launched if START_COLOUR in seen else None
        stop_tree(watch)

        time.sleep(max(0.0, loaded + 5.0 - time.monotonic()))
        tree = process_tree(program.pid)
        result["pss"] = pss_kib(tree) / 1024.0
        result["processes"] = len(tree)
        before = cpu_ticks(tree)
        started = time.monotonic()
        time.sleep(10.0)
        after = cpu_ticks(process_tree(program.pid))
        spent = sum(t - before.get(pid, 0) for pid, t in after.items())
        result["cpu"] = 100.0 * spent / CLK_TCK / (time.monotonic() - started)
        if program.poll() is not None:
            raise RuntimeError(f"{variant} ended early with {program.returncode}")
    finally:
        stop_tree(watch)
        stop_tree(program)
        stop_tree(bus)
        log.close()
        shutil.rmtree(runtime, ignore_errors=True)
        if profile is None:
            shutil.rmtree(root, ignore_errors=True)
    return result


def fmt(values, unit, digits=0):
    values = [v for v in values if v is not None]
    if not values:
        return "-"
    scale = 1000.0 if unit == "ms" else 1.0
    v = [x * scale for x in values]
    return f"{statistics.median(v):.{digits}f} [{min(v):.{digits}f}-{max(v):.{digits}f}]"


def main():
    parser = argparse.ArgumentParser(description="start-up benchmark")
    parser.add_argument("--build", required=True, help="a build folder made by tests/e2e/configure-build")
    parser.add_argument("--rounds", type=int, default=10)
    parser.add_argument("--variants", default="varnel,bare,bare-never,chromium")
    parser.add_argument("--profile", choices=("fresh", "warm"), default="fresh",
                        help="fresh: a new profile for every launch; warm: one per variant, "
                             "made by the warm-up launch and kept")
    args = parser.parse_args()

    build = os.path.abspath(args.build)
    cache = open(os.path.join(build, "CMakeCache.txt")).read()
    port = int(re.search(r"^VARNEL_SERVICE_ORIGIN:STRING=https://127\.0\.0\.1:(\d+)$", cache, re.M).group(1))
    cert, key = os.path.join(build, "tls", "cert.pem"), os.path.join(build, "tls", "key.pem")
    origin = f"https://127.0.0.1:{port}"
    url = origin + "/app"
    bare = os.path.join(build, "tests", "bench", "varnel_bare_window")
    watcher = os.path.join(build, "tests", "bench", "varnel_paint_watch")

    variants = {
        "varnel": ([os.path.join(build, "varnel")], [APP_COLOUR, START_COLOUR]),
        "bare": ([bare, url, "--trust-cert", cert, "127.0.0.1"], [APP_COLOUR]),
        "bare-never": ([bare, url, "--policy", "never", "--trust-cert", cert, "127.0.0.1"], [APP_COLOUR]),
        "chromium": (["chromium", f"--app={url}", "--user-data-dir={profile}", "--no-sandbox", "--disable-gpu",
                      "--disable-background-networking", "--disable-component-update", "--disable-sync",
                      "--no-first-run", "--disable-quic", "--window-size=1280,840", "--password-store=basic",
                      f"--ignore-certificate-errors-spki-list={spki_hash(cert)}"], [APP_COLOUR]),
    }
    chosen = [v.strip() for v in args.variants.split(",") if v.strip()]
    for v in chosen:
        if v not in variants:
            raise SystemExit(f"unknown variant {v}")
        if not shutil.which(variants[v][0][0]):
            raise SystemExit(f"{v}: {variants[v][0][0]} not found")

    service = FakeService(port, cert, key, page="test")
    service.up()
    desktop = Desktop()
    results = {v: [] for v in chosen}
    profiles = {v: tempfile.mkdtemp(prefix=f"varnel-bench-{v}-") if args.profile == "warm" else None
                for v in chosen}
    try:
        # One warm-up launch each, not counted: the first start of anything after boot
        # pays for reading its files from disk.
        for v in chosen:
            launch_once(desktop, service, v, *variants[v], watcher, profiles[v])
        for n in range(args.rounds):
            for v in chosen:
                r = launch_once(desktop, service, v, *variants[v], watcher, profiles[v])
                results[v].append(r)
                start = r.get("start")
                probe = r.get("probe")
                print(f"round {n + 1:2d} {v:10s} "
                      + (f"probe {probe * 1000:6.0f} ms  " if probe is not None else "")
                      + f"request {r['request'] * 1000:6.0f} ms  frame {r['frame'] * 1000:6.0f} ms  beacon {r['beacon'] * 1000:6.0f} ms"
                      + (f"  start page {start * 1000:6.0f} ms" if start is not None else "")
                      + f"  PSS {r['pss']:6.1f} MiB ({r['processes']} proc)  idle CPU {r['cpu']:5.2f} %",
                      file=sys.stderr, flush=True)
    finally:
        desktop.close()
        service.down()
        for folder in profiles.values():
            if folder:
                shutil.rmtree(folder, ignore_errors=True)

    kind = "a fresh profile per launch" if args.profile == "fresh" else "a warm profile per variant"
    print(f"\nStart-up, {args.rounds} interleaved rounds, {kind}; median [min-max]\n")
    header = ("variant", "launch->start page painted (ms)", "launch->probe (ms)", "launch->/app request (ms)", "launch->/app first frame (ms)",
              "launch->/painted beacon (ms)", "PSS 5 s after load (MiB)", "idle CPU next 10 s (% core)")
    rows = [header]
    for v in chosen:
        rs = results[v]
        rows.append((v, fmt([r.get("start") for r in rs], "ms"), fmt([r.get("probe") for r in rs], "ms"),
                     fmt([r["request"] for r in rs], "ms"),
                     fmt([r["frame"] for r in rs], "ms"), fmt([r["beacon"] for r in rs], "ms"),
                     fmt([r["pss"] for r in rs], "MiB"), fmt([r["cpu"] for r in rs], "%", 2)))
    widths = [max(len(row[i]) for row in rows) for i in range(len(header))]
    for i, row in enumerate(rows):
        print("| " + " | ".join(cell.ljust(widths[j]) for j, cell in enumerate(row)) + " |")
        if i == 0:
            print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    if "varnel" in chosen:
        def median(v, key):
            return statistics.median(r[key] for r in results[v])
        print()
        for other in (v for v in chosen if v != "varnel"):
            print(f"varnel / {other}: /app first frame {median('varnel', 'frame') / median(other, 'frame'):.2f}x, "
                  f"PSS {median('varnel', 'pss') / median(other, 'pss'):.2f}x, "
                  f"idle CPU {median('varnel', 'cpu') / max(median(other, 'cpu'), 1e-9):.2f}x")
        missing = sum(1 for r in results["varnel"] if r.get("start") is None)
        if missing:
            print(f"\n(varnel: the start page was not painted before /app in {missing} of {args.rounds} launches)")


if __name__ == "__main__":
    main()
