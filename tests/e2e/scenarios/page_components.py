"""What the components add to pages, in the real engine: the page's own
Notification says "granted" before its first script runs and cannot be changed,
yet constructing one shows nothing in the notification daemon and requesting
permission fails; a primary click on a target="_blank" http(s) or mailto link is
cancelled by the link-click script and opens neither a window nor the browser,
while a _blank link of another scheme is left to the engine (which opens nothing
either)."""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from harness import check_equal, element_centre, run_scenario, wait_until  # noqa: E402
from fake_service import REPORT_SCRIPT, Route  # noqa: E402

PAGE = """<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Components page</title>
<script>
  window.EARLY_PERMISSION = typeof Notification === 'function' ? Notification.permission : 'missing';
</script>
<style>
  body { margin: 0; font: 18px sans-serif; }
  a { position: absolute; left: 40px; width: 300px; height: 80px; display: flex; align-items: center;
      justify-content: center; background: #234; color: #fff; }
  #https { top: 40px; } #mail { top: 160px; } #ftp { top: 280px; }
</style></head>
<body>
<a id="https" href="/opened-by-blank-link" target="_blank">https, _blank</a>
<a id="mail" href="mailto:someone@example.test" target="_blank">mailto, _blank</a>
<a id="ftp" href="ftp://127.0.0.1/file" target="_blank">ftp, _blank</a>
<script>""" + REPORT_SCRIPT + """
// After the link-click script (registered before any page script), on the window too.
addEventListener('click', (e) => {
  const link = e.target.closest('a');
  report('click', {id: link ? link.id : null, prevented: e.defaultPrevented});
});
addEventListener('load', () => {
  let made;
  try {
    const n = new Notification('Page notification', {body: 'from the page itself'});
    made = {title: n.title, body: n.body};
  } catch (e) {
    made = {error: String(e)};
  }
  Notification.permission = 'denied';
  report('load', {earlyPermission: window.EARLY_PERMISSION, made: made,
                  permissionAfterSet: Notification.permission});
  Notification.requestPermission().then(
    (value) => report('permission', {outcome: 'resolved ' + value}),
    (error) => report('permission', {outcome: 'rejected'}));
});
</script>
</body></html>
"""


def dunst_counts(s):
    """(waiting, displayed, history) from dunstctl count."""
    counts = {}
    for line in s.run_tool(["dunstctl", "count"]).splitlines():
        key, _, value = line.partition(":")
        if value.strip().isdigit():
            counts[key.strip()] = int(value)
    return counts.get("Waiting", 0), counts.get("Currently displayed", 0), counts.get("History", 0)


def summaries(s):
    history = s.notifications().get("data", [[]])
    return [n.get("summary", {}).get("data") for n in (history[0] if history else [])]


def main(s):
    s.service.routes["/app"] = Route(200, body=PAGE)
    app = s.launch_app()
    window = s.wait_window("Varnel")
    loaded = s.service.wait_for(lambda svc: svc.reports("load"), 20, "the page to load")[0]
    check_equal(loaded["earlyPermission"], "granted", "Notification.permission before the page's scripts")
    check_equal(loaded["made"], {"title": "Page notification", "body": "from the page itself"},
                "the notification the page constructed")
    check_equal(loaded["permissionAfterSet"], "granted", "Notification.permission after the page set it")
    permission = s.service.wait_for(lambda svc: svc.reports("permission"), 10, "the permission request")[0]
    check_equal(permission["outcome"], "rejected", "the page's permission request")

    # Links meant for a new window.
    expected = {"https": True, "mail": True, "ftp": False}
    for link, prevented in expected.items():
        clicks = len(s.service.reports("click"))
        x, y = element_centre(app, link)
        s.click(window, x, y)
        report = s.service.wait_for(lambda svc: svc.reports("click")[clicks:], 10, f"the click on {link}")[0]
        check_equal((report["id"], report["prevented"]), (link, prevented), f"the click on {link}")

    time.sleep(2)  # anything shown or opened would be there by now
    check_equal(dunst_counts(s), (0, 0, 0), "notifications waiting, shown and closed")
    check_equal([t for _, t in s.top_level_windows()], ["Varnel"], "top-level windows")
    check_equal(s.service.requests("/opened-by-blank-link"), [], "requests for the _blank link's page")
    check_equal(app.evaluate("location.pathname"), "/app", "the page after the clicks")
    check_equal(s.browser_log(), [], "addresses sent to the system browser")

    # The empty daemon means something only if it shows notifications at all.
    s.run_tool(["notify-send", "--expire-time=1", "Control notification", "from the test"])
    wait_until(lambda: "Control notification" in summaries(s), 10, "the control notification in the history")
    check_equal(summaries(s), ["Control notification"], "notifications the daemon has seen")


run_scenario(main)
