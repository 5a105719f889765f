"""The headless demo's person at the system browser: a browser hook (see
fake_browser.py, VARNEL_E2E_BROWSER_HOOK) that does on the demo service's
sign-in page what a user does there. It loads the "/desktop-login" page the
program opened, submits its sign-in form and follows the service's redirect back
to the program's loopback listener, as a browser would. Each sign-in is written
as one JSON line to the file VARNEL_DEMO_BROWSER_LOG names: the pages visited,
where the browser ended, the listener's status and whether its page says the
user is signed in, or the error.

The service's certificate (VARNEL_DEMO_CERT) is trusted for this alone.
"""

import fcntl
import html.parser
import json
import os
import ssl
import urllib.parse
import urllib.request


class SignInForm(html.parser.HTMLParser):
    """The first form of a page: its action and its hidden fields."""

    def __init__(self):
        super().__init__()
        self.action = None
        self.fields = []
        self.done = False

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if self.done:
            return
        if tag == "form" and self.action is None:
            self.action = attrs.get("action") or ""
        elif tag == "input" and self.action is not None and attrs.get("type") == "hidden":
            self.fields.append((attrs.get("name") or "", attrs.get("value") or ""))

    def handle_endtag(self, tag):
        if tag == "form" and self.action is not None:
            self.done = True


def sign_in(url):
    context = ssl.create_default_context(cafile=os.environ["VARNEL_DEMO_CERT"])
    opener = urllib.request.build_opener(urllib.request.HTTPSHandler(context=context))
    record = {"login_page": url}
    try:
        with opener.open(url, timeout=10) as reply:
            form = SignInForm()
            form.feed(reply.read().decode("utf-8", "replace"))
        if form.action is None:
            raise ValueError("the sign-in page has no form")
        approve = urllib.parse.urljoin(url, form.action) + "?" + urllib.parse.urlencode(form.fields)
        record["approve"] = approve
        # The service answers with a redirect to the program's listener.
        with opener.open(approve, timeout=10) as reply:
            record["returned_to"] = reply.geturl()
            record["status"] = reply.status
            record["signed_in_page"] = "Signed in" in reply.read().decode("utf-8", "replace")
    except (OSError, ValueError) as error:
        record["error"] = repr(error)
    return record


def handle(url):
    if urllib.parse.urlsplit(url).path != "/desktop-login":
        return
    record = sign_in(url)
    log = os.environ.get("VARNEL_DEMO_BROWSER_LOG")
    if log:
        with open(log, "a") as out:
            fcntl.flock(out, fcntl.LOCK_EX)
            out.write(json.dumps(record) + "\n")
