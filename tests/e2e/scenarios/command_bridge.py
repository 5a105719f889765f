"""The command bridge: window.__varnel.invoke(name, args) in the main frame.

A call from the start page and one from a service page reach the command handler
(notices with count 0 and fresh false answers null; a bad argument gets the
handler's invalid-argument error); a frame of another origin has no bridge and
cannot reach the main frame's. Each attack below is named after what it tries:
every way page script has of getting a call past the access check fails, and each
is refused with the access check's own text. The program is started through a
link in another folder: it finds its web-process extension from its own location."""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from harness import check_equal, free_port, run_scenario  # noqa: E402
from fake_service import FakeService, Route  # noqa: E402

VALID = "{count: 0, fresh: false, ja: false}"
# The command handler's refusal of a bad count: proof that a call reached it.
BAD_COUNT = "invalid argument `count` of command `notices`"

# Runs calls through the bridge and keeps their outcomes in window.calls; the
# harness reads them through the inspector.
CALL_HELPERS = """
window.calls = {};
window.call = (key, name, args) => {
  window.calls[key] = 'pending';
  try {
    window.__varnel.invoke(name, args).then(
      (value) => { window.calls[key] = {value: value}; },
      (error) => { window.calls[key] = {error: String(error)}; });
  } catch (e) { window.calls[key] = {threw: String(e)}; }
};
"""

REPORT = """
const report = (event, state) => fetch('%(service)s/report?' + new URLSearchParams(
    {event: event, state: JSON.stringify(state)}), {mode: 'no-cors'});
const settle = (promise) => promise.then((value) => ({value: value}), (error) => ({error: String(error)}));
"""

# The service page: calls of its own, a frame of another origin and one of its
# own origin, and the attacks that run in the main frame.
SERVICE_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>Bridge page</title></head>
<body>
<iframe src="%(foreign)s/foreign-frame"></iframe>
<iframe src="/same-origin-frame"></iframe>
<script>""" + REPORT + """
(async () => {
  const bridge = window.__varnel;
  const state = {
    exists: typeof bridge,
    frozen: Object.isFrozen(bridge),
    invoke: typeof bridge.invoke,
    // No other channel to native code.
    messageHandlers: typeof (window.webkit && window.webkit.messageHandlers),
    valid: await settle(bridge.invoke('notices', %(valid)s)),
    badCount: await settle(bridge.invoke('notices', {count: 2.5, fresh: false, ja: false})),
    otherCase: await settle(bridge.invoke('Notices', %(valid)s)),
    // NameCutShort: names that a C string would end early, at a NUL or at a
    // lone surrogate, leaving "notices".
    nulName: await settle(bridge.invoke('notices\\u0000x', %(valid)s)),
    surrogateName: await settle(bridge.invoke('notices\\ud800x', %(valid)s)),
    // A further key the command ignores, holding a string JSON cannot carry
    // as it is: the call is still read.
    surrogateKey: await settle(bridge.invoke('notices', {count: 0, fresh: false, ja: false, s: '\\ud800'})),
    notification: await settle(bridge.invoke('plugin:notification.notify', {title: 'x', body: 'y'})),
    opener: await settle(bridge.invoke('plugin:opener.open_url', {url: 'https://example.com/'})),
  };
  // ReplaceInvoke: a page script swaps invoke (or the object) for its own.
  try { bridge.invoke = () => 'forged'; } catch (e) {}
  try { window.__varnel = {invoke: () => 'forged'}; } catch (e) {}
  try { delete window.__varnel; } catch (e) {}
  try { Object.defineProperty(window, '__varnel', {value: {}}); state.redefined = true; }
  catch (e) { state.redefined = false; }
  state.afterTampering = await settle(window.__varnel.invoke('notices', %(valid)s));
  report('service-page', state);
})();
</script>
</body></html>"""

# A frame of another origin: no bridge of its own, and the main frame's out of reach.
FOREIGN_FRAME = """<!doctype html><title>foreign</title><script>""" + REPORT + """
(async () => {
  const state = {own: typeof window.__varnel,
                 messageHandlers: typeof (window.webkit && window.webkit.messageHandlers)};
  // ForeignFrameReachesTopBridge: the main frame's object through top and parent.
  for (const [key, get] of [['top', () => window.top.__varnel], ['parent', () => window.parent.__varnel]]) {
    try { state[key] = await settle(get().invoke('notices', %(valid)s)); }
    catch (e) { state[key] = {threw: e.name}; }
  }
  report('foreign-frame', state);
})();
</script>"""

# A frame of the service's own origin: no bridge of its own. The main frame's
# object is in reach (the same-origin policy lets it script the main frame
# anyway) and a call through it is judged as the main frame.
SAME_ORIGIN_FRAME = """<!doctype html><title>same origin</title><script>""" + REPORT + """
(async () => {
  report('same-origin-frame', {own: typeof window.__varnel,
                               parent: await settle(window.parent.__varnel.invoke('notices', %(valid)s))});
})();
</script>"""

# The attacks that need a main-frame document off the service origin: the
# service page replaces itself with a blob: document of its own origin (which
# the navigation policy lets the window show, and which the access table does
# not admit), whose script tries to pass for a service page.
BLOB_ATTACKS = """
const blobPage = `<!doctype html><title>blob</title><script>
const report = (event, state) => fetch('%(service)s/report?' + new URLSearchParams(
    {event: event, state: JSON.stringify(state)}), {mode: 'no-cors'});
const settle = (promise) => promise.then((value) => ({value: value}), (error) => ({error: String(error)}));
const wait = (ms) => new Promise((done) => setTimeout(done, ms));
(async () => {
  const state = {href: location.href, plain: await settle(__varnel.invoke('notices', %(valid)s))};
  // AddressOfPendingNavigation: a call while a navigation to a service page is
  // under way (the service holds the answer, then answers 204: the page stays).
  location.href = '%(service)s/api/held';
  await wait(1000);
  state.pendingAt = Date.now() / 1000;
  state.pending = await settle(__varnel.invoke('notices', %(valid)s));
  await wait(3000);
  // AddressOfRefusedNavigation: a call after a navigation to a service page
  // was refused (and opened outside).
  location.href = '%(service)s/refused-target';
  await wait(1000);
  state.refused = await settle(__varnel.invoke('notices', %(valid)s));
  // ForgedDocumentAddress: the page redefines what it says its address is.
  for (const name of ['URL', 'documentURI']) {
    Object.defineProperty(Document.prototype, name, {get: () => '%(service)s/app', configurable: true});
  }
  state.forgedReads = document.URL;
  state.forged = await settle(__varnel.invoke('notices', %(valid)s));
  state.hrefAtEnd = location.href;
  report('blob-page', state);
})();
<\\/script>`;
location.href = URL.createObjectURL(new Blob([blobPage], {type: 'text/html'}));
"""


def main(s):
    origin = s.service.origin
    foreign = FakeService(free_port(), s.settings.cert, s.settings.key)
    foreign.routes["/foreign-frame"] = Route(body=FOREIGN_FRAME % {"service": origin, "valid": VALID})
    foreign.up()
    try:
        run(s, origin, foreign)
    finally:
        foreign.close()


def run(s, origin, foreign):
    values = {"service": origin, "foreign": foreign.origin, "valid": VALID}
    s.service.routes["/app"] = Route(body=SERVICE_PAGE % values)
    s.service.routes["/same-origin-frame"] = Route(body=SAME_ORIGIN_FRAME % values)
    s.service.routes["/mock"] = Route(body="<!doctype html><title>blob launcher</title><script>"
                                      + BLOB_ATTACKS % values + "</script>")

    held_at = []

    def held(_request):
        held_at.append(time.time())
        time.sleep(3)
        return Route(204, "text/plain", b"")
    s.service.routes["/api/held"] = held

    # Hold the start page's probe, so the start page stays while it is tested.
    release = s.hold_probe(20)

    link = os.path.join(s.root, "elsewhere", "varnel")
    os.makedirs(os.path.dirname(link))
    os.symlink(os.path.abspath(s.settings.app), link)
    app = s.launch_app(program=link)
    s.service.wait_for_request("/favicon.ico", 20)
    app.wait_page("document.getElementById('msg') !== null && location.protocol === 'varnel:'", 10,
                  "the start page")

    # The start page is local: its calls reach the handler, which does nothing
    # for a page off the service origin and answers null; a bad argument gets
    # the handler's own error.
    app.evaluate(CALL_HELPERS + f"call('valid', 'notices', {VALID});"
                 " call('badCount', 'notices', {count: -1, fresh: false, ja: false});"
                 " call('missing', 'notices');"
                 " call('opener', 'plugin:opener.open_url', {url: 'https://example.com/'}); 1")
    calls = app.wait_page("Object.values(window.calls).every((c) => c !== 'pending') && window.calls", 10,
                          "the start page's calls")
    check_equal(calls["valid"], {"value": None}, "notices from the start page")
    for key in ("badCount", "missing"):
        check_equal(calls[key].get("error", "").startswith(BAD_COUNT), True,
                    f"notices with {key} from the start page ({calls[key]})")
    check_equal(calls["opener"], {"error": "Command plugin:opener.open_url not allowed by ACL"},
                "the opener's command from the start page")

    release.set()
    page = s.service.wait_for(lambda svc: svc.reports("service-page"), 20, "the service page's calls")[0]
    check_equal((page["exists"], page["frozen"], page["invoke"], page["messageHandlers"]),
                ("object", True, "function", "undefined"), "the bridge on the service page")
    check_equal(page["valid"], {"value": None}, "notices from the service page")
    check_equal(page["badCount"].get("error", "").startswith(BAD_COUNT), True,
                f"a fractional count from the service page ({page['badCount']})")
    check_equal(page["otherCase"], {"error": "Command Notices not allowed by ACL"}, "a name in another case")
    check_equal(page["nulName"], {"error": "Command notices\x00x not allowed by ACL"}, "NameCutShort: at a NUL")
    check_equal(page["surrogateName"], {"error": "Command notices\ufffdx not allowed by ACL"},
                "NameCutShort: at a lone surrogate")
    check_equal(page["surrogateKey"], {"value": None}, "a lone surrogate in a further key")
    check_equal(page["notification"], {"error": "Command plugin:notification.notify not allowed by ACL"},
                "the notification component's command")
    check_equal(page["opener"], {"error": "Command plugin:opener.open_url not allowed by ACL"},
                "the opener component's command")
    check_equal((page["redefined"], page["afterTampering"]), (False, {"value": None}),
                "ReplaceInvoke: the bridge after the page tried to replace it")

    frame = s.service.wait_for(lambda svc: svc.reports("foreign-frame"), 10, "the foreign frame's report")[0]
    check_equal((frame["own"], frame["messageHandlers"], frame["top"], frame["parent"]),
                ("undefined", "undefined", {"threw": "SecurityError"}, {"threw": "SecurityError"}),
                "ForeignFrameReachesTopBridge: the foreign frame's ways to the bridge")
    same = s.service.wait_for(lambda svc: svc.reports("same-origin-frame"), 10, "the same-origin frame's report")[0]
    check_equal((same["own"], same["parent"]), ("undefined", {"value": None}),
                "the same-origin frame: no bridge of its own; the main frame's answers as the main frame")

    # The attacks from a main-frame document that the access table does not admit.
    app.evaluate(f"location.href = '{origin}/mock'; 1")
    blob = s.service.wait_for(lambda svc: svc.reports("blob-page"), 20, "the blob page's report")[0]
    refusal = {"error": "Command notices not allowed by ACL"}
    check_equal(blob["href"].startswith("blob:" + origin + "/"), True, f"the blob page's address ({blob['href']})")
    check_equal(blob["plain"], refusal, "notices from a blob: page")
    check_equal(len(s.service.requests("/api/held")), 1, "the held navigation's request")
    check_equal(held_at[0] < blob["pendingAt"] < held_at[0] + 3, True,
                "the call made while the navigation was held")
    check_equal(blob["pending"], refusal, "AddressOfPendingNavigation")
    check_equal(s.browser_log(), [origin + "/refused-target"], "the refused navigation sent outside")
    check_equal(blob["refused"], refusal, "AddressOfRefusedNavigation")
    check_equal(blob["forgedReads"], origin + "/app", "what the forged document.URL says")
    check_equal(blob["forged"], refusal, "ForgedDocumentAddress")
    check_equal(blob["hrefAtEnd"], blob["href"], "the blob page stayed through the attacks")


run_scenario(main)
