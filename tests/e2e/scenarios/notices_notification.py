"""The unread-notice poll ends in a desktop notification only while the main
window is in the background.

The service page "/app#/o/acme" polls "/api/o/acme/notices" (4 s after the page
starts, then 1.5 s after each change of the fragment, which drives the polls
here); the service answers 3, then 5 unread. While the main window has the focus
the rise shows nothing; with another window in front, the notification daemon
shows exactly one notification titled "Varnel" saying "You have new
notifications (5 unread)"; and a page whose <html lang="ja"> gets the Japanese
body."""

import json
import os
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from harness import check_equal, run_scenario, wait_until  # noqa: E402
from fake_service import REPORT_SCRIPT, Route  # noqa: E402

PAGE = """<!doctype html>
<html lang="%(lang)s"><head><meta charset="utf-8"><title>Notices page</title></head>
<body><h1>notices</h1><script>""" + REPORT_SCRIPT + """
addEventListener('load', () => report('load', {lang: document.documentElement.lang}));
</script></body></html>"""

ENGLISH = "You have new notifications (5 unread)"
JAPANESE = "新しいお知らせがあります(未読 5 件)"


class Notices:
    """The service's notices endpoint: answers the unread count the scenario
    set last, and keeps the counts it served."""

    def __init__(self):
        self.unread = 0
        self.served = []
        self.lock = threading.Lock()

    def __call__(self, _request):
        with self.lock:
            self.served.append(self.unread)
            return Route(200, "application/json", json.dumps({"unread": self.unread}))


def poll(s, app, notices, unread, fragment):
    """Sets the count the service answers, changes the page's fragment and waits
    until the page has fetched that count."""
    with notices.lock:
        notices.unread = unread
        seen = len(notices.served)
    app.evaluate(f"location.hash = {fragment!r}; 1")
    wait_until(lambda: unread in notices.served[seen:], 10, f"the page to poll and get {unread} unread")
    time.sleep(0.5)  # the page's call of the native command follows its fetch


def shown(s):
    """Every notification the daemon has shown so far, as (appname, summary, body),
    oldest first (displayed ones are closed first, which moves them to its history)."""
    s.run_tool(["dunstctl", "close-all"])
    history = s.notifications().get("data", [[]])
    entries = history[0] if history else []
    found = [(n["appname"]["data"], n["summary"]["data"], n["body"]["data"]) for n in entries]
    return list(reversed(found))  # the history lists the newest first


def count_shown(s):
    return sum(int(s.run_tool(["dunstctl", "count", kind]).strip() or 0) for kind in ("displayed", "history"))


def main(s):
    notices = Notices()
    s.service.routes["/api/o/acme/notices"] = notices
    s.service.routes["/app"] = Route(body=PAGE % {"lang": "en"})
    s.service.routes["/app.html"] = Route(body=PAGE % {"lang": "ja"})

    app = s.launch_app()
    wid = s.wait_window("Varnel")
    s.service.wait_for(lambda svc: svc.reports("load"), 20, "the /app page to load")
    s.run_tool(["xdotool", "windowactivate", "--sync", wid])
    wait_until(lambda: same_window(s.active_window(), wid), 5, "the main window to be active")

    # Focused: the count rises and nothing is shown.
    poll(s, app, notices, 3, "#/o/acme")
    poll(s, app, notices, 5, "#/o/acme/inbox")
    time.sleep(1)
    check_equal(same_window(s.active_window(), wid), True, "the main window still has the focus")
    check_equal(shown(s), [], "notifications while the main window is focused")

    # In the background: the count falls back to 3 and rises to 5 again.
    other = s.open_other_window()
    wait_until(lambda: same_window(s.active_window(), other), 5, "the other window to be active")
    poll(s, app, notices, 3, "#/o/acme/tasks")
    poll(s, app, notices, 5, "#/o/acme/inbox")
    wait_until(lambda: count_shown(s) > 0, 10, "a notification")
    time.sleep(1)  # a second one would have arrived by now
    english = shown(s)
    check_equal([(summary, body) for _, summary, body in english], [("Varnel", ENGLISH)],
                "notifications while the main window is in the background")
    if not english[0][0]:
        raise AssertionError("the notification names no application")

    # A Japanese page, still in the background.
    loads = len(s.service.reports("load"))
    with notices.lock:
        notices.unread = 3
    app.evaluate("location.href = '/app.html#/o/acme'; 1")
    page = s.service.wait_for(lambda svc: svc.reports("load")[loads:], 10, "the Japanese page to load")[0]
    check_equal(page["lang"], "ja", "the Japanese page's language")
    poll(s, app, notices, 3, "#/o/acme/tasks")
    poll(s, app, notices, 5, "#/o/acme/inbox")
    wait_until(lambda: count_shown(s) > 1, 10, "a second notification")
    time.sleep(1)
    check_equal([(summary, body) for _, summary, body in shown(s)], [("Varnel", ENGLISH), ("Varnel", JAPANESE)],
                "notifications after the Japanese page's rise")
    print("notification application name:", english[0][0])


def same_window(a, b):
    return a is not None and b is not None and int(a, 16) == int(b, 16)


run_scenario(main)
