#!/usr/bin/env python3
"""The demo run behind scripts/demo: the program of a demo build against the local
demo service (fake_service.py with its friendly "/app" page).

With a display it starts the service, runs the program on that display until its
window is closed, and stops the service. Without one it runs everything on a
private X server (the e2e harness's Session, with a throw-away home), waits until
"/app" is on screen, saves a screenshot and prints where.

  demo.py --app BUILD/varnel --cert C --key K --port P [--screenshot PATH] [--headless]
"""

import argparse
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from fake_service import FakeService  # noqa: E402
from harness import Session, Settings  # noqa: E402


def run_on_display(args):
    service = FakeService(args.port, args.cert, args.key, page="demo")
    service.up()
    print(f"demo service on {service.origin}; close the window to end the demo", flush=True)
    try:
        return subprocess.call([args.app])
    except KeyboardInterrupt:
        return 130
    finally:
        service.down()


def run_headless(args):
    settings = Settings(app=args.app, cert=args.cert, key=args.key, port=args.port,
                        artifacts=os.path.dirname(os.path.abspath(args.screenshot)))
    with Session("demo", page="demo", settings=settings, notifications=False) as s:
        app = s.launch_app()
        window = s.wait_window("Varnel", timeout=30)
        s.service.wait_for(lambda svc: svc.reports("load"), 30, "the service's /app page")
        s.service.wait_for_request("/painted", 15)
        path = s.screenshot(os.path.splitext(os.path.basename(args.screenshot))[0], window=window)
        if app.exit_code() is not None:
            print(app.output(), file=sys.stderr)
            raise SystemExit(f"the program ended with {app.exit_code()}")
    print(f"The program opened the demo service's /app page; screenshot: {path}")
    return 0


def main():
    parser = argparse.ArgumentParser(description="Varnel demo")
    parser.add_argument("--app", required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--screenshot", default="demo.png")
    parser.add_argument("--headless", action="store_true", help="run on a private X server even with a display")
    args = parser.parse_args()
    if args.headless or not os.environ.get("DISPLAY"):
        return run_headless(args)
    return run_on_display(args)


if __name__ == "__main__":
    sys.exit(main())
