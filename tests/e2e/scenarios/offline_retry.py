"""Service down: the start page shows the offline text and the retry button, and
opens "/app" by itself once the service is back (the 10 s retry cycle); a click on
the button retries at once."""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from harness import (START_TEXTS, check_equal, element_centre, run_scenario, start_page_state,  # noqa: E402
                     wait_until)

TEXTS = START_TEXTS["en"]


def wait_offline(app):
    return app.wait_page(f"document.getElementById('msg') && document.getElementById('msg').textContent === {TEXTS['off']!r}"
                         " && !document.getElementById('retry').disabled", 20, "the offline text")


def check_offline(app):
    state = start_page_state(app)
    check_equal((state["msg"], state["retryHidden"], state["retryDisabled"], state["retryText"]),
                (TEXTS["off"], False, False, TEXTS["btn"]), "the offline page (text, button hidden, disabled, label)")


def main(s):
    # 1. The automatic retry.
    app = s.launch_app()
    window = s.wait_window("Varnel")
    wait_offline(app)
    offline_at = time.monotonic()
    check_offline(app)
    wait_until(lambda: app.evaluate("document.querySelector('img').complete"), 10, "the logo to load")
    print("screenshot:", s.screenshot("offline-page"))

    s.service.up()
    probe = s.service.wait_for_request("/favicon.ico", 15)
    waited = probe["time"] - offline_at
    # The page waits for its retry timer (10 s after the failure) rather than polling.
    if not 7.0 <= waited <= 12.5:
        raise AssertionError(f"the retry probe came {waited:.1f} s after the offline text; expected about 10 s")
    loaded = s.service.wait_for(lambda svc: svc.reports("load"), 15, "the /app page after the retry")[0]
    check_equal(loaded["href"], s.service.origin + "/app", "the page after the retry")
    check_equal(s.browser_log(), [], "addresses sent to the system browser")
    s.close_window(window)
    app.wait_exit(15)

    # 2. The button: with the service back, a click opens "/app" without waiting.
    s.service.down()
    before = len(s.service.requests("/app"))
    app = s.launch_app()
    window = s.wait_window("Varnel")
    wait_offline(app)
    s.service.up()
    x, y = element_centre(app, "retry")
    s.click(window, x, y)
    # Well before the retry timer (10 s after the failure) would fall due.
    s.service.wait_for(lambda svc: len(svc.requests("/app")) > before, 3, "/app after the retry button")


run_scenario(main, service_up=False)
