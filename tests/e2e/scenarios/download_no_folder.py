"""With neither the Downloads folder nor home taking a file, a download is
cancelled: nothing is written anywhere (not in the program's working folder
either) and, the download having failed, nothing is shown in the file manager.

The program runs with Downloads and home read-only and (when the tests run as
root) without the power to write past file permissions (setpriv, util-linux). Once Downloads is made
writable again, the next download lands there and is the only one revealed,
which also shows the failed one has been dealt with."""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from harness import check_equal, run_scenario, wait_until  # noqa: E402
from fake_service import Route  # noqa: E402


def main(s):
    s.open_folders_with_browser()
    file_manager = s.watch_file_manager()

    for name in ("lost.bin", "kept.bin"):
        s.service.routes["/api/files/" + name] = Route(
            200, "application/octet-stream", b"bytes of " + name.encode(),
            headers={"Content-Disposition": f'attachment; filename="{name}"'})
    work = os.path.join(s.root, "work")
    os.mkdir(work)
    os.chmod(work, 0o777)
    home_before = sorted(os.listdir(s.home))
    os.chmod(s.downloads, 0o555)
    os.chmod(s.home, 0o555)
    try:
        if os.geteuid() == 0:
            # Root writes past permissions unless it gives up that power.
            app = s.launch_app(program="setpriv", args=("--bounding-set", "-dac_override,-dac_read_search", "--",
                                                        s.settings.app), cwd=work)
        else:
            app = s.launch_app(cwd=work)
        s.wait_window("Varnel")
        s.service.wait_for(lambda svc: svc.reports("load"), 20, "the /app page to load")
        app.evaluate("location.assign('/api/files/lost.bin'); 1")
        s.service.wait_for_request("/api/files/lost.bin", 10)
        # A navigation started before the answer has become a download would
        # abort it: give the engine time to take it as a download.
        time.sleep(2)

        os.chmod(s.downloads, 0o755)
        app.evaluate("location.assign('/api/files/kept.bin'); 1")
        kept = os.path.join(s.downloads, "kept.bin")
        wait_until(lambda: file_manager.shown(), 15, "the file manager to be asked")
    finally:
        os.chmod(s.downloads, 0o755)
        os.chmod(s.home, 0o755)
    check_equal(file_manager.shown(), [kept], "the files shown")
    with open(kept, "rb") as f:
        check_equal(f.read(), b"bytes of kept.bin", "the later download")
    check_equal(os.listdir(s.downloads), ["kept.bin"], "the Downloads folder's entries")
    check_equal(sorted(os.listdir(s.home)), home_before, "the home folder's entries")
    check_equal(os.listdir(work), [], "the working folder's entries")


run_scenario(main)
