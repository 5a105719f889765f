"""The start page comes first (the service is asked nothing before its probe); once
the service answers the probe, the window shows the service's "/app". Closing the
window ends the program."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from harness import (LOCAL_ORIGIN, START_TEXTS, check_equal, run_scenario, start_page_state,  # noqa: E402
                     wait_until)


def main(s):
    # Hold the probe's answer, so the start page stays on screen while we look at it.
    release = s.hold_probe(15)

    app = s.launch_app()
    window = s.wait_window("Varnel")
    check_equal(s.window_geometry(window)[2:], (1280, 840), "the window's inner size")
    probe = s.service.wait_for_request("/favicon.ico", 20)
    check_equal(probe["method"], "GET", "the probe's method")
    # The probe is the first thing the service is asked.
    check_equal([r["path"] for r in s.service.requests()], ["/favicon.ico"], "requests before the probe's answer")

    state = app.wait_page("document.getElementById('msg') && location.href", 10, "the start page")
    check_equal(state, LOCAL_ORIGIN + "/index.html", "the first page")
    state = start_page_state(app)
    texts = START_TEXTS["en"]
    check_equal(state["title"], "Varnel", "the start page's title")
    check_equal(state["lang"], "en", "the start page's language")
    check_equal((state["msg"], state["retryHidden"], state["retryDisabled"], state["retryText"]),
                (texts["wait"], True, True, texts["busy"]),
                "the first probe (status text, button hidden, disabled, label)")
    wait_until(lambda: app.evaluate("document.readyState") == "complete"
               and app.evaluate("document.querySelector('img').complete"), 10, "the logo to load")
    print("screenshot:", s.screenshot("start-page"))

    release.set()
    loaded = s.service.wait_for(lambda svc: svc.reports("load"), 20, "the /app page to load")[0]
    check_equal(loaded["href"], s.service.origin + "/app", "the page after the start page")
    # location.replace: the start page is not left behind in the history.
    check_equal(loaded["historyLength"], 1, "history length on /app")
    check_equal(len(s.service.requests("/app")), 1, "requests for /app")
    check_equal([t for _, t in s.top_level_windows()], ["Varnel"], "top-level windows")
    s.service.wait_for_request("/painted", 10)
    print("screenshot:", s.screenshot("service-page"))
    check_equal(s.browser_log(), [], "addresses sent to the system browser")

    s.close_window(window)
    check_equal(app.wait_exit(15), 0, "exit code after closing the only window")


run_scenario(main)
