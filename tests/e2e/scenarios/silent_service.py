"""A service that never answers: the start page gives its probe 15 s, then shows
the offline text and the button and probes again 10 s later, as for a service that
is down. First a listener that takes the connection and says nothing (not even
the TLS handshake); then the real service holding its answer past the limit, whose
late answer opens nothing."""

import os
import socket
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from harness import (START_TEXTS, check_equal, element_centre, run_scenario, start_page_state,  # noqa: E402
                     wait_until)
from fake_service import FAVICON, Route  # noqa: E402

TEXTS = START_TEXTS["en"]
LIMIT = 15.0


class SilentListener:
    """Accepts connections on the service's port and keeps them open, silent;
    `accepted` holds the time of each accept."""

    def __init__(self, port):
        self.sock = socket.socket()
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.sock.bind(("127.0.0.1", port))
        self.sock.listen(8)
        self.accepted = []
        self.connections = []
        self.thread = threading.Thread(target=self._accept, daemon=True)
        self.thread.start()

    def _accept(self):
        while True:
            try:
                connection, _ = self.sock.accept()
            except OSError:
                return
            self.connections.append(connection)
            self.accepted.append(time.monotonic())

    def close(self):
        # shutdown wakes the blocked accept; close alone would leave the port taken.
        self.sock.shutdown(socket.SHUT_RDWR)
        self.thread.join()
        self.sock.close()
        for connection in self.connections:
            connection.close()


def wait_offline(app, timeout):
    app.wait_page(f"document.getElementById('msg').textContent === {TEXTS['off']!r}"
                  " && !document.getElementById('retry').disabled", timeout, "the offline text")
    return time.monotonic()


def check_state(app, expected, what):
    state = start_page_state(app)
    check_equal((state["href"].startswith("varnel:"), state["msg"], state["retryHidden"], state["retryDisabled"],
                 state["retryText"]), expected, what)


def check_about(seconds, low, high, what):
    if not low <= seconds <= high:
        raise AssertionError(f"{what} after {seconds:.1f} s; expected {low}-{high} s")


def main(s):
    # 1. Connection taken, nothing said.
    listener = SilentListener(s.settings.port)
    try:
        app = s.launch_app()
        s.wait_window("Varnel")
        app.wait_page("document.getElementById('msg') !== null", 20, "the start page")
        first = listener.accepted[0]
        check_state(app, (True, TEXTS["wait"], True, True, TEXTS["busy"]), "the page while the probe waits")
        offline_at = wait_offline(app, LIMIT + 10)
        check_about(offline_at - first, LIMIT - 1, LIMIT + 3, "the offline text")
        check_state(app, (True, TEXTS["off"], False, False, TEXTS["btn"]), "the page after the time-out")
        print("screenshot:", s.screenshot("silent-service-offline"))
        # The retry 10 s after the time-out, on a new connection.
        retried = wait_until(lambda: [t for t in listener.accepted if t > offline_at], 15,
                             "the retry's connection")[0]
        check_about(retried - offline_at, 8, 12.5, "the retry")
    finally:
        listener.close()
    app.stop()

    # 2. The service holds its answer to the first probe until after the limit:
    #    the page goes offline, and the late answer opens nothing.
    answered_late = threading.Event()

    def favicon(_request):
        if not answered_late.is_set():
            time.sleep(LIMIT + 2)
            answered_late.set()
        return Route(200, "image/x-icon", FAVICON)
    s.service.routes["/favicon.ico"] = favicon
    s.service.up()
    app = s.launch_app()
    window = s.wait_window("Varnel")
    probe = s.service.wait_for_request("/favicon.ico", 20)
    offline_at = wait_offline(app, LIMIT + 10)
    check_about(offline_at - probe["time"], LIMIT - 1, LIMIT + 3, "the offline text")
    answered_late.wait(10)
    time.sleep(1.5)
    check_state(app, (True, TEXTS["off"], False, False, TEXTS["btn"]), "the page after the late answer")
    check_equal(s.service.requests("/app"), [], "requests for /app after the late answer")

    # The button probes again; this time the service answers at once.
    x, y = element_centre(app, "retry")
    s.click(window, x, y)
    loaded = s.service.wait_for(lambda svc: svc.reports("load"), 10, "the /app page after the button")[0]
    check_equal(loaded["href"], s.service.origin + "/app", "the page after the button")
    check_equal(len(s.service.requests("/favicon.ico")), 2, "probes")


run_scenario(main, service_up=False)
