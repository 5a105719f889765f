"""Only top-level navigations of the main window pass the navigation policy.

A service page with a frame of another origin, a frame of an unlisted service
path and a frame whose address redirects to an unlisted path: all three load and
the policy sees none of them (nothing goes to the system browser). Navigations of
the main frame that the policy refuses (an unlisted path, a mailto: address, a
server redirect to an unlisted path or to another origin, a local web server
reached through a *.localhost name, which the engine resolves to loopback) go to
the system browser, are never requested, and leave the page where it was with its
state (a script variable, a typed value) and no error page. An address on the
program's own scheme but another host is refused without going anywhere. A
landing page sends the window to "/app"."""

import http.server
import os
import socketserver
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from harness import check_equal, free_port, run_scenario, wait_until  # noqa: E402
from fake_service import FakeService, Route  # noqa: E402

# A service page that embeds three frames and keeps some state of its own.
PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>Frames page</title></head>
<body>
<input id="typed">
<iframe id="foreign" src="%(foreign)s/foreign-frame"></iframe>
<iframe id="unlisted" src="/unlisted-frame"></iframe>
<iframe id="redirected" src="/api/frame-redirect"></iframe>
<script>
  window.marker = 'kept';
  addEventListener('load', () => fetch('/report?' + new URLSearchParams({event: 'load', state: '{}'})));
</script>
</body></html>"""

# Each frame tells the service it loaded (the foreign one across origins).
FRAME = """<!doctype html><title>frame</title><script>
fetch('%(service)s/report?' + new URLSearchParams({event: 'frame', state: JSON.stringify({href: location.href})}),
      {mode: 'no-cors'});
</script>"""

PAGE_STATE = ("JSON.stringify({href: location.href, title: document.title, marker: window.marker,"
              " typed: document.getElementById('typed') && document.getElementById('typed').value})")


class LocalWebServer:
    """Some other program's plain http server on a loopback port: it answers every
    request with a page and counts the connections it accepts."""

    def __init__(self):
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                body = b"<!doctype html><title>Local web server</title>"
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

        class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
            daemon_threads = True

            def verify_request(self, request, client_address):
                server.connections += 1
                return True

        self.connections = 0
        self._server = Server(("127.0.0.1", 0), Handler)
        self.port = self._server.server_address[1]
        threading.Thread(target=self._server.serve_forever, kwargs={"poll_interval": 0.05}, daemon=True).start()

    def close(self):
        self._server.shutdown()
        self._server.server_close()


def main(s):
    origin = s.service.origin
    foreign = FakeService(free_port(), s.settings.cert, s.settings.key)
    foreign.routes["/foreign-frame"] = Route(body=FRAME % {"service": origin})
    foreign.up()
    local = LocalWebServer()
    try:
        run(s, origin, foreign, local)
    finally:
        local.close()
        foreign.close()


def run(s, origin, foreign, local):
    s.service.routes["/app"] = Route(body=PAGE % {"foreign": foreign.origin})
    s.service.routes["/unlisted-frame"] = Route(body=FRAME % {"service": origin})
    s.service.routes["/unlisted-after-redirect"] = Route(body=FRAME % {"service": origin})
    s.service.routes["/api/frame-redirect"] = Route(302, headers={"Location": "/unlisted-after-redirect"})
    s.service.routes["/api/redirect-to-unlisted"] = Route(302, headers={"Location": "/unlisted-target"})
    s.service.routes["/api/redirect-to-foreign"] = Route(302, headers={"Location": foreign.origin + "/foreign-target"})

    app = s.launch_app()
    s.service.wait_for(lambda svc: svc.reports("load"), 20, "the frames page to load")
    frames = s.service.wait_for(lambda svc: len(svc.reports("frame")) >= 3 and svc.reports("frame"), 10,
                                "the three frames to load")
    check_equal(sorted(f["href"] for f in frames),
                sorted([foreign.origin + "/foreign-frame", origin + "/unlisted-frame",
                        origin + "/unlisted-after-redirect"]), "the frames that loaded")
    time.sleep(1)  # an address handed outside would have reached the browser by now
    check_equal(s.browser_log(), [], "addresses sent outside for the frames' navigations")

    app.evaluate("document.getElementById('typed').value = 'typed text'; 1")
    kept = {"href": origin + "/app", "title": "Frames page", "marker": "kept", "typed": "typed text"}
    check_equal(page_state(app), kept, "the page before the refused navigations")

    refused = [
        ("an unlisted service path", "location.href = '/unlisted-target'", origin + "/unlisted-target"),
        ("a mailto: address", "location.href = 'mailto:someone@example.com'", "mailto:someone@example.com"),
        ("a form sent to another origin", "const f = document.createElement('form'); f.method = 'post';"
         f" f.action = '{foreign.origin}/posted'; document.body.append(f); f.submit()", foreign.origin + "/posted"),
        ("a server redirect to an unlisted path", "location.href = '/api/redirect-to-unlisted'",
         origin + "/unlisted-target"),
        ("a server redirect to another origin", "location.href = '/api/redirect-to-foreign'",
         foreign.origin + "/foreign-target"),
    ]
    # The engine resolves every *.localhost name to loopback: none of these is
    # the program's own origin, so each is an outside address.
    for address in (f"http://app.localhost:{local.port}/", f"https://app.localhost:{local.port}/",
                    f"http://ipc.localhost:{local.port}/x"):
        refused.append((f"the local web server as {address}", f"location.href = '{address}'", address))
    for name, script, outside in refused:
        opened = len(s.browser_log())
        app.evaluate(script + "; 1")
        wait_until(lambda: len(s.browser_log()) > opened, 10, f"{name} to reach the browser")
        check_equal(s.browser_log()[opened:], [outside], f"what {name} sent outside")
        time.sleep(0.5)  # let a wrongly committed page show up
        check_equal(page_state(app), kept, f"the page after {name}")

    check_equal(len(s.service.requests("/api/redirect-to-unlisted")), 1, "requests for the redirecting path")
    check_equal(s.service.requests("/unlisted-target"), [], "requests for the refused service path")
    check_equal([r["path"] for r in foreign.requests() if r["path"] != "/foreign-frame"], [],
                "requests that reached the other origin")
    check_equal(local.connections, 0, "connections that reached the local web server")

    # The program's own scheme on a host it does not serve: refused, and the
    # desktop is not asked to open it.
    opened = len(s.browser_log())
    app.evaluate("location.href = 'varnel://elsewhere.localhost/index.html'; 1")
    time.sleep(1)
    check_equal(page_state(app), kept, "the page after the program's scheme on another host")
    check_equal(s.browser_log()[opened:], [], "addresses sent outside for the program's scheme on another host")

    # A landing page: refused, and the window goes to "/app" (a new document).
    loads = len(s.service.reports("load"))
    app.evaluate("location.href = '/index.html'; 1")
    s.service.wait_for(lambda svc: len(svc.reports("load")) > loads, 10, "the window to be sent to /app")
    check_equal(s.service.requests("/index.html"), [], "requests for the landing page")
    check_equal(app.evaluate("location.href"), origin + "/app", "the page after the landing page")
    check_equal(s.browser_log()[len(refused):], [], "addresses sent outside for the landing page")


def page_state(app):
    import json
    return json.loads(app.evaluate(PAGE_STATE))


run_scenario(main)
