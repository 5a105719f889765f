#!/usr/bin/env python3
"""The tests' "system browser": registered as the default handler for http, https,
mailto and tel addresses in the test user's XDG folders, so whatever the program
hands to the system's default handler arrives here.

It appends each address it is asked to open, byte for byte, as one line to the
file named by VARNEL_E2E_BROWSER_LOG (the program passes its environment on to
the handlers it starts). If VARNEL_E2E_BROWSER_HOOK names a Python file, that
file's `handle(url)` is called next: scenarios use it to act as a real browser
would, for instance to follow a sign-in page back to the program's loopback
listener.

The service's sign-in page can also be played without a hook: when
VARNEL_E2E_LOGIN_CODE is set, an address whose path is "/desktop-login" (the page
the program opens to start a desktop sign-in) is answered as the service would
after a sign-in, by sending the browser to the program's loopback listener:
"GET /cb?code=<VARNEL_E2E_LOGIN_CODE>" on 127.0.0.1 at the address's "port".
The listener's reply, byte for byte, is appended as one JSON line (address, port,
the reply in base64, or the error) to the file VARNEL_E2E_LOGIN_REPLIES names.
"""

import base64
import fcntl
import importlib.util
import json
import os
import socket
import sys
import urllib.parse


def sign_in_callback(url, code, replies):
    """Requests the loopback callback that a "/desktop-login" address leads back to
    and records the raw reply (read until the listener closes the connection)."""
    parts = urllib.parse.urlsplit(url)
    if parts.path != "/desktop-login":
        return
    port = urllib.parse.parse_qs(parts.query).get("port", [""])[0]
    record = {"address": url, "port": port}
    try:
        request = (f"GET /cb?code={code} HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n"
                   "User-Agent: varnel-test-browser\r\nAccept: text/html\r\nConnection: close\r\n\r\n")
        with socket.create_connection(("127.0.0.1", int(port)), timeout=10) as conn:
            conn.sendall(request.encode())
            reply = b""
            while True:
                chunk = conn.recv(65536)
                if not chunk:
                    break
                reply += chunk
        record["reply"] = base64.b64encode(reply).decode()
    except (OSError, ValueError) as error:
        record["error"] = repr(error)
    if replies:
        with open(replies, "a") as out:
            fcntl.flock(out, fcntl.LOCK_EX)
            out.write(json.dumps(record) + "\n")


def main():
    urls = sys.argv[1:]
    log = os.environ.get("VARNEL_E2E_BROWSER_LOG")
    if log:
        with open(log, "ab") as out:
            fcntl.flock(out, fcntl.LOCK_EX)
            for url in urls:
                out.write(os.fsencode(url) + b"\n")
    code = os.environ.get("VARNEL_E2E_LOGIN_CODE")
    if code:
        for url in urls:
            sign_in_callback(url, code, os.environ.get("VARNEL_E2E_LOGIN_REPLIES"))
    hook = os.environ.get("VARNEL_E2E_BROWSER_HOOK")
    if hook:
        spec = importlib.util.spec_from_file_location("browser_hook", hook)
        module = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(module)
        for url in urls:
            module.handle(url)


if __name__ == "__main__":
    main()
