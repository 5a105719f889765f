"""The window state survives a restart: size and position after a normal exit,
maximised with its normal geometry kept, defaults after a broken file, nothing
written by an abnormal end, and a saved position off every monitor not used."""

import json
import os
import signal
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from harness import check_equal, run_scenario, settled_geometry, wait_until  # noqa: E402

APP_ID = "app.varnel.desktop"
DEFAULT_SIZE = (1280, 840)


def wm_state(s, wid):
    return s.run_tool(["xprop", "-id", wid, "_NET_WM_STATE"])


def is_maximized(s, wid):
    state = wm_state(s, wid)
    return "_NET_WM_STATE_MAXIMIZED_VERT" in state and "_NET_WM_STATE_MAXIMIZED_HORZ" in state




def start(s):
    app = s.launch_app()
    window = s.wait_window("Varnel")
    s.service.wait_for(lambda svc: len(svc.reports("load")) >= len(s.apps), 20, "the /app page to load")
    return app, window


def close(s, app, window):
    s.close_window(window)
    check_equal(app.wait_exit(15), 0, "exit code after closing the window")


def toggle_maximized(s, wid):
    """Double-clicks the window's title bar (the window manager's maximise toggle)."""
    x, y, width, _ = s.window_geometry(wid)
    s.run_tool(["xdotool", "mousemove", str(x + width // 2), str(max(y - 8, 1)),
                "click", "--repeat", "2", "--delay", "80", "1"])


def main(s):
    state_file = os.path.join(s.config_home, APP_ID, ".window-state.json")

    # 1. First start: the program's defaults; moved and resized, then closed.
    app, window = start(s)
    check_equal(settled_geometry(s, window)[2:], DEFAULT_SIZE, "the size on the first start")
    s.run_tool(["xdotool", "windowsize", "--sync", window, "900", "650"])
    s.run_tool(["xdotool", "windowmove", "--sync", window, "150", "120"])
    moved = settled_geometry(s, window)
    check_equal(moved[2:], (900, 650), "the size after resizing")
    close(s, app, window)
    with open(state_file) as f:
        saved = json.load(f)["main"]
    check_equal({k: saved[k] for k in ("width", "height", "maximized", "visible", "decorated", "fullscreen")},
                {"width": 900, "height": 650, "maximized": False, "visible": True, "decorated": True,
                 "fullscreen": False}, "the saved state")
    check_equal(sorted(os.listdir(os.path.dirname(state_file))), [".window-state.json"],
                "files beside the state file")

    # 2. Restart: the same size at the same place.
    app, window = start(s)
    check_equal(settled_geometry(s, window), moved, "the geometry after a restart")

    # 3. Maximised at exit: back maximised, and un-maximising returns to the
    #    geometry it had before.
    toggle_maximized(s, window)
    wait_until(lambda: is_maximized(s, window), 10, "the window to be maximised")
    time.sleep(0.5)
    close(s, app, window)
    app, window = start(s)
    wait_until(lambda: is_maximized(s, window), 10, "the restored window to be maximised")
    settled_geometry(s, window)
    toggle_maximized(s, window)
    wait_until(lambda: not is_maximized(s, window), 10, "the window to be un-maximised")
    check_equal(settled_geometry(s, window), moved, "the geometry after un-maximising")

    # 4. An abnormal end writes nothing.
    with open(state_file, "rb") as f:
        before = f.read()
    s.run_tool(["xdotool", "windowsize", "--sync", window, "700", "600"])
    settled_geometry(s, window)
    os.kill(app.pid, signal.SIGABRT)
    app.wait_exit(15)
    with open(state_file, "rb") as f:
        check_equal(f.read(), before, "the state file after an abort")

    # 5. A broken file: first-start defaults, and a good file after the exit.
    with open(state_file, "w") as f:
        f.write('{"main": {"width": 900, "hei')
    app, window = start(s)
    check_equal(settled_geometry(s, window)[2:], DEFAULT_SIZE, "the size after a broken file")
    check_equal(app.exit_code(), None, "the program running after a broken file")
    close(s, app, window)
    with open(state_file) as f:
        check_equal(json.load(f)["main"]["width"], DEFAULT_SIZE[0], "the rewritten state file")

    # 6. A position on a monitor that is gone: the size comes back, the
    #    window manager places the window on the screen.
    with open(state_file, "w") as f:
        json.dump({"main": {"width": 800, "height": 600, "x": 5000, "y": 4000}}, f)
    app, window = start(s)
    x, y, width, height = settled_geometry(s, window)
    check_equal((width, height), (800, 600), "the size saved with an off-screen position")
    if not (0 <= x < 1600 and 0 <= y < 1000):
        raise AssertionError(f"the window was placed off the screen at {x}, {y}")


run_scenario(main)
