"""The main window in the real engine: its minimum inner size (a request for 100 by
100 gets 420 by 560), and the page script in the main frame only. A service page
at "/mock#/o/main" holds a frame of the service's own origin at "/frame#/o/x": the
main frame has VARNEL_HOME and VARNEL_DESKTOP and polls "/api/o/main/notices"; the
frame has neither global, before its own scripts run or after, and never polls."""

import json
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from harness import check_equal, run_scenario, settled_geometry  # noqa: E402
from fake_service import REPORT_SCRIPT, Route  # noqa: E402

PAGE = """<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Framed page</title></head>
<body><iframe id="frame" src="/frame#/o/x"></iframe></body></html>"""

# Reports the globals the frame's first script sees.
FRAME = """<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Frame</title>
<script>""" + REPORT_SCRIPT + """
report('frame');
</script></head><body>frame</body></html>"""

GLOBALS = """(() => {
  const frame = document.getElementById('frame').contentWindow;
  const seen = (w) => ({href: w.location.href, home: 'VARNEL_HOME' in w, desktop: 'VARNEL_DESKTOP' in w});
  return {main: seen(window), frame: seen(frame)};
})()"""


def main(s):
    notices = Route(200, "application/json", json.dumps({"unread": 0}))
    s.service.routes.update({
        "/mock": Route(200, body=PAGE),
        "/frame": Route(200, body=FRAME),
        "/api/o/main/notices": notices,
        "/api/o/x/notices": notices,
    })
    app = s.launch_app()
    window = s.wait_window("Varnel")
    s.service.wait_for(lambda svc: svc.reports("load"), 20, "the /app page to load")

    # 1. The minimum inner size holds against a smaller request.
    s.run_tool(["xdotool", "windowsize", window, "100", "100"])
    check_equal(settled_geometry(s, window)[2:], (420, 560), "the inner size after asking for 100x100")

    # 2. The page script in the main frame only.
    app.evaluate("location.assign('/mock#/o/main'); 1")
    framed = s.service.wait_for(lambda svc: svc.reports("frame"), 20, "the frame to load")[0]
    check_equal((framed["href"], framed["hasHome"], framed["hasDesktop"]),
                (s.service.origin + "/frame#/o/x", False, False), "the frame's globals before its own scripts")
    origin = s.service.origin
    check_equal(app.wait_page(GLOBALS, 10, "the framed page"),
                {"main": {"href": origin + "/mock#/o/main", "home": True, "desktop": True},
                 "frame": {"href": origin + "/frame#/o/x", "home": False, "desktop": False}},
                "the globals of the main frame and the frame")
    # The main frame's first poll (4 s after its document started) shows the
    # polls run; the frame's document started after it, so its poll would be
    # due 4 s after its load at the latest.
    s.service.wait_for_request("/api/o/main/notices", 10)
    time.sleep(max(0.0, framed["time"] + 5 - time.monotonic()))
    check_equal(s.service.requests("/api/o/x/notices"), [], "notices polls from the frame")
    check_equal(s.browser_log(), [], "addresses sent to the system browser")


run_scenario(main)
