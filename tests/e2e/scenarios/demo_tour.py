"""The demo's headless walk-through (tests/e2e/demo.py), so scripts/demo keeps
working: against the demo service, real clicks on its "/app" page raise the
unread count (a notification shows while another window is in front), download
a file (saved in Downloads, the file manager asked to show it), open an outside
link (the system browser gets it) and sign in through the system browser (the
window comes back signed in)."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from demo import tour  # noqa: E402
from harness import run_scenario  # noqa: E402


def main(s):
    tour(s, "demo_tour")


run_scenario(main, page="demo")
