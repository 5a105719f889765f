"""The demo service: what `scripts/demo` shows the program doing.

A FakeService made with page="demo" answers these pages and interfaces (the
e2e tests' own "/app" page is not used):

- "/app": a page with one control per thing the desktop program adds to the
  service: a notice that raises the unread count (a desktop notification shows
  while the window is in the background), a file download, a link to an outside
  address and the sign-in through the system browser. It shows the signed-in
  user and the unread count ("/api/demo/state").
- "/api/o/demo/notices": the unread count the program's page script polls for
  the organisation "demo"; "/api/demo/notices/add" (POST) raises it by one.
- "/api/demo/files/varnel-demo.txt": a small text file sent as an attachment.
- The sign-in, as a real service would run it with the program's PKCE
  hand-off: "/desktop-login?ch=...&port=..." (opened in the system browser)
  shows a sign-in button; "/desktop-login/approve" issues a one-time code for
  that challenge and sends the browser to the program's loopback listener,
  "http://127.0.0.1:<port>/cb?code=<code>"; the program then opens
  "/desktop-finish#c=<code>&v=<verifier>" in its window, whose script trades
  the code and verifier at "/api/demo/session" (the verifier's S256 digest must
  be the challenge, and a code is good once) for a session cookie.

Sessions live in memory: each start of the demo service starts signed out.
"""

import base64
import hashlib
import hmac
import html
import json
import re
import secrets
import threading
import urllib.parse

from fake_service import REPORT_SCRIPT, Route

ORGANISATION = "demo"
USER = "Demo user"
DOWNLOAD_NAME = "varnel-demo.txt"
DOWNLOAD_BODY = ("This file was downloaded by the Varnel demo.\n"
                 "Varnel saves downloads into your Downloads folder under a name that is not taken yet,\n"
                 "and asks the file manager to show the file.\n").encode()
# An address outside the service: the program hands it to the system browser.
OUTSIDE_ADDRESS = "https://example.org/"
SESSION_COOKIE = "varnel_demo_session"
# How long the "add a notice" control waits, so there is time to switch to
# another window (notifications show only while the program's window is in
# the background).
NOTICE_DELAY_MS = 5000

# RFC 7636: a challenge is 43 base64url characters (S256), a verifier 43 to 128
# unreserved characters.
CHALLENGE_RE = re.compile(r"[A-Za-z0-9_-]{43}")
VERIFIER_RE = re.compile(r"[A-Za-z0-9._~-]{43,128}")
PORT_RE = re.compile(r"[1-9][0-9]{0,4}")

STYLE = """
  :root { color-scheme: light; }
  html, body { margin: 0; min-height: 100%; }
  body { background: #f3f4f7; color: #1d2433; font: 16px/1.5 system-ui, sans-serif;
         display: grid; place-items: center; min-height: 100vh; }
  main { width: min(640px, calc(100vw - 48px)); box-sizing: border-box; margin: 24px; padding: 28px 32px;
         background: #fff; border-radius: 16px; box-shadow: 0 8px 30px rgba(29, 36, 51, .12); }
  h1 { margin: 0 0 4px; font-size: 26px; color: #2347d6; }
  h2 { margin: 0; font-size: 17px; }
  p { margin: 4px 0; }
  .muted { color: #5b6475; font-size: 14px; }
  .row { display: grid; grid-template-columns: 1fr auto; gap: 4px 16px; align-items: center;
         padding: 14px 0; border-top: 1px solid #e6e9f0; }
  .row:first-of-type { border-top: 0; }
  a.button, button { font: inherit; font-size: 15px; padding: 8px 16px; border-radius: 10px; border: 0;
         background: #2347d6; color: #fff; text-decoration: none; cursor: pointer; white-space: nowrap; }
  button:disabled { background: #9aa6c9; cursor: default; }
  code { background: #eef1f8; padding: 1px 6px; border-radius: 6px; }
  .ok { color: #167a3c; font-weight: 600; }
  .error { color: #b3261e; font-weight: 600; }
"""

APP_PAGE = """<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Varnel demo service</title>
<meta name="viewport" content="width=device-width, initial-scale=1">
<style>""" + STYLE + """</style></head>
<body><main>
<h1>Varnel demo service</h1>
<p class="muted">A small local stand-in for the Varnel service, shown in the desktop program's window.
Each row below shows something the desktop program adds.</p>

<div class="row">
  <div><h2>Sign-in: <span id="who">…</span></h2>
  <p class="muted">Signing in happens in your web browser; when you finish there, this window comes
  back signed in.</p></div>
  <a class="button" id="sign-in" href="/api/auth/tobrix/start">Sign in with the browser</a>
</div>

<div class="row">
  <div><h2>Unread notices: <span id="unread">…</span></h2>
  <p class="muted" id="notice-hint">Adds a notice in @DELAY_S@ seconds.
  Switch to another window meanwhile: the desktop notification shows while this window is in the
  background.</p></div>
  <button id="add-notice" type="button">Add a notice</button>
</div>

<div class="row">
  <div><h2>Download</h2>
  <p class="muted">Saves <code>@DOWNLOAD@</code> into your Downloads folder (never over a
  file that is there) and shows it in the file manager.</p></div>
  <a class="button" id="download" href="/api/demo/files/@DOWNLOAD@">Download a file</a>
</div>

<div class="row">
  <div><h2>Outside link</h2>
  <p class="muted">Addresses outside the service open in your web browser, not in this window.</p></div>
  <a class="button" id="outside" href="@OUTSIDE@">Open example.org</a>
</div>

<p class="muted">Page <code id="href"></code>, <code>VARNEL_DESKTOP</code> <code id="desktop"></code></p>
</main>
<script>""" + REPORT_SCRIPT + """
// The desktop program reads the organisation from the fragment and polls its
// unread count 1.5 s after each change of the fragment (and every minute).
if (!/^#\\/o\\//.test(location.hash)) location.hash = '#/o/@ORG@';
let changes = 0;
function repoll() { location.hash = '#/o/@ORG@/' + (++changes); }

async function refresh() {
  try {
    const state = await (await fetch('/api/demo/state', {cache: 'no-store'})).json();
    document.getElementById('who').textContent = state.user ? 'signed in as ' + state.user : 'not signed in';
    document.getElementById('who').className = state.user ? 'ok' : '';
    document.getElementById('sign-in').hidden = !!state.user;
    document.getElementById('unread').textContent = state.unread;
    return state;
  } catch (e) {
    document.getElementById('who').textContent = '(the demo service did not answer)';
    return null;
  }
}

document.getElementById('add-notice').addEventListener('click', (event) => {
  const button = event.currentTarget;
  button.disabled = true;
  button.textContent = 'Adding in @DELAY_S@ s…';
  setTimeout(async () => {
    try { await fetch('/api/demo/notices/add', {method: 'POST'}); } catch (e) { /* shown by refresh */ }
    button.disabled = false;
    button.textContent = 'Add a notice';
    repoll();
    await refresh();
  }, @DELAY_MS@);
});

document.getElementById('href').textContent = location.origin + location.pathname;
document.getElementById('desktop').textContent = window.VARNEL_DESKTOP || '(not set: not in the desktop program)';
addEventListener('load', async () => {
  const state = await refresh();
  report('load', {user: state && state.user, unread: state && state.unread});
  requestAnimationFrame(() => requestAnimationFrame(() => fetch('/painted', {cache: 'no-store'})));
});
</script>
</body></html>
"""
APP_PAGE = APP_PAGE.replace("@OUTSIDE@", OUTSIDE_ADDRESS).replace("@DOWNLOAD@", DOWNLOAD_NAME) \
    .replace("@ORG@", ORGANISATION).replace("@DELAY_S@", str(NOTICE_DELAY_MS // 1000)) \
    .replace("@DELAY_MS@", str(NOTICE_DELAY_MS))

LOGIN_PAGE = """<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Sign in — Varnel demo service</title>
<meta name="viewport" content="width=device-width, initial-scale=1">
<style>""" + STYLE + """</style></head>
<body><main>
<h1>Sign in to the Varnel demo service</h1>
<p>The Varnel desktop program sent you here to sign in@PROVIDER@.</p>
<p class="muted">This demo has one user and no password. When you sign in, your browser goes back to
the desktop program (<code>127.0.0.1:@PORT@</code>), which finishes the sign-in in its window.</p>
<form action="/desktop-login/approve" method="get" style="margin-top: 16px">
  <input type="hidden" name="ch" value="@CH@"><input type="hidden" name="port" value="@PORT@">
  <button id="approve" type="submit">Sign in as """ + USER + """</button>
</form>
</main></body></html>
"""

FINISH_PAGE = """<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Signing in — Varnel demo service</title>
<meta name="viewport" content="width=device-width, initial-scale=1">
<style>""" + STYLE + """</style></head>
<body><main>
<h1>Signing in…</h1>
<p id="status">Finishing the sign-in that your browser started.</p>
</main>
<script>""" + REPORT_SCRIPT + """
(async () => {
  const status = document.getElementById('status');
  const pairs = new URLSearchParams(location.hash.slice(1));
  const code = pairs.get('c'), verifier = pairs.get('v');
  // The code and verifier are spent here; they need not stay in the address.
  history.replaceState(null, '', location.pathname);
  if (!code || !verifier) {
    status.textContent = 'This page finishes a sign-in from the desktop program, and it was opened without one.';
    status.className = 'error';
    report('finish', {ok: false, error: 'no code'});
    return;
  }
  try {
    const answer = await fetch('/api/demo/session', {method: 'POST', headers: {'Content-Type': 'application/json'},
                                                    body: JSON.stringify({code: code, verifier: verifier})});
    const body = await answer.json();
    if (!answer.ok) throw new Error(body.error || ('status ' + answer.status));
    document.querySelector('h1').textContent = 'Signed in';
    status.textContent = 'Signed in as ' + body.user + '. Back to the app…';
    status.className = 'ok';
    report('finish', {ok: true, user: body.user});
    setTimeout(() => location.replace('/app#/o/@ORG@'), 1200);
  } catch (e) {
    document.querySelector('h1').textContent = 'Sign-in failed';
    status.textContent = String(e.message || e);
    status.className = 'error';
    report('finish', {ok: false, error: String(e.message || e)});
  }
})();
</script>
</body></html>
"""
FINISH_PAGE = FINISH_PAGE.replace("@ORG@", ORGANISATION)


def json_route(value, status=200, headers=None):
    return Route(status, "application/json", json.dumps(value), headers=headers)


def error_page(status, message):
    body = ("<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Varnel demo service</title>"
            f"<style>{STYLE}</style></head><body><main><h1>Cannot sign in</h1>"
            f"<p class=\"error\">{html.escape(message)}</p></main></body></html>")
    return Route(status, body=body)


def s256(verifier):
    digest = hashlib.sha256(verifier.encode("ascii")).digest()
    return base64.urlsafe_b64encode(digest).rstrip(b"=").decode()


def query_value(request, name):
    values = request["query"].get(name, [])
    return values[0] if values else None


class DemoService:
    """The demo's state: the unread count, the sign-in codes waiting to be
    traded, and the sessions. Handlers run on the service's threads."""

    def __init__(self):
        self.lock = threading.Lock()
        self.unread = 0
        self.codes = {}      # one-time code -> challenge
        self.sessions = {}   # cookie value -> user
        self.signed_in = []  # users signed in, oldest first

    def install(self, service):
        service.routes.update({
            "/app": Route(body=APP_PAGE),
            "/app.html": Route(body=APP_PAGE),
            "/api/demo/state": self.state,
            f"/api/o/{ORGANISATION}/notices": self.notices,
            "/api/demo/notices/add": self.add_notice,
            f"/api/demo/files/{DOWNLOAD_NAME}": Route(
                200, "text/plain; charset=utf-8", DOWNLOAD_BODY,
                headers={"Content-Disposition": f'attachment; filename="{DOWNLOAD_NAME}"'}),
            "/desktop-login": self.login_page,
            "/desktop-login/approve": self.approve,
            "/desktop-finish": Route(body=FINISH_PAGE),
            "/desktop-finish.html": Route(body=FINISH_PAGE),
            "/api/demo/session": self.trade_code,
        })
        return self

    # --- the app ---------------------------------------------------------------------

    def user_of(self, request):
        cookies = {}
        for part in request["headers"].get("cookie", "").split(";"):
            name, _, value = part.strip().partition("=")
            cookies[name] = value
        with self.lock:
            return self.sessions.get(cookies.get(SESSION_COOKIE, ""))

    def state(self, request):
        user = self.user_of(request)
        with self.lock:
            return json_route({"user": user, "unread": self.unread})

    def notices(self, _request):
        with self.lock:
            return json_route({"unread": self.unread})

    def add_notice(self, request):
        if request["method"] != "POST":
            return json_route({"error": "use POST"}, 405)
        with self.lock:
            self.unread += 1
            return json_route({"unread": self.unread})

    # --- the sign-in -------------------------------------------------------------------

    @staticmethod
    def login_request(request):
        """The challenge and port of a sign-in request, or an error text."""
        challenge, port = query_value(request, "ch"), query_value(request, "port")
        if challenge is None or not CHALLENGE_RE.fullmatch(challenge):
            return None, None, "The sign-in address has no valid challenge (ch: 43 base64url characters)."
        if port is None or not PORT_RE.fullmatch(port) or int(port) > 65535:
            return None, None, "The sign-in address has no valid port (1 to 65535)."
        return challenge, port, None

    def login_page(self, request):
        challenge, port, error = self.login_request(request)
        if error:
            return error_page(400, error)
        provider = query_value(request, "provider")
        # Both values are checked above and hold nothing HTML would read.
        page = LOGIN_PAGE.replace("@CH@", challenge).replace("@PORT@", port)
        return Route(body=page.replace("@PROVIDER@", " with Microsoft" if provider == "microsoft" else ""))

    def approve(self, request):
        challenge, port, error = self.login_request(request)
        if error:
            return error_page(400, error)
        code = secrets.token_urlsafe(24)  # 32 characters of [A-Za-z0-9_-]
        with self.lock:
            self.codes[code] = challenge
        target = f"http://127.0.0.1:{port}/cb?" + urllib.parse.urlencode({"code": code})
        return Route(302, "text/plain", b"", headers={"Location": target})

    def trade_code(self, request):
        if request["method"] != "POST":
            return json_route({"error": "use POST"}, 405)
        try:
            body = json.loads(request.get("body", b"").decode("utf-8"))
            code, verifier = body["code"], body["verifier"]
            if not isinstance(code, str) or not isinstance(verifier, str):
                raise TypeError
        except (ValueError, KeyError, TypeError):
            return json_route({"error": "expected JSON with the text fields code and verifier"}, 400)
        if not VERIFIER_RE.fullmatch(verifier):
            return json_route({"error": "the verifier is not 43 to 128 unreserved characters"}, 400)
        with self.lock:
            challenge = self.codes.pop(code, None)  # a code is good once, right or wrong
            if challenge is None:
                return json_route({"error": "unknown or used sign-in code"}, 400)
            if not hmac.compare_digest(s256(verifier), challenge):
                return json_route({"error": "the verifier does not match the challenge"}, 400)
            token = secrets.token_urlsafe(32)
            self.sessions[token] = USER
            self.signed_in.append(USER)
        cookie = f"{SESSION_COOKIE}={token}; Path=/; Secure; HttpOnly; SameSite=Lax"
        return json_route({"user": USER}, headers={"Set-Cookie": cookie})
