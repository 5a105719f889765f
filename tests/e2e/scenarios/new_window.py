"""A page's requests for a new window open nothing: window.open answers null, and a
link with target="_blank" (plain, Ctrl- and Shift-clicked) neither opens a window,
nor moves the page, nor reaches the system browser."""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from harness import check_equal, element_centre, run_scenario, wait_until  # noqa: E402


def main(s):
    app = s.launch_app()
    window = s.wait_window("Varnel")
    s.service.wait_for(lambda svc: svc.reports("load"), 20, "the /app page to load")
    s.service.wait_for_request("/painted", 10)

    # A real click, so the engine treats window.open as user-initiated.
    x, y = element_centre(app, "open")
    s.click(window, x, y)
    opened = s.service.wait_for(lambda svc: svc.reports("window.open"), 10, "the window.open report")[0]
    check_equal(opened["result"], "null", "what window.open returned")

    x, y = element_centre(app, "blank")
    for keys in ([], ["ctrl"], ["shift"]):
        clicks = len(s.service.reports("blank-click"))
        for key in keys:
            s.run_tool(["xdotool", "keydown", key])
        s.click(window, x, y)
        for key in keys:
            s.run_tool(["xdotool", "keyup", key])
        s.service.wait_for(lambda svc: len(svc.reports("blank-click")) > clicks, 10,
                           f"the {'+'.join(keys) or 'plain'} click on the link")

    time.sleep(2)  # anything opened would have asked for its page by now
    check_equal([t for _, t in s.top_level_windows()], ["Varnel"], "top-level windows")
    check_equal([r["path"] for r in s.service.requests() if r["path"].startswith("/opened")], [],
                "pages requested by a new window or a moved view")
    check_equal(app.evaluate("location.href"), s.service.origin + "/app", "the page after the clicks")
    check_equal(s.browser_log(), [], "addresses sent to the system browser")
    check_equal(app.exit_code(), None, "the program still running")

    # The empty browser log means something only if the fake browser is reachable.
    probe = s.service.origin + "/through-the-default-handler"
    s.run_tool(["gio", "open", probe])
    wait_until(lambda: s.browser_log() == [probe], 10, "the fake browser to log a gio open")


run_scenario(main)
