"""A finished download is shown in the file manager: the program asks
org.freedesktop.FileManager1.ShowItems on the session bus for the file, and when
no file manager answers (none runs here), it opens the file's folder with the
desktop's default handler for folders instead."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from harness import check_equal, run_scenario, wait_until  # noqa: E402
from fake_service import Route  # noqa: E402


def main(s):
    # The "folder opener": the fake browser, so folder addresses land in its log.
    s.open_folders_with_browser()
    file_manager = s.watch_file_manager()

    s.service.routes["/api/files/report.txt"] = Route(
        200, "text/plain", b"hello", headers={"Content-Disposition": 'attachment; filename="report.txt"'})
    app = s.launch_app()
    s.wait_window("Varnel")
    s.service.wait_for(lambda svc: svc.reports("load"), 20, "the /app page to load")
    app.evaluate("location.assign('/api/files/report.txt'); 1")

    saved = os.path.join(s.downloads, "report.txt")
    # GIO hands a local folder to the handler's %u as a path.
    wait_until(lambda: s.browser_log() in (["file://" + s.downloads], [s.downloads]), 20,
               "the Downloads folder to be opened")
    with open(saved, "rb") as f:
        check_equal(f.read(), b"hello", "the downloaded file")
    if "file://" + saved not in file_manager.addresses():
        raise AssertionError(f"no ShowItems call for {saved} on the session bus: {file_manager.addresses()}")


run_scenario(main)
