"""The desktop sign-in hand-off, and where other navigations of the main window go.

A service page navigates to the sign-in start address: the service never sees
that request; the system browser gets the service's "/desktop-login" page with
the challenge, the listener's port and the provider, and (as the service's
sign-in would end in a real browser) requests "/cb?code=..." on that port, which
answers with the signed-in page. The main window then lands on "/desktop-finish"
with the code and a verifier whose S256 challenge (RFC 7636) is the one the
browser got, and comes to the front; the listener's port is closed afterwards.
Then: an outside link and an unlisted service path open in the system browser
while the window keeps its page; the landing paths "/" and "/en" end on "/app"."""

import base64
import hashlib
import os
import re
import socket
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from harness import check_equal, element_centre, run_scenario, wait_until  # noqa: E402
from fake_service import REPORT_SCRIPT, Route  # noqa: E402

# The one-time code the fake service's sign-in hands back (20 to 100 characters).
CODE = "e2e-Code_0123456789abcdefXYZ"
START = "/api/auth/tobrix/start"

# /app and /desktop-finish: a page that reports its address (the fragment
# included) when it loads, keeps a marker to show it was not replaced, and has
# an ordinary link to an outside address.
PAGE = """<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>%(title)s</title>
<style>#out { position: absolute; left: 40px; top: 40px; width: 320px; height: 80px; display: block; }</style>
</head><body>
<a id="out" href="https://elsewhere.example/">elsewhere</a>
<script>""" + REPORT_SCRIPT + """
window.marker = 'kept';
addEventListener('load', () => report('load', {hash: location.hash}));
</script></body></html>"""


def b64url(data):
    return base64.urlsafe_b64encode(data).rstrip(b"=").decode()


def main(s):
    origin = s.service.origin
    s.service.routes["/app"] = Route(body=PAGE % {"title": "Service app"})
    s.service.routes["/desktop-finish"] = Route(body=PAGE % {"title": "Finish"})
    s.service.routes[START] = Route(body="<!doctype html><title>start reached the service</title>")
    for path in ("/", "/en", "/login"):
        s.service.routes[path] = Route(body="<!doctype html><title>must not load</title>")

    app = s.launch_app(extra_env={"VARNEL_E2E_LOGIN_CODE": CODE})
    wid = s.wait_window("Varnel")
    s.service.wait_for(lambda svc: svc.reports("load"), 20, "the /app page to load")

    # Another window in front, so that the sign-in's finish has to bring the
    # main window back.
    other_wid = s.open_other_window()
    wait_until(lambda: same_window(s.active_window(), other_wid), 5, "the other window to be active")

    # --- the sign-in hand-off ------------------------------------------------
    app.evaluate(f"location.href = '{START}?provider=microsoft'; 1")
    opened = wait_until(lambda: s.browser_log(), 10, "the sign-in page to reach the browser")
    check_equal(len(opened), 1, f"addresses sent to the browser ({opened})")
    login = re.fullmatch(re.escape(origin) + r"/desktop-login\?ch=([A-Za-z0-9_-]{43})&port=([1-9][0-9]*)"
                         r"&provider=microsoft", opened[0])
    if not login:
        raise AssertionError(f"the sign-in page's address: {opened[0]!r}")
    challenge, port = login.group(1), int(login.group(2))

    replies = wait_until(lambda: s.login_replies(), 15, "the browser's callback to be answered")
    check_equal(len(replies), 1, "callbacks made")
    if "reply" not in replies[0]:
        raise AssertionError(f"the callback to port {port} failed: {replies[0].get('error')}")
    head, _, body = replies[0]["reply"].partition(b"\r\n\r\n")
    lines = head.decode().split("\r\n")
    check_equal(lines[0], "HTTP/1.1 200 OK", "the callback's status line")
    headers = {k.lower(): v for k, _, v in (line.partition(": ") for line in lines[1:])}
    check_equal(headers.get("content-length"), "766", "the signed-in page's Content-Length")
    check_equal(headers.get("content-type"), "text/html; charset=utf-8", "the signed-in page's Content-Type")
    check_equal(len(body), 766, "the signed-in page's length in bytes")
    check_equal("ログインできました" in body.decode(), True, "the signed-in page holds its heading")
    check_equal(len(head) + 4, 124, "the 200 reply's header length")

    finish = s.service.wait_for(lambda svc: [r for r in svc.reports("load") if r["title"] == "Finish"],
                                15, "the main window to reach /desktop-finish")[0]
    fragment = re.fullmatch(re.escape(origin) + r"/desktop-finish#c=([^&]*)&v=([A-Za-z0-9_-]{43})", finish["href"])
    if not fragment:
        raise AssertionError(f"the finish page's address: {finish['href']!r}")
    check_equal(fragment.group(1), CODE, "the code in the finish address")
    verifier = fragment.group(2)
    check_equal(finish["hash"], f"#c={CODE}&v={verifier}", "the fragment the finish page read")
    check_equal(b64url(hashlib.sha256(verifier.encode()).digest()), challenge,
                "the challenge: S256 of the verifier")
    check_equal(s.service.requests(START), [], "requests for the sign-in start path")
    check_equal([r["title"] for r in s.service.reports("load")], ["Service app", "Finish"],
                "the pages the main window loaded")
    wait_until(lambda: same_window(s.active_window(), wid), 5, "the main window to come to the front")

    # The listener has ended: its port no longer takes connections.
    time.sleep(0.5)
    try:
        socket.create_connection(("127.0.0.1", port), timeout=2).close()
        refused = False
    except ConnectionRefusedError:
        refused = True
    check_equal(refused, True, "a connection to the listener's port after the callback is refused")

    # --- an outside link, by a real click, and an unlisted service path ----
    app.wait_page("window.marker === 'kept' && document.getElementById('out') !== null", 5, "the finish page")
    x, y = element_centre(app, "out")
    s.click(wid, x, y)
    wait_until(lambda: len(s.browser_log()) > 1, 10, "the outside link to reach the browser")
    app.evaluate("location.href = '/login'; 1")
    wait_until(lambda: len(s.browser_log()) > 2, 10, "the unlisted path to reach the browser")
    time.sleep(0.5)  # let a wrongly committed page show up
    check_equal(s.browser_log()[1:], ["https://elsewhere.example/", origin + "/login"],
                "addresses sent to the browser")
    check_equal(app.evaluate("location.href + ' ' + window.marker"), finish["href"] + " kept",
                "the page after the outside navigations")
    check_equal(s.service.requests("/login"), [], "requests for the unlisted path")

    # --- landing paths end on /app --------------------------------------------
    for landing in ("/", "/en"):
        loads = len(s.service.reports("load"))
        app.evaluate(f"location.href = '{landing}'; 1")
        page = s.service.wait_for(lambda svc: svc.reports("load")[loads:], 10,
                                  f"the window to go from {landing} to /app")[0]
        check_equal(page["href"], origin + "/app", f"where {landing} ended")
        check_equal(s.service.requests(landing), [], f"requests for {landing}")
    check_equal(len(s.browser_log()), 3, "addresses sent to the browser in all")


def same_window(a, b):
    return a is not None and b is not None and int(a, 16) == int(b, 16)


run_scenario(main)
