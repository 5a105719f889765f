"""A later launch hands itself to the running instance and ends with exit code 0:
the minimised main window comes back restored and focused, no second window opens,
the page stays as it was, and a launch with arguments changes nothing else. The
later process leaves no trace of its own (no window state, no web-engine data), and
ends the same way when the running instance does not answer.
With no session bus to find the running instance by, a launch runs as its own
instance."""

import os
import signal
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from harness import check_equal, run_scenario, settled_geometry, wait_until  # noqa: E402

APP_ID = "app.varnel.desktop"


def wm_state(s, wid):
    return s.run_tool(["xprop", "-id", wid, "_NET_WM_STATE"])


def is_active(s, wid):
    active = s.run_tool(["xdotool", "getactivewindow"]).strip()
    return active.isdigit() and int(active) == int(wid, 16)


def titles(s):
    return [t for _, t in s.top_level_windows()]




def main(s):
    app = s.launch_app()
    window = s.wait_window("Varnel")
    s.service.wait_for(lambda svc: svc.reports("load"), 20, "the /app page to load")
    wait_until(lambda: is_active(s, window), 10, "the main window to be active")
    app.evaluate("window.MARK = 'untouched'; 1")
    href = app.evaluate("location.href")

    # 1. Minimised, then launched again: restored, shown and focused.
    s.run_tool(["xdotool", "windowminimize", "--sync", window])
    wait_until(lambda: "_NET_WM_STATE_HIDDEN" in wm_state(s, window), 10, "the window to be minimised")
    wait_until(lambda: not is_active(s, window), 10, "the minimised window to lose the focus")
    # The later launch keeps its files apart, so anything it wrote would show.
    apart = tempfile.mkdtemp(prefix="later-launch-", dir=s.root)
    homes = {name: os.path.join(apart, name) for name in ("XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME")}
    for folder in homes.values():
        os.makedirs(folder)
    later = s.launch_app(extra_env=homes)
    check_equal(later.wait_exit(15), 0, "the later launch's exit code")
    wait_until(lambda: "_NET_WM_STATE_HIDDEN" not in wm_state(s, window), 10, "the window to be restored")
    wait_until(lambda: is_active(s, window), 10, "the restored window to have the focus")
    check_equal(titles(s), ["Varnel"], "top-level windows after the later launch")
    for name, folder in homes.items():
        check_equal(os.path.exists(os.path.join(folder, APP_ID)), False, f"the later launch's folder in {name}")

    # 2. Launches with arguments: handed over and ignored.
    loads = len(s.service.reports("load"))
    geometry = settled_geometry(s, window)
    for args in (["/tmp/a file.txt"], [s.service.origin + "/elsewhere", "--new-window"]):
        other = s.launch_app(args=args)
        check_equal(other.wait_exit(15), 0, f"exit code of the launch with {args}")
    time.sleep(1.5)  # a navigation or a window would have started by now
    check_equal(titles(s), ["Varnel"], "top-level windows after launches with arguments")
    check_equal(s.window_geometry(window), geometry, "the main window's geometry")
    check_equal(is_active(s, window), True, "the main window still focused")
    check_equal(app.evaluate("location.href"), href, "the page's address")
    check_equal(app.evaluate("window.MARK"), "untouched", "the page (not reloaded)")
    check_equal(len(s.service.reports("load")), loads, "pages loaded")
    check_equal(s.service.requests("/elsewhere"), [], "requests for the argument's address")
    check_equal(s.browser_log(), [], "addresses sent to the system browser")
    check_equal(app.exit_code(), None, "the running instance still running")
    # The running instance writes the window state only when it ends.
    check_equal(os.path.exists(os.path.join(s.config_home, APP_ID, ".window-state.json")), False,
                "a window-state file written by a later launch")

    # 3. A running instance that does not answer (stopped): the later launch
    #    still ends with exit code 0, after its time-out, and opens nothing.
    os.kill(app.pid, signal.SIGSTOP)
    try:
        started = time.monotonic()
        stuck = s.launch_app()
        check_equal(stuck.wait_exit(30), 0, "exit code of a launch the running instance does not answer")
        waited = time.monotonic() - started
        if waited > 20:
            raise AssertionError(f"the unanswered launch took {waited:.1f} s to end")
    finally:
        os.kill(app.pid, signal.SIGCONT)
    check_equal(titles(s), ["Varnel"], "top-level windows after the unanswered launch")
    check_equal(app.evaluate("window.MARK"), "untouched", "the page after the unanswered launch")

    # 4. No session bus: nothing to find the running instance by, so this launch
    #    runs as an instance of its own.
    alone = s.launch_app(extra_env={"DBUS_SESSION_BUS_ADDRESS": "unix:path=" + os.path.join(s.root, "no-bus")})
    wait_until(lambda: titles(s).count("Varnel") == 2, 20, "the bus-less launch's own window")
    check_equal(alone.exit_code(), None, "the bus-less launch still running")
    alone.stop()


run_scenario(main)
