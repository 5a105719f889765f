#!/usr/bin/env python3
"""The demo run behind scripts/demo: the program of a demo build against the local
demo service (demo_service.py: its "/app" page has a control for each thing the
program adds to the service).

With a display it starts the service, runs the program on that display until its
window is closed, and stops the service; the user tries the controls. Without
one (or with --headless) it runs everything on a private X server (the e2e
harness's Session: window manager, session bus, notification daemon, a stand-in
system browser and a throw-away home), works through the controls as a user
would, prints one line for each with what happened, and saves a screenshot.

  demo.py --app BUILD/varnel --cert C --key K --port P [--screenshot PATH] [--headless]

`tour` is the headless walk-through; the e2e scenario demo_tour runs it too.
"""

import argparse
import errno
import json
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from demo_service import DOWNLOAD_BODY, DOWNLOAD_NAME, OUTSIDE_ADDRESS, USER  # noqa: E402
from fake_service import FakeService  # noqa: E402
from harness import Session, Settings, check_equal, element_centre, wait_until  # noqa: E402

ENGLISH_NOTICE = "You have new notifications (1 unread)"


def busy_port_message(port, error):
    if error.errno == errno.EADDRINUSE:
        return (f"scripts/demo: port {port} is already in use (another demo still running?); "
                "choose another with scripts/demo --port N or VARNEL_DEMO_PORT=N")
    return f"scripts/demo: cannot serve the demo service on port {port}: {error.strerror or error}"


# --- with a display: the user tries it ---------------------------------------------------

def run_on_display(args):
    service = FakeService(args.port, args.cert, args.key, page="demo")
    try:
        service.up()
    except OSError as error:
        print(busy_port_message(args.port, error), file=sys.stderr)
        return 2
    print(f"demo service on {service.origin}. In the window, try each control:\n"
          "  - Sign in with the browser: your web browser opens the demo service's sign-in page. It warns\n"
          "    that the demo service's certificate is not trusted (it is a local self-signed one): go on\n"
          "    to the page, press \"Sign in\", and the window comes back signed in.\n"
          "  - Add a notice, then switch to another window: a desktop notification shows.\n"
          "  - Download a file: it lands in your Downloads folder and the file manager shows it.\n"
          "  - Open example.org: it opens in your web browser.\n"
          "Close the window to end the demo.", flush=True)
    try:
        return subprocess.call([args.app])
    except KeyboardInterrupt:
        return 130
    finally:
        service.down()


# --- headless: the walk-through ---------------------------------------------------------

def shown_notifications(s):
    """(summary, body) of every notification shown so far, oldest first."""
    s.run_tool(["dunstctl", "close-all"])
    history = s.notifications().get("data", [[]])
    entries = history[0] if history else []
    return [(n["summary"]["data"], n["body"]["data"]) for n in reversed(entries)]


def read_lines(path):
    try:
        with open(path) as f:
            return [json.loads(line) for line in f.read().split("\n")[:-1] if line.strip()]
    except FileNotFoundError:
        return []


def tour(s, screenshot_name="demo-screenshot", say=print):
    """Starts the program in session s (whose service runs the demo service),
    uses each control of its "/app" page with real clicks, checks what happened
    and says it in one line each; returns the screenshot's path."""
    origin = s.service.origin
    # The file manager's interface on the session bus: nothing answers here, so
    # the request shows in a bus monitor.
    file_manager = s.watch_file_manager()
    sign_ins = os.path.join(s.root, "demo-browser.jsonl")
    app = s.launch_app(extra_env={"VARNEL_E2E_BROWSER_HOOK": os.path.join(HERE, "demo_browser.py"),
                                  "VARNEL_DEMO_CERT": s.settings.cert, "VARNEL_DEMO_BROWSER_LOG": sign_ins})
    wid = s.wait_window("Varnel", timeout=30)
    s.service.wait_for(lambda svc: svc.reports("load"), 30, "the demo service's /app page")
    s.service.wait_for_request("/painted", 15)
    say(f"window:      the program shows the demo service's page {origin}/app")

    def click(element_id):
        s.run_tool(["xdotool", "windowactivate", "--sync", wid])
        x, y = element_centre(app, element_id)
        s.click(wid, x, y)

    # The unread count rises while another window is in front.
    s.service.wait_for_request("/api/o/demo/notices", 15)  # the program has seen the count once
    click("add-notice")
    s.open_other_window("another window")
    wait_until(lambda: shown_notifications(s), 20, "a desktop notification")
    time.sleep(0.5)
    notifications = shown_notifications(s)
    check_equal(notifications, [("Varnel", ENGLISH_NOTICE)], "the notifications shown")
    say(f"unread:      the count rose to 1 with another window in front; notification \"{notifications[0][0]}: "
        f"{notifications[0][1]}\"")

    # A download into the Downloads folder, shown in the file manager.
    click("download")
    saved = os.path.join(s.downloads, DOWNLOAD_NAME)

    wait_until(lambda: "file://" + saved in file_manager.addresses(), 20, "the file manager to be asked to show the download")
    with open(saved, "rb") as f:
        check_equal(f.read(), DOWNLOAD_BODY, "the downloaded file")
    say(f"download:    saved {DOWNLOAD_NAME} ({len(DOWNLOAD_BODY)} bytes) into the Downloads folder, {saved}; "
        "the file manager was asked to show it")

    # An outside link goes to the system browser; the window stays.
    click("outside")
    wait_until(lambda: OUTSIDE_ADDRESS in s.browser_log(), 10, "the outside address to reach the browser")
    check_equal(app.evaluate("location.origin + location.pathname"), origin + "/app", "the window's page")
    say(f"outside:     {OUTSIDE_ADDRESS} opened in the system browser; the window stayed on /app")

    # The sign-in hand-off: the system browser signs in, the window comes back signed in.
    loads = len(s.service.reports("load"))
    click("sign-in")
    record = wait_until(lambda: read_lines(sign_ins), 20, "the browser to sign in")[0]
    if "error" in record:
        raise AssertionError(f"the browser's sign-in failed: {record}")
    check_equal((record["status"], record["signed_in_page"]), (200, True), "the program's answer to the browser")
    s.service.wait_for(lambda svc: any(r.get("user") == USER for r in svc.reports("load")[loads:]), 20,
                       "the window to show /app signed in")
    login = record["login_page"].split("?")[0]
    say(f"sign-in:     the system browser opened {login}, signed in there and went back to the program "
        f"({record['returned_to'].split('?')[0]}); the window shows /app signed in as {USER}")

    s.run_tool(["xdotool", "windowactivate", "--sync", wid])
    time.sleep(0.5)
    path = s.screenshot(screenshot_name, window=wid)
    say(f"screenshot:  {path}")
    return path


def run_headless(args):
    screenshot = os.path.abspath(args.screenshot)
    settings = Settings(app=args.app, cert=args.cert, key=args.key, port=args.port,
                        artifacts=os.path.dirname(screenshot))
    print("Running the demo on a private X server (no display, or --headless)...", flush=True)
    try:
        with Session("demo", page="demo", settings=settings) as s:
            try:
                tour(s, os.path.splitext(os.path.basename(screenshot))[0],
                     say=lambda line: print(line, flush=True))
            except AssertionError as failure:
                for app in s.apps:
                    print(app.output(), file=sys.stderr)
                print(f"scripts/demo: {failure}", file=sys.stderr)
                return 1
    except OSError as error:
        if error.errno in (errno.EADDRINUSE, errno.EACCES):
            print(busy_port_message(args.port, error), file=sys.stderr)
            return 2
        raise
    return 0


def main():
    parser = argparse.ArgumentParser(description="Varnel demo")
    parser.add_argument("--app", required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--screenshot", default="demo-screenshot.png")
    parser.add_argument("--headless", action="store_true", help="run on a private X server even with a display")
    args = parser.parse_args()
    if args.headless or not os.environ.get("DISPLAY"):
        return run_headless(args)
    return run_on_display(args)


if __name__ == "__main__":
    sys.exit(main())
