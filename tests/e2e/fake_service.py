"""A scripted stand-in for the remote service, on https at 127.0.0.1.

The end-to-end tests, the demo and the start-up benchmark point the program at it
(the test and demo builds take it as their service origin and trust its
self-signed certificate). It answers "/favicon.ico" (the start page's probe),
"/app" (a small page; with page="demo" the demo service of demo_service.py) and
whatever routes a scenario adds, and keeps a log of
every request it received, which tests read. It can start "down" (not listening,
so connections are refused) and come up later.

Pages report their state back by fetching "/report?event=...&state=<JSON>"; the
log keeps those like any request, and `reports()` decodes them. The test page
also fetches "/painted" once its first frame after load is drawn (two animation
frames after the load event), which the benchmark uses.

Run standalone (the demo): python3 fake_service.py --port P --cert C --key K [--page demo]
"""

import argparse
import http.server
import json
import signal
import socket
import socketserver
import ssl
import sys
import threading
import time
import urllib.parse

# The test page's full-window colour; the benchmark's paint watcher looks for it.
APP_COLOUR = "11aa55"

REPORT_SCRIPT = """
function report(event, extra) {
  const state = Object.assign({
    title: document.title,
    href: location.href,
    hasHome: 'VARNEL_HOME' in window,
    home: window.VARNEL_HOME === undefined ? null : String(window.VARNEL_HOME),
    hasDesktop: 'VARNEL_DESKTOP' in window,
    desktop: window.VARNEL_DESKTOP === undefined ? null : String(window.VARNEL_DESKTOP),
  }, extra || {});
  return fetch('/report?' + new URLSearchParams({event: event, state: JSON.stringify(state)}), {cache: 'no-store'});
}
"""

TEST_APP_PAGE = """<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Service app</title>
<script>
  // What the page saw before any of its own scripts ran.
  window.EARLY = {home: window.VARNEL_HOME === undefined ? null : String(window.VARNEL_HOME),
                  desktop: window.VARNEL_DESKTOP === undefined ? null : String(window.VARNEL_DESKTOP)};
</script>
<style>
  html, body { margin: 0; height: 100%; }
  body { background: #""" + APP_COLOUR + """; color: #fff; font: 20px sans-serif; }
  h1 { position: absolute; left: 40px; top: 360px; margin: 0; font-size: 28px; }
  #open, #blank { position: absolute; left: 40px; width: 320px; height: 120px; font: inherit;
                  display: flex; align-items: center; justify-content: center; }
  #open { top: 40px; }
  #blank { top: 200px; background: #234; color: #fff; }
</style></head>
<body>
<button id="open" type="button">window.open</button>
<a id="blank" href="/opened-by-blank-link" target="_blank">target=_blank link</a>
<h1>Service app page</h1>
<script>""" + REPORT_SCRIPT + """
addEventListener('load', () => {
  report('load', {early: window.EARLY, historyLength: history.length});
  requestAnimationFrame(() => requestAnimationFrame(() => fetch('/painted', {cache: 'no-store'})));
});
document.getElementById('open').addEventListener('click', () => {
  let result;
  try { const w = window.open('/opened-by-window-open', '_blank'); result = w === null ? 'null' : typeof w; }
  catch (e) { result = 'threw ' + e; }
  report('window.open', {result: result});
});
document.getElementById('blank').addEventListener('click', () => report('blank-click', {}));
</script>
</body></html>
"""

# The probe only needs an answer, whatever it holds: an icon file header with no images.
FAVICON = bytes.fromhex("000001000000")

# The "/app" page by kind; the demo's pages and interfaces are demo_service.py's.
PAGES = {"test": TEST_APP_PAGE, "demo": None}


class Route:
    """A fixed answer: status, content type, body (str or bytes), extra headers;
    `cut_after`: send only that many bytes of the announced body, wait
    `cut_delay` seconds, then drop the connection (a transfer that breaks off)."""

    def __init__(self, status=200, content_type="text/html; charset=utf-8", body=b"", headers=None, cut_after=None,
                 cut_delay=0.0):
        self.status = status
        self.content_type = content_type
        self.body = body.encode() if isinstance(body, str) else body
        self.headers = headers or {}
        self.cut_after = cut_after
        self.cut_delay = cut_delay


class FakeService:
    """The fake service; `routes` maps a path (without query) to a Route or to a
    callable(request dict) -> Route. Unknown paths get 404."""

    def __init__(self, port, cert, key, page="test", host="127.0.0.1"):
        self.host, self.port = host, port
        self.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self.context.load_cert_chain(cert, key)
        self.routes = {
            "/favicon.ico": Route(200, "image/x-icon", FAVICON),
            "/report": Route(204, "text/plain", b""),
            "/painted": Route(204, "text/plain", b""),
        }
        self.demo = None
        if page == "demo":
            from demo_service import DemoService
            self.demo = DemoService().install(self)
        else:
            self.routes["/app"] = Route(200, body=PAGES[page])
            self.routes["/app.html"] = Route(200, body=PAGES[page])
        self._log = []
        self._changed = threading.Condition()
        self._server = None
        self._thread = None

    # --- lifecycle -------------------------------------------------------------

    def up(self):
        """Starts listening (idempotent)."""
        if self._server is not None:
            return
        service = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def _answer(self):
                parts = urllib.parse.urlsplit(self.path)
                request = {
                    "time": time.monotonic(),
                    "method": self.command,
                    "path": parts.path,
                    "query": urllib.parse.parse_qs(parts.query, keep_blank_values=True),
                    "headers": {k.lower(): v for k, v in self.headers.items()},
                    "connected": self.connected,  # when its connection was accepted
                }
                length = int(self.headers.get("Content-Length") or 0)
                if length:
                    request["body"] = self.rfile.read(length)
                service._record(request)
                route = service.routes.get(parts.path)
                if callable(route):
                    route = route(request)
                if route is None:
                    route = Route(404, "text/plain", b"not found")
                self.send_response(route.status)
                self.send_header("Content-Type", route.content_type)
                self.send_header("Content-Length", str(len(route.body)))
                self.send_header("Cache-Control", "no-store")
                for name, value in route.headers.items():
                    self.send_header(name, value)
                if self.command == "HEAD":
                    self.end_headers()
                    return
                if route.cut_after is None:
                    self._send_with_head(route.body)
                    return
                self._send_with_head(route.body[:route.cut_after])
                self.wfile.flush()
                time.sleep(route.cut_delay)
                self.close_connection = True
                self.connection.shutdown(socket.SHUT_RDWR)

            do_GET = do_POST = do_HEAD = _answer

            def _send_with_head(self, body):
                # The head (status line and headers so far) and the body leave in one
                # write, so a client never waits for the second half of an answer.
                self._headers_buffer.append(b"\r\n")
                head = b"".join(self._headers_buffer)
                self._headers_buffer = []
                self.wfile.write(head + body)

            def setup(self):
                # Small writes go out at once: with Nagle's algorithm a write that
                # follows an unacknowledged one waits for the client's delayed ACK
                # (about 40 ms on loopback).
                self.request.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
                self.connected = time.monotonic()
                super().setup()

            def handle(self):
                try:
                    super().handle()
                except (ssl.SSLError, ConnectionError, TimeoutError):
                    pass  # a client that gave up or refused the certificate

        class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
            daemon_threads = True
            allow_reuse_address = True

        server = Server((self.host, self.port), Handler)
        # The handshake runs in each connection's own thread, so a stalled client
        # never holds up the others.
        server.socket = self.context.wrap_socket(server.socket, server_side=True,
                                                 do_handshake_on_connect=False)
        self._server = server
        self._thread = threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.05},
                                        daemon=True)
        self._thread.start()

    def down(self):
        """Stops listening; new connections are refused (idempotent)."""
        if self._server is None:
            return
        self._server.shutdown()
        self._server.server_close()
        self._thread.join()
        self._server = None
        self._thread = None

    close = down

    @property
    def origin(self):
        return f"https://{self.host}:{self.port}"

    # --- the request log ---------------------------------------------------------

    def _record(self, request):
        with self._changed:
            self._log.append(request)
            self._changed.notify_all()

    def requests(self, path=None):
        with self._changed:
            return [r for r in self._log if path is None or r["path"] == path]

    def reports(self, event=None):
        """The states pages sent to "/report", decoded, oldest first."""
        found = []
        for r in self.requests("/report"):
            name = r["query"].get("event", [""])[0]
            if event is None or name == event:
                state = json.loads(r["query"].get("state", ["{}"])[0])
                state["event"] = name
                state["time"] = r["time"]
                found.append(state)
        return found

    def wait_for(self, predicate, timeout, what):
        """Waits until predicate(service) is truthy; returns its value or raises."""
        deadline = time.monotonic() + timeout
        with self._changed:
            while True:
                value = predicate(self)
                if value:
                    return value
                left = deadline - time.monotonic()
                if left <= 0:
                    paths = [r["path"] for r in self._log]
                    raise AssertionError(f"timed out after {timeout} s waiting for {what}; "
                                         f"service saw: {paths}")
                self._changed.wait(min(left, 0.25))

    def wait_for_request(self, path, timeout, count=1):
        return self.wait_for(lambda s: len(s._paths(path)) >= count and s._paths(path)[count - 1],
                             timeout, f"request #{count} for {path}")

    def _paths(self, path):
        return [r for r in self._log if r["path"] == path]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--page", choices=sorted(PAGES), default="demo")
    parser.add_argument("--verbose", action="store_true", help="print each request")
    args = parser.parse_args()
    service = FakeService(args.port, args.cert, args.key, page=args.page)
    if args.verbose:
        record = service._record

        def printing(request):
            print(f"{request['method']} {request['path']}", file=sys.stderr, flush=True)
            record(request)
        service._record = printing
    service.up()
    print(f"serving {service.origin}", flush=True)
    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    signal.signal(signal.SIGINT, lambda *_: stop.set())
    stop.wait()
    service.down()


if __name__ == "__main__":
    main()
