"""Downloads land under free names in the Downloads folder and are shown in the
file manager.

A link on a service page to "/api/files/report.pdf" (sent as an attachment; the
file lies under "/api/" because the navigation policy sends every other unlisted
service path to the system browser), clicked with the pointer: the first download is saved as "report.pdf" in the XDG
Downloads folder of the test home, the second as "report (2).pdf", the third as
"report (3).pdf", each with the service's bytes, while the files already there
keep their bytes and inode (never overwritten, never deleted and made anew) and
the window keeps its page. For each finished download the program asks
org.freedesktop.FileManager1.ShowItems on the session bus for the file (recorded
with dbus-monitor); nobody owns that name here, so the call fails and the program
opens the file's folder with the desktop's default handler for folders instead,
which is the fake browser: the folder (as a path or a file: address) once per
download. A download whose transfer breaks off leaves nothing behind: the file
reserved for it is removed, the file that had its name before is kept, and the
file manager is not asked."""

import os
import sys
import time
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from harness import check_equal, element_centre, run_scenario, wait_until  # noqa: E402
from fake_service import REPORT_SCRIPT, Route  # noqa: E402

CONTENT = b"%PDF-1.4\n" + bytes(range(256)) * 64 + b"\n%%EOF\n"

PAGE = """<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Files page</title>
<style>#report { position: absolute; left: 40px; top: 40px; width: 320px; height: 80px; display: block; }</style>
</head><body>
<a id="report" href="/api/files/report.pdf">report.pdf</a>
<a id="broken" href="/api/files/broken.zip" style="position:absolute;left:40px;top:160px;width:320px;height:80px;display:block">broken.zip</a>
<script>""" + REPORT_SCRIPT + """
window.marker = 'kept';
addEventListener('load', () => report('load'));
</script></body></html>"""


def snapshot(path):
    st = os.stat(path)
    with open(path, "rb") as f:
        return (st.st_ino, st.st_mtime_ns, f.read())


def main(s):
    s.open_folders_with_browser()
    file_manager = s.watch_file_manager()

    s.service.routes["/app"] = Route(body=PAGE)
    s.service.routes["/api/files/report.pdf"] = Route(
        200, "application/pdf", CONTENT, headers={"Content-Disposition": 'attachment; filename="report.pdf"'})

    app = s.launch_app()
    wid = s.wait_window("Varnel")
    s.service.wait_for(lambda svc: svc.reports("load"), 20, "the /app page to load")
    x, y = element_centre(app, "report")

    names = ["report.pdf", "report (2).pdf", "report (3).pdf"]
    before = {}
    for i, name in enumerate(names):
        s.click(wid, x, y)
        s.service.wait_for_request("/api/files/report.pdf", 10, count=i + 1)
        # Done when the file manager has been asked for it (a finished download).
        wait_until(lambda: len(file_manager.shown()) > i, 15, f"the file manager to be asked for {name}")
        wait_until(lambda: len(s.browser_log()) > i, 10, f"the folder to be opened for {name}")
        saved = os.path.join(s.downloads, name)
        check_equal(file_manager.shown()[i], saved, f"the file shown for download {i + 1}")
        with open(saved, "rb") as f:
            check_equal(f.read() == CONTENT, True, f"the bytes of {name}")
        for earlier, state in before.items():
            check_equal(snapshot(os.path.join(s.downloads, earlier)) == state, True,
                        f"{earlier} untouched by download {i + 1}")
        before[name] = snapshot(saved)

    time.sleep(0.5)
    check_equal(sorted(os.listdir(s.downloads)), sorted(names), "the Downloads folder's entries")
    check_equal([urllib.parse.unquote(u.removeprefix("file://")) for u in s.browser_log()], [s.downloads] * 3,
                "folders opened in place of the file manager")
    check_equal(len(file_manager.shown()), 3, "ShowItems calls")
    check_equal(app.evaluate("location.pathname + ' ' + window.marker"), "/app kept", "the page after the downloads")
    check_equal(len(s.service.reports("load")), 1, "loads of the page")

    # A transfer that breaks off: "broken.zip" is taken, so the download gets
    # "broken (2).zip", which must be gone again once the download has failed.
    with open(os.path.join(s.downloads, "broken.zip"), "wb") as f:
        f.write(b"the user's own archive")
    kept = snapshot(os.path.join(s.downloads, "broken.zip"))
    s.service.routes["/api/files/broken.zip"] = Route(
        200, "application/zip", bytes(200_000), headers={"Content-Disposition": 'attachment; filename="broken.zip"'},
        cut_after=1000, cut_delay=2.0)
    bx, by = element_centre(app, "broken")
    s.click(wid, bx, by)
    s.service.wait_for_request("/api/files/broken.zip", 10)
    # While the transfer hangs, the reserved name is there...
    wait_until(lambda: os.path.exists(os.path.join(s.downloads, "broken (2).zip")), 10,
               "the name reserved for the broken download")
    # ...and once it has broken off, it is gone.
    expected = sorted(names + ["broken.zip"])
    wait_until(lambda: sorted(os.listdir(s.downloads)) == expected, 15, "the failed download's file to be removed")
    time.sleep(1.0)
    check_equal(sorted(os.listdir(s.downloads)), expected, "the Downloads folder after a failure")
    check_equal(snapshot(os.path.join(s.downloads, "broken.zip")) == kept, True, "broken.zip untouched")
    check_equal(len(file_manager.shown()), 3, "ShowItems calls after the failure")


run_scenario(main)
