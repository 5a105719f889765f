#!/usr/bin/env python3
"""Start-up benchmark: the program against what a user could run instead.

Variants, measured in one interleaved run whose order rotates every round
(A B C D E, B C D E A, C D E A B, ...):
- varnel: the program (test build: service origin = the fake service);
- bare: a bare GTK + WebKitGTK window (varnel_bare_window) loading "/app", default settings;
- bare-never: the same with the hardware-acceleration policy "never" and the DMA-BUF
  renderer probe off (the floor of any WebKitGTK wrapper that draws without compositing);
- bare-start: that bare-never window showing the program's start page from a local
  scheme, which probes the service and then opens "/app": the same work as the program
  with nothing of the program's own;
- chromium: Chromium in app mode (--app=URL, fresh --user-data-dir);
- varnel-baseline (with --baseline DIR): the program of another build folder for the
  same port, such as an earlier tree's, so a change is measured against what it
  changes within one run.
Each launch gets a fresh profile (its own HOME and XDG folders; with --profile warm,
one per variant, kept from launch to launch) and its own session bus, on one shared X
server (Xvfb) with openbox, against the fake https service (tests/e2e/fake_service.py,
its "test" page). Before each launch the benchmark waits until the machine's 1-minute
load average is below --max-load, and records it.

Measured from outside, the same way for all:
- first frame: launch -> the first time the "/app" page's colour (#11aa55, its full
  page background) is inside the program's window, seen by varnel_paint_watch through
  the X Damage extension (client areas only: title bars and frames are never looked
  at); for varnel and bare-start also launch -> the start page's background (#f3f4f7)
  inside the window ("start page painted", absent when "/app" came before the start
  page drew);
- connection: launch -> the service accepts the connection that carries the first
  request of the launch (the probe's for varnel and bare-start, else "/app"'s);
- probe (varnel, bare-start): launch -> the service receives the start page's
  "/favicon.ico" probe;
- request: launch -> the service receives the request for "/app";
- beacon: launch -> the page's "/painted" request, sent two animation frames after
  its load event and timestamped by the service (a cross-check of the above);
- PSS and anonymous PSS: the sums of Pss and Pss_Anon in /proc/<pid>/smaps_rollup
  over every process of the launch, 5 s after the page's load event, taken only while
  no other program maps the web engine's libraries (or Chromium's files) that the
  launch maps, as such a program takes its share of those pages; a launch with no
  such moment within --pss-wait seconds has no PSS figure;
- idle CPU: CPU time of every thread of every process of the launch from 5 s to 15 s
  after the page's load event, in % of one core (the per-process clock-tick count,
  which also keeps threads that ended, is in the JSON as cpu_ticks).
Every process of a launch: the launched process, its descendants, and every process
whose environment carries the launch's own token (VARNEL_BENCH_LAUNCH), which also
finds helpers that left the tree (daemonised crash handlers). All of them are ended
after the launch.

Prints each launch and a table of medians with [min-max], and writes the run as JSON
and as a Markdown table (machine, package versions, load) into --results. Run by
scripts/bench-startup.
"""

import argparse
import base64
import datetime
import hashlib
import json
import os
import platform
import re
import secrets
import shutil
import signal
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

START_COLOUR = "f3f4f7"  # the start page's background (light colour scheme)
CLK_TCK = os.sysconf("SC_CLK_TCK")
LAUNCH_TOKEN = "VARNEL_BENCH_LAUNCH"
ALL_VARIANTS = ("varnel", "bare", "bare-never", "bare-start", "chromium")
START_PAGE_VARIANTS = ("varnel", "varnel-baseline", "bare-start")
# Files whose pages every program of one kind shares: another program mapping them
# lowers the share counted to the measured one.
ENGINE_FILES = re.compile(r"/\S*/lib(?:webkit2gtk|webkitgtk|javascriptcoregtk)-[0-9.]+\.so[0-9.]*|/usr/lib/chromium/\S+")
PACKAGES = ("libwebkit2gtk-4.1-0", "libjavascriptcoregtk-4.1-0", "libgtk-3-0", "libglib2.0-0", "libsoup-3.0-0",
            "libgl1-mesa-dri", "chromium", "xvfb", "openbox", "python3")


# --- processes -----------------------------------------------------------------

def carries_token(pid, token):
    try:
        with open(f"/proc/{pid}/environ", "rb") as f:
            return token in f.read().split(b"\0")
    except OSError:
        return False


def token_processes(token):
    """The processes whose environment carries the launch's token."""
    marker = f"{LAUNCH_TOKEN}={token}".encode()
    return [int(entry) for entry in os.listdir("/proc") if entry.isdigit() and carries_token(entry, marker)]


def launch_processes(root_pid, token):
    """Every live process of one launch: the tree below root_pid (while it runs) and
    every process whose environment carries the launch's token."""
    return sorted(set(process_tree(root_pid)) | set(token_processes(token)))


def end_processes(pids, grace=3.0):
    """Ends processes this benchmark launched (by pid): SIGTERM, then SIGKILL."""
    for sig in (signal.SIGTERM, signal.SIGKILL):
        alive = []
        for pid in pids:
            try:
                os.kill(pid, sig)
                alive.append(pid)
            except ProcessLookupError:
                pass
        deadline = time.monotonic() + grace
        while alive and time.monotonic() < deadline:
            alive = [p for p in alive if os.path.exists(f"/proc/{p}") and not _zombie(p)]
            time.sleep(0.05)
        if not alive:
            return


def _zombie(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "Z"
    except OSError:
        return True


def engine_files(pid):
    """The engine (or Chromium) files a process maps."""
    with open(f"/proc/{pid}/maps") as f:
        return {m.group(0) for m in ENGINE_FILES.finditer(f.read())}


class EngineWatch:
    """Finds running programs, other than the measured ones, that map any of the
    engine (or Chromium) files the measured ones map, and so take a share of those
    pages. Libraries are mapped at start, so another process is read once (keyed by
    pid and start time)."""

    def __init__(self):
        self._known = {}

    def others(self, ours):
        shared = set()
        for pid in ours:
            try:
                shared |= engine_files(pid)
            except OSError:
                pass
        found = []
        seen = set()
        for entry in os.listdir("/proc"):
            if not entry.isdigit() or int(entry) in ours:
                continue
            pid = int(entry)
            try:
                with open(f"/proc/{pid}/stat") as f:
                    stat = f.read()
                key = (pid, stat.rsplit(")", 1)[1].split()[19])  # start time
            except (OSError, IndexError):
                continue
            seen.add(key)
            if key not in self._known:
                try:
                    self._known[key] = engine_files(pid)
                except OSError:
                    continue
            if self._known[key] & shared:
                found.append(f"{pid} ({stat.split('(', 1)[1].rsplit(')', 1)[0]})")
        self._known = {k: v for k, v in self._known.items() if k in seen}
        return found


def memory_kib(pids):
    """Sums of Pss and Pss_Anon over the processes, in KiB."""
    pss = anon = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        pss += int(line.split()[1])
                    elif line.startswith("Pss_Anon:"):
                        anon += int(line.split()[1])
        except OSError:
            pass
    return pss, anon


def cpu_ticks(pids):
    """CPU time (user + system) of each process, in clock ticks, ended threads included."""
    ticks = {}
    for pid in pids:
        try:
            with open(f"/proc/{pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            ticks[pid] = int(fields[11]) + int(fields[12])  # utime + stime
        except OSError:
            pass
    return ticks


def cpu_ns(pids):
    """CPU time of each thread of the processes, in nanoseconds, by (pid, tid): finer
    than clock ticks, which an idle program spends only a few of in 10 s."""
    times = {}
    for pid in pids:
        try:
            tids = os.listdir(f"/proc/{pid}/task")
        except OSError:
            continue
        for tid in tids:
            try:
                with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                    times[(pid, tid)] = int(f.read().split()[0])
            except (OSError, ValueError, IndexError):
                pass
    return times


def spent(before, after):
    """What was spent between two readings; an entry new in `after` counts whole
    (it started in between)."""
    return sum(t - before.get(key, 0) for key, t in after.items())


def load_average():
    with open("/proc/loadavg") as f:
        return float(f.read().split()[0])


def wait_for_quiet(max_load, patience):
    """Waits until the 1-minute load average is below max_load; returns it."""
    deadline = time.monotonic() + patience
    told = False
    while True:
        load = load_average()
        if load < max_load:
            return load
        if time.monotonic() >= deadline:
            raise SystemExit(f"the load average stayed at {load:.2f} or more (limit {max_load}) for {patience:.0f} s; "
                             f"measure on a quiet machine, or raise --max-load (and say so with the figures)")
        if not told:
            print(f"waiting for the load average ({load:.2f}) to drop below {max_load}", file=sys.stderr, flush=True)
            told = True
        time.sleep(5)


# --- the desktop and one launch ------------------------------------------------------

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


class Settings:
    def __init__(self, args, watcher):
        self.watcher = watcher
        self.max_load = args.max_load
        self.load_wait = args.load_wait
        self.pss_wait = args.pss_wait
        self.engines = EngineWatch()


def launch_once(desktop, service, settings, variant, argv, colours, profile=None, timeout=30.0):
    """One launch. profile: a folder kept across launches (warm), or None for a fresh one."""
    load = wait_for_quiet(settings.max_load, settings.load_wait)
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
    token = secrets.token_hex(8)

    watch = subprocess.Popen([settings.watcher, "--timeout", str(timeout), *colours], env=env,
                             stdout=subprocess.PIPE, text=True, start_new_session=True)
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
    program = subprocess.Popen(argv, env=dict(env, **{LAUNCH_TOKEN: token}), stdin=subprocess.DEVNULL, stdout=log,
                               stderr=subprocess.STDOUT, start_new_session=True)
    result = {"variant": variant, "load": load}
    try:
        def after_mark(path):
            return [r for r in service.requests()[mark:] if r["path"] == path]
        service.wait_for(lambda s: after_mark("/painted"), timeout, f"{variant}: the /app page's first frame")
        loaded = after_mark("/report")[0]["time"]
        result["beacon"] = after_mark("/painted")[0]["time"] - launched
        result["request"] = after_mark("/app")[0]["time"] - launched
        first = service.requests()[mark]  # the probe, or "/app" for the others
        result["connect"] = first["connected"] - launched
        if variant in START_PAGE_VARIANTS:  # browsers ask for "/favicon.ico" by themselves
            app_at = after_mark("/app")[0]["time"]
            probes = [r for r in after_mark("/favicon.ico") if r["time"] <= app_at]
            result["probe"] = probes[0]["time"] - launched if probes else None
        wait_until(lambda: APP_COLOUR in seen, 5, f"{variant}: the /app colour on screen", interval=0.02)
        result["frame"] = seen[APP_COLOUR] - launched
        if START_COLOUR in colours:
            result["start"] = seen[START_COLOUR] - launched if START_COLOUR in seen else None
        stop_tree(watch)

        # Memory at 5 s after load, or as soon after as no other engine runs;
        # CPU from 5 s to 15 s after load.
        time.sleep(max(0.0, loaded + 5.0 - time.monotonic()))
        window_start = time.monotonic()
        ours = launch_processes(program.pid, token)
        before, before_ns = cpu_ticks(ours), cpu_ns(ours)
        memory, others = measure_memory(program.pid, token, settings, loaded + 15.0)
        time.sleep(max(0.0, loaded + 15.0 - time.monotonic()))
        ours = launch_processes(program.pid, token)
        after, after_ns = cpu_ticks(ours), cpu_ns(ours)
        window = time.monotonic() - window_start
        # Per thread in nanoseconds; a thread that ended within the window is missing
        # from it, so the per-process tick count (which keeps ended threads) is
        # recorded beside it as a cross-check.
        result["cpu"] = 100.0 * spent(before_ns, after_ns) / 1e9 / window
        result["cpu_ticks"] = 100.0 * spent(before, after) / CLK_TCK / window
        if memory is None:
            memory, others = measure_memory(program.pid, token, settings, loaded + 5.0 + settings.pss_wait, others)
        if memory is not None:
            result.update(memory)
        else:
            result["pss_skipped"] = "other engine programs ran: " + ", ".join(others[:5])
        if program.poll() is not None:
            raise RuntimeError(f"{variant} ended early with {program.returncode}")
    except BaseException:
        log.flush()
        with open(log.name, errors="replace") as f:
            tail = f.read()[-2000:]
        print(f"{variant}: the launch failed; its output ended with:\n{tail}", file=sys.stderr)
        raise
    finally:
        stop_tree(watch)
        stop_tree(program)
        # Helpers that left the tree (the launched process is gone: only the token
        # says which are this launch's).
        end_processes(token_processes(token))
        stop_tree(bus)
        log.close()
        shutil.rmtree(runtime, ignore_errors=True)
        if profile is None:
            shutil.rmtree(root, ignore_errors=True)
    return result


def measure_memory(pid, token, settings, until, others=()):
    """PSS of the launch's processes, read while no other engine program runs,
    trying until `until`. Returns (figures or None, the other programs last seen)."""
    others = list(others)
    while True:
        ours = launch_processes(pid, token)
        others = settings.engines.others(set(ours))
        if not others:
            pss, anon = memory_kib(ours)
            # Still alone after the read: the figure holds.
            if not settings.engines.others(set(launch_processes(pid, token))):
                return {"pss": pss / 1024.0, "anon": anon / 1024.0, "processes": len(ours)}, []
        if time.monotonic() >= until:
            return None, others
        time.sleep(0.5)


# --- the run -------------------------------------------------------------------------------

def package_versions():
    versions = {}
    for name in PACKAGES:
        out = subprocess.run(["dpkg-query", "-W", "-f", "${Version}", name], capture_output=True, text=True)
        versions[name] = out.stdout.strip() if out.returncode == 0 and out.stdout.strip() else None
    return versions


def machine():
    info = {"kernel": platform.release(), "cores": os.cpu_count()}
    try:
        with open("/proc/cpuinfo") as f:
            info["cpu"] = next((line.split(":", 1)[1].strip() for line in f if line.startswith("model name")), None)
        with open("/proc/meminfo") as f:
            info["memory_mib"] = int(next(line for line in f if line.startswith("MemTotal")).split()[1]) // 1024
        with open("/etc/os-release") as f:
            info["os"] = next((line.split("=", 1)[1].strip().strip('"') for line in f
                               if line.startswith("PRETTY_NAME=")), None)
    except OSError:
        pass
    info["display"] = "Xvfb 1600x1000x24 + openbox, no GPU"
    return info


def fmt(values, unit, digits=0):
    values = [v for v in values if v is not None]
    if not values:
        return "-"
    scale = 1000.0 if unit == "ms" else 1.0
    v = [x * scale for x in values]
    return f"{statistics.median(v):.{digits}f} [{min(v):.{digits}f}-{max(v):.{digits}f}]"


def median_of(results, key):
    values = [r.get(key) for r in results if r.get(key) is not None]
    return statistics.median(values) if values else None


def ratio(a, b):
    return f"{a / b:.2f}x" if a is not None and b else "-"


def summary_lines(results, chosen, args, loads):
    """The Markdown summary: the table of medians and the program's ratios."""
    kind = "a fresh profile per launch" if args.profile == "fresh" else "a warm profile per variant"
    lines = [f"{args.rounds} interleaved rounds (order rotated every round), {kind}; median [min-max]; "
             f"1-minute load average at launch {min(loads):.2f}-{max(loads):.2f} "
             f"(median {statistics.median(loads):.2f}, limit {args.max_load})", ""]
    header = ("variant", "start page painted (ms)", "connection (ms)", "probe (ms)", "/app request (ms)", "/app first frame (ms)",
              "/painted beacon (ms)", "PSS (MiB)", "anonymous PSS (MiB)", "idle CPU (% core)")
    rows = [header]
    for v in chosen:
        rs = results[v]
        rows.append((v, fmt([r.get("start") for r in rs], "ms"), fmt([r["connect"] for r in rs], "ms"),
                     fmt([r.get("probe") for r in rs], "ms"),
                     fmt([r["request"] for r in rs], "ms"), fmt([r["frame"] for r in rs], "ms"),
                     fmt([r["beacon"] for r in rs], "ms"), fmt([r.get("pss") for r in rs], "MiB", 1),
                     fmt([r.get("anon") for r in rs], "MiB", 1), fmt([r["cpu"] for r in rs], "%", 3)))
    widths = [max(len(row[i]) for row in rows) for i in range(len(header))]
    for i, row in enumerate(rows):
        lines.append("| " + " | ".join(cell.ljust(widths[j]) for j, cell in enumerate(row)) + " |")
        if i == 0:
            lines.append("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    lines.append("")
    lines.append("Times are from launch. PSS and idle CPU cover every process of a launch; PSS 5 s after the "
                 "page's load event (while no other engine program ran), idle CPU from 5 s to 15 s after it.")
    if "varnel" in chosen:
        lines.append("")
        for other in (v for v in chosen if v != "varnel"):
            lines.append(f"- varnel / {other}: /app first frame "
                         f"{ratio(median_of(results['varnel'], 'frame'), median_of(results[other], 'frame'))}, "
                         f"PSS {ratio(median_of(results['varnel'], 'pss'), median_of(results[other], 'pss'))}, "
                         f"anonymous {ratio(median_of(results['varnel'], 'anon'), median_of(results[other], 'anon'))}, "
                         f"idle CPU {ratio(median_of(results['varnel'], 'cpu'), median_of(results[other], 'cpu'))}")
    for v in chosen:
        if v in START_PAGE_VARIANTS:
            missing = sum(1 for r in results[v] if r.get("start") is None)
            if missing:
                lines.append(f"- {v}: the start page was not painted before /app in {missing} of "
                             f"{len(results[v])} launches")
        skipped = sum(1 for r in results[v] if r.get("pss") is None)
        if skipped:
            lines.append(f"- {v}: no PSS in {skipped} of {len(results[v])} launches (another engine program ran)")
    return lines


def write_results(folder, record, lines):
    os.makedirs(folder, exist_ok=True)
    stem = os.path.join(folder, "startup-" + record["started"].replace(":", "").replace("-", "")
                        + "-" + record["settings"]["profile"])
    with open(stem + ".json", "w") as f:
        json.dump(record, f, indent=1)
        f.write("\n")
    m = record["machine"]
    packages = ", ".join(f"{k} {v}" for k, v in record["packages"].items() if v)
    md = [f"# Start-up benchmark, {record['started']}", "",
          f"Machine: {m.get('cpu')}, {m.get('cores')} cores, {m.get('memory_mib')} MiB; {m.get('os')}, "
          f"kernel {m.get('kernel')}; {m.get('display')}.", "",
          f"Packages: {packages}.", "",
          f"Arguments: `{' '.join(record['settings']['arguments'])}`", "", *lines]
    with open(stem + ".md", "w") as f:
        f.write("\n".join(md) + "\n")
    return stem


def service_port(build):
    """The fake service's port a build folder made by tests/e2e/configure-build was made for."""
    try:
        with open(os.path.join(build, "CMakeCache.txt")) as f:
            found = re.search(r"^VARNEL_SERVICE_ORIGIN:STRING=https://127\.0\.0\.1:(\d+)$", f.read(), re.M)
    except OSError:
        found = None
    if not found:
        raise SystemExit(f"{build} is not a build for the fake service (tests/e2e/configure-build)")
    return int(found.group(1))


def same_file_content(a, b):
    try:
        with open(a, "rb") as fa, open(b, "rb") as fb:
            return fa.read() == fb.read()
    except OSError:
        return False


def main():
    parser = argparse.ArgumentParser(description="start-up benchmark")
    parser.add_argument("--build", required=True, help="a build folder made by tests/e2e/configure-build")
    parser.add_argument("--rounds", type=int, default=10)
    parser.add_argument("--variants", default=",".join(ALL_VARIANTS))
    parser.add_argument("--profile", choices=("fresh", "warm"), default="fresh",
                        help="fresh: a new profile for every launch; warm: one per variant, "
                             "made by the warm-up launch and kept")
    parser.add_argument("--max-load", type=float, default=1.0,
                        help="launch only while the 1-minute load average is below this (default 1.0)")
    parser.add_argument("--load-wait", type=float, default=1800.0,
                        help="give up when the load stays at or above --max-load this many seconds (default 1800)")
    parser.add_argument("--pss-wait", type=float, default=30.0,
                        help="how long after the 5 s mark PSS may wait for other engine programs to end (default 30)")
    parser.add_argument("--baseline",
                        help="a build folder of another tree of the program for the same port (tests/e2e/"
                             "configure-build); adds the variant varnel-baseline, its program")
    parser.add_argument("--results", default=os.path.join(HERE, "..", "results"),
                        help="folder for the run's JSON and Markdown files (default tests/bench/results)")
    args = parser.parse_args()
    if args.rounds < 1:
        raise SystemExit("--rounds must be at least 1")

    build = os.path.abspath(args.build)
    port = service_port(build)
    baseline = os.path.abspath(args.baseline) if args.baseline else None
    if baseline and service_port(baseline) != port:
        raise SystemExit(f"{baseline} is built for port {service_port(baseline)}, {build} for {port}")
    cert, key = os.path.join(build, "tls", "cert.pem"), os.path.join(build, "tls", "key.pem")
    origin = f"https://127.0.0.1:{port}"
    url = origin + "/app"
    bench = os.path.join(build, "tests", "bench")
    bare = os.path.join(bench, "varnel_bare_window")
    with open(os.path.join(bench, "start_page_dir.txt")) as f:
        start_page = f.read().strip()
    if not os.path.isfile(os.path.join(start_page, "index.html")):
        raise SystemExit(f"no start page in {start_page}: build varnel_bare_window first")
    trust = ["--trust-cert", cert, "127.0.0.1"]
    if baseline and not same_file_content(cert, os.path.join(baseline, "tls", "cert.pem")):
        raise SystemExit(f"{baseline} trusts another certificate than {build}: copy {build}/tls into it "
                         f"before configuring it")

    variants = {
        "varnel": ([os.path.join(build, "varnel")], [APP_COLOUR, START_COLOUR]),
        "varnel-baseline": ([os.path.join(baseline or build, "varnel")], [APP_COLOUR, START_COLOUR]),
        "bare": ([bare, url, *trust], [APP_COLOUR]),
        "bare-never": ([bare, url, "--policy", "never", *trust], [APP_COLOUR]),
        "bare-start": ([bare, "--start-page", start_page, "--policy", "never", *trust], [APP_COLOUR, START_COLOUR]),
        "chromium": (["chromium", f"--app={url}", "--user-data-dir={profile}", "--no-sandbox", "--disable-gpu",
                      "--disable-background-networking", "--disable-component-update", "--disable-sync",
                      "--no-first-run", "--disable-quic", "--window-size=1280,840", "--password-store=basic",
                      f"--ignore-certificate-errors-spki-list={spki_hash(cert)}"], [APP_COLOUR]),
    }
    chosen = [v.strip() for v in args.variants.split(",") if v.strip()]
    if baseline and "varnel-baseline" not in chosen:
        chosen.insert(1 if "varnel" in chosen else 0, "varnel-baseline")
    for v in chosen:
        if v not in variants or (v == "varnel-baseline" and not baseline):
            raise SystemExit(f"unknown variant {v} (known: {', '.join(ALL_VARIANTS)}; "
                             f"varnel-baseline with --baseline)")
        if not shutil.which(variants[v][0][0]):
            raise SystemExit(f"{v}: {variants[v][0][0]} not found")

    service = FakeService(port, cert, key, page="test")
    try:
        service.up()
    except OSError as error:
        raise SystemExit(f"cannot serve on 127.0.0.1:{port} ({error.strerror}); scripts/bench-startup picks a free "
                         f"port for its build folder, or give one with --port")
    settings = Settings(args, os.path.join(bench, "varnel_paint_watch"))
    started = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")
    desktop = Desktop()
    results = {v: [] for v in chosen}
    launches = []
    profiles = {v: tempfile.mkdtemp(prefix=f"varnel-bench-{v}-") if args.profile == "warm" else None
                for v in chosen}
    try:
        # One warm-up launch each, not counted: the first start of anything after boot
        # pays for reading its files from disk.
        for v in chosen:
            launch_once(desktop, service, settings, v, *variants[v], profiles[v])
        for n in range(args.rounds):
            order = chosen[n % len(chosen):] + chosen[:n % len(chosen)]
            for position, v in enumerate(order):
                r = launch_once(desktop, service, settings, v, *variants[v], profiles[v])
                r.update(round=n + 1, position=position + 1)
                results[v].append(r)
                launches.append(r)
                start, probe, pss = r.get("start"), r.get("probe"), r.get("pss")
                print(f"round {n + 1:2d} {v:15s} load {r['load']:4.2f}  "
                      + (f"start page {start * 1000:5.0f} ms  " if start is not None else "")
                      + (f"probe {probe * 1000:5.0f} ms  " if probe is not None else "")
                      + f"request {r['request'] * 1000:5.0f} ms  frame {r['frame'] * 1000:5.0f} ms  "
                      + f"beacon {r['beacon'] * 1000:5.0f} ms  "
                      + (f"PSS {pss:6.1f} MiB, anon {r['anon']:5.1f} ({r['processes']} proc)  " if pss is not None
                         else f"PSS - ({r['pss_skipped']})  ")
                      + f"idle CPU {r['cpu']:6.3f} %", file=sys.stderr, flush=True)
    finally:
        desktop.close()
        service.down()
        for folder in profiles.values():
            if folder:
                shutil.rmtree(folder, ignore_errors=True)

    lines = summary_lines(results, chosen, args, [r["load"] for r in launches])
    print("\n" + "\n".join(lines))
    record = {
        "started": started,
        "finished": datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ"),
        "machine": machine(),
        "packages": package_versions(),
        "settings": {"rounds": args.rounds, "profile": args.profile, "variants": chosen, "max_load": args.max_load,
                     "port": port, "arguments": sys.argv[1:]},
        "summary": {v: {k: median_of(results[v], k) for k in ("start", "connect", "probe", "request", "frame", "beacon", "pss",
                                                                "anon", "cpu", "load")} for v in chosen},
        "launches": launches,
    }
    stem = write_results(os.path.abspath(args.results), record, lines)
    print(f"\nwritten: {stem}.json, {stem}.md")


if __name__ == "__main__":
    main()
