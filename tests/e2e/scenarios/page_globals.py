"""The page script's globals: VARNEL_HOME on the start page (which has no
VARNEL_DESKTOP), VARNEL_HOME and VARNEL_DESKTOP on a service page before the page's
own scripts run. Run in Japanese, so the start page's Japanese texts are checked
in the real engine too."""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
sys.path.insert(0, os.path.join(HERE, "..", "..", "package"))
from harness import LOCAL_ORIGIN, START_TEXTS, check_equal, run_scenario, start_page_state  # noqa: E402
from installed import build_setting  # noqa: E402


def main(s):
    # VARNEL_DESKTOP is the application's version, the project's version.
    version = build_setting(os.path.dirname(os.path.abspath(s.settings.app)), "CMAKE_PROJECT_VERSION")
    release = s.hold_probe(15)

    app = s.launch_app()
    s.service.wait_for_request("/favicon.ico", 20)
    app.wait_page("document.getElementById('msg') !== null", 10, "the start page")
    state = start_page_state(app)
    check_equal(state["href"], LOCAL_ORIGIN + "/index.html", "the start page's address")
    check_equal(state["home"], s.service.origin, "VARNEL_HOME on the start page")
    check_equal(state["hasDesktop"], False, "VARNEL_DESKTOP defined on the start page")
    check_equal(state["lang"], "ja", "the start page's language")
    check_equal(state["msg"], START_TEXTS["ja"]["wait"], "the Japanese status text")
    check_equal(state["retryText"], START_TEXTS["ja"]["busy"], "the Japanese button text while probing")

    release.set()
    loaded = s.service.wait_for(lambda svc: svc.reports("load"), 20, "the /app page to load")[0]
    check_equal(loaded["early"], {"home": s.service.origin, "desktop": version},
                "globals seen by the service page's first script")
    check_equal((loaded["home"], loaded["desktop"]), (s.service.origin, version),
                "globals on the loaded service page")

    # Every service document runs the script afresh.
    app.evaluate("location.assign('/app.html'); 1")
    later = s.service.wait_for(lambda svc: [r for r in svc.reports("load") if r["href"].endswith("/app.html")],
                               20, "a second service page")[0]
    check_equal((later["early"], later["home"], later["desktop"]),
                ({"home": s.service.origin, "desktop": version}, s.service.origin, version),
                "globals on /app.html")


run_scenario(main, language="ja")
