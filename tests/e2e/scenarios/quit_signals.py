"""SIGTERM, SIGINT and SIGHUP end the program as closing its window does: exit
code 0 and the window's geometry saved in ".window-state.json", the same record a
close writes for that geometry. A signal the program was started with ignored
(SIGHUP under nohup) stays ignored."""

import json
import os
import signal
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from harness import check_equal, run_scenario, settled_geometry  # noqa: E402

APP_ID = "app.varnel.desktop"
POSITION = (150, 120)


def start(s, **options):
    app = s.launch_app(**options)
    window = s.wait_window("Varnel")
    s.service.wait_for(lambda svc: len(svc.reports("load")) >= len(s.apps), 20, "the /app page to load")
    return app, window


def place(s, window, size):
    s.run_tool(["xdotool", "windowsize", "--sync", window, str(size[0]), str(size[1])])
    s.run_tool(["xdotool", "windowmove", "--sync", window, str(POSITION[0]), str(POSITION[1])])
    check_equal(settled_geometry(s, window)[2:], size, "the size after resizing")


def main(s):
    state_file = os.path.join(s.config_home, APP_ID, ".window-state.json")

    def saved():
        with open(state_file) as f:
            return json.load(f)["main"]

    # What closing the window saves for a geometry: the record to match.
    app, window = start(s)
    place(s, window, (900, 650))
    s.close_window(window)
    check_equal(app.wait_exit(15), 0, "exit code after closing the window")
    closed = saved()

    for number, size in ((signal.SIGTERM, (800, 600)), (signal.SIGINT, (820, 610)), (signal.SIGHUP, (840, 620))):
        name = signal.Signals(number).name
        app, window = start(s)
        place(s, window, size)
        os.kill(app.pid, number)
        check_equal(app.wait_exit(15), 0, f"exit code after {name}")
        check_equal(saved(), dict(closed, width=size[0], height=size[1]), f"the state saved on {name}")
        check_equal(os.listdir(os.path.dirname(state_file)), [".window-state.json"],
                    f"files beside the state file after {name}")

    # Started with SIGHUP ignored: a hang-up leaves it running; SIGTERM still ends it.
    app, window = start(s, program="nohup", args=(s.settings.app,))
    place(s, window, (860, 630))
    os.kill(app.pid, signal.SIGHUP)
    time.sleep(2)
    check_equal(app.exit_code(), None, "the program under nohup after SIGHUP")
    os.kill(app.pid, signal.SIGTERM)
    check_equal(app.wait_exit(15), 0, "exit code after SIGTERM under nohup")
    check_equal(saved(), dict(closed, width=860, height=630), "the state saved under nohup")


run_scenario(main)
