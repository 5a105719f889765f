"""The browser's reload keys work in the main window; its zoom keys do not.

F5 and Ctrl+R reload the page (a new request for it and a new document, also
while the user types in a field); Ctrl+Shift+R, Shift+F5 and Ctrl+F5 reload it
bypassing the cache (the request asks every cache to revalidate: Cache-Control
and Pragma "no-cache"). A page that handles a key itself (preventDefault on its
keydown) keeps it, as in a browser. Ctrl+plus, Ctrl+minus, Ctrl+0 and Ctrl with
the scroll wheel change no zoom and load nothing.

A reload is a top-level navigation and passes the navigation policy: after the
page moves its address to an unlisted path with history.pushState, F5 sends
that address to the system browser and the page stays as it was; after it moves
to "/", F5 sends the window to "/app"."""

import json
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from harness import check_equal, run_scenario, wait_until  # noqa: E402
from fake_service import REPORT_SCRIPT, Route  # noqa: E402

PAGE = """<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Reload page</title>
<style>body { margin: 0; height: 100vh; } input { margin: 40px; font-size: 20px; }</style></head>
<body><input id="field"><script>""" + REPORT_SCRIPT + """
addEventListener('keydown', (e) => { if (window.keepKeys) e.preventDefault(); });
addEventListener('load', () => report('load', {width: innerWidth, ratio: devicePixelRatio}));
</script></body></html>"""

PAGE_STATE = "JSON.stringify({href: location.href, marker: window.marker || null, width: innerWidth," \
             " ratio: devicePixelRatio})"


def page_state(app):
    return json.loads(app.evaluate(PAGE_STATE))


def main(s):
    origin = s.service.origin
    s.service.routes["/app"] = Route(body=PAGE)
    app = s.launch_app()
    wid = s.wait_window("Varnel")
    s.service.wait_for(lambda svc: svc.reports("load"), 20, "the /app page to load")
    s.run_tool(["xdotool", "windowactivate", "--sync", wid])
    s.click(wid, 600, 500)  # the keyboard focus into the page

    def press(keys, typing=False):
        s.run_tool(["xdotool", "windowactivate", "--sync", wid])
        if typing:
            app.evaluate("document.getElementById('field').focus(); 1")
        s.run_tool(["xdotool", "key", "--clearmodifiers", keys])

    def mark():
        app.evaluate("window.marker = 'before'; 1")
        return len(s.service.requests("/app")), len(s.service.reports("load"))

    reloads = [
        # keys, bypasses the cache, typed in a field
        ("F5", False, False),
        ("ctrl+r", False, False),
        ("F5", False, True),
        ("ctrl+shift+r", True, False),
        ("shift+F5", True, False),
        ("ctrl+F5", True, True),
    ]
    for keys, bypass, typing in reloads:
        name = keys + (" in a field" if typing else "")
        requests, loads = mark()
        press(keys, typing)
        s.service.wait_for(lambda svc: len(svc.reports("load")) > loads, 10, f"{name} to reload the page")
        check_equal(len(s.service.requests("/app")), requests + 1, f"requests for the page after {name}")
        headers = s.service.requests("/app")[-1]["headers"]
        cache = (headers.get("cache-control"), headers.get("pragma"))
        if bypass:
            check_equal(cache, ("no-cache", "no-cache"), f"cache headers of the reload by {name}")
        elif cache[0] == "no-cache" or cache[1] == "no-cache":
            raise AssertionError(f"the plain reload by {name} bypassed the cache: {cache}")
        check_equal(page_state(app)["marker"], None, f"the old document's marker after {name}")

    # A page that keeps the key for itself is not reloaded.
    app.evaluate("window.keepKeys = true; 1")
    requests, _ = mark()
    for keys in ("F5", "ctrl+r", "ctrl+shift+r"):
        press(keys)
    time.sleep(1.5)
    check_equal((len(s.service.requests("/app")), page_state(app)["marker"]), (requests, "before"),
                "requests and marker after keys the page kept")
    app.evaluate("window.keepKeys = false; 1")

    # No zoom keys: nothing changes size, nothing loads.
    before = page_state(app)
    requests, _ = mark()
    for keys in ("ctrl+plus", "ctrl+equal", "ctrl+plus", "ctrl+minus", "ctrl+minus", "ctrl+0", "ctrl+KP_Add"):
        press(keys)
    s.run_tool(["xdotool", "mousemove", "--window", wid, "600", "500", "keydown", "ctrl", "click", "4", "click", "4",
                "keyup", "ctrl"])
    time.sleep(1)
    after = page_state(app)
    check_equal((after["width"], after["ratio"]), (before["width"], before["ratio"]),
                "the page's width and pixel ratio after the zoom keys")
    check_equal((len(s.service.requests("/app")), after["marker"]), (requests, "before"),
                "requests and marker after the zoom keys")

    # A reload passes the navigation policy: an unlisted address goes outside.
    app.evaluate("history.pushState(null, '', '/unlisted-by-script'); 1")
    requests, loads = mark()
    press("F5")
    wait_until(lambda: s.browser_log(), 10, "the reload of an unlisted address to reach the browser")
    check_equal(s.browser_log(), [origin + "/unlisted-by-script"], "what the reload sent outside")
    time.sleep(0.5)
    check_equal(s.service.requests("/unlisted-by-script"), [], "requests for the unlisted address")
    check_equal(page_state(app)["marker"], "before", "the page after the refused reload")

    # ... and a landing address sends the window to "/app".
    app.evaluate("history.pushState(null, '', '/'); 1")
    requests, loads = mark()
    press("ctrl+r")
    s.service.wait_for(lambda svc: len(svc.reports("load")) > loads, 10, "the window to be sent to /app")
    check_equal(s.service.requests("/"), [], "requests for the landing address")
    check_equal(app.evaluate("location.href"), origin + "/app", "the page after reloading a landing address")
    check_equal(s.browser_log(), [origin + "/unlisted-by-script"], "addresses sent outside in all")


run_scenario(main)
