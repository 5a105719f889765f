"""A finished download is shown in the file manager: the program asks
org.freedesktop.FileManager1.ShowItems on the session bus for the file, and when
no file manager answers (none runs here), it opens the file's folder with the
desktop's default handler for folders instead."""

import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from harness import HERE, check_equal, run_scenario, wait_until  # noqa: E402
from fake_service import Route  # noqa: E402


def main(s):
    # The "folder opener": the fake browser, so folder addresses land in its log.
    with open(os.path.join(s.data_home, "applications", "varnel-test-folders.desktop"), "w") as f:
        f.write("[Desktop Entry]\nType=Application\nName=Test folders\n"
                f"Exec=\"{sys.executable}\" \"{os.path.join(HERE, 'fake_browser.py')}\" %u\n"
                "MimeType=inode/directory;\nNoDisplay=true\n")
    with open(os.path.join(s.config_home, "mimeapps.list"), "a") as f:
        f.write("inode/directory=varnel-test-folders.desktop\n")
    monitor_log = os.path.join(s.root, "file-manager-calls.log")
    with open(monitor_log, "w") as out:
        s._spawn(["dbus-monitor", "--session", "type='method_call',interface='org.freedesktop.FileManager1'"],
                 stdout=out, stderr=subprocess.DEVNULL)
    wait_until(lambda: os.path.getsize(monitor_log) > 0, 10, "the bus monitor")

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
    with open(monitor_log) as f:
        calls = f.read()
    if "member=ShowItems" not in calls or f'string "file://{saved}"' not in calls:
        raise AssertionError("no ShowItems call for the file on the session bus:\n" + calls)


run_scenario(main)
