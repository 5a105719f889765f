"""Downloads never rename, overwrite or delete a file that was in the Downloads
folder before, whatever its name, and long names still land there.

- "y.bin.wkdownload" and "y.bin.wkdownload~" (names the web engine writes
  through while it downloads to "y.bin") and "report.pdf" are the user's own:
  downloading "y.bin" and "report.pdf" gives "y (2).bin" and "report (2).pdf",
  and the user's three files keep their bytes and inode.
- While a download runs, the engine's files live in a private folder of the
  program's beside the reserved name; a transfer that breaks off leaves
  nothing behind (no reserved name, no private folder).
- Names up to the file system's 255-byte limit land whole; longer ones, and the
  numbered names of long ones, are cut at a character boundary, keeping their
  extension, and still land in the Downloads folder (never in home)."""

import os
import sys
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from harness import check_equal, run_scenario, wait_until  # noqa: E402
from fake_service import Route  # noqa: E402


def snapshot(path):
    st = os.lstat(path)
    with open(path, "rb") as f:
        return (st.st_ino, st.st_mtime_ns, f.read())


def attachment(name, body, **options):
    quoted = urllib.parse.quote(name, safe="")
    return Route(200, "application/octet-stream", body,
                 headers={"Content-Disposition": f"attachment; filename*=UTF-8''{quoted}"}, **options)


def main(s):
    user_files = {"y.bin.wkdownload": b"user's partial", "y.bin.wkdownload~": b"user's backup",
                  "report.pdf": b"user's report"}
    for name, data in user_files.items():
        with open(os.path.join(s.downloads, name), "wb") as f:
            f.write(data)
    before = {name: snapshot(os.path.join(s.downloads, name)) for name in user_files}
    home_before = sorted(os.listdir(s.home))

    app = s.launch_app()
    s.wait_window("Varnel")
    s.service.wait_for(lambda svc: svc.reports("load"), 20, "the /app page to load")

    expected = set(user_files)
    count = {}

    def download(route, name, body, saved_as, **options):
        s.service.routes[route] = attachment(name, body, **options)
        app.evaluate(f"location.assign({route!r}); 1")
        count[route] = count.get(route, 0) + 1
        s.service.wait_for_request(route, 10, count=count[route])
        if saved_as is None:
            return
        saved = os.path.join(s.downloads, saved_as)

        def landed():
            try:
                with open(saved, "rb") as f:
                    return f.read() == body
            except OSError:
                return False
        wait_until(landed, 15, f"{saved_as!r} to land ({len(saved_as.encode())} bytes)")
        expected.add(saved_as)
        wait_until(lambda: set(os.listdir(s.downloads)) == expected, 5,
                   f"only the downloads so far in the folder after {saved_as!r}")

    download("/api/files/y", "y.bin", b"service's y.bin", "y (2).bin")
    download("/api/files/report", "report.pdf", b"service's report", "report (2).pdf")

    # A transfer that hangs, then breaks off.
    download("/api/files/broken", "broken.zip", bytes(100_000), None, cut_after=1000, cut_delay=3.0)

    def private_folders():
        return [e for e in os.listdir(s.downloads) if e.startswith(".varnel-download-")]
    folder = wait_until(private_folders, 10, "the download's private folder")[0]
    check_equal(os.stat(os.path.join(s.downloads, folder)).st_mode & 0o777, 0o700, "the private folder's mode")
    check_equal(os.path.exists(os.path.join(s.downloads, "broken.zip")), True, "the reserved name while it runs")
    engine_files = sorted(os.listdir(os.path.join(s.downloads, folder)))
    check_equal(all(e.startswith("download") for e in engine_files) and engine_files != [], True,
                f"the engine's files in the private folder ({engine_files})")
    wait_until(lambda: set(os.listdir(s.downloads)) == expected, 15, "the broken download to leave nothing")

    # Long names: ASCII and Japanese (3 bytes a character), each downloaded twice.
    ascii_255 = "a" * 251 + ".bin"
    download("/api/files/ascii255", ascii_255, b"255 bytes", ascii_255)
    download("/api/files/ascii255", ascii_255, b"255 bytes again", "a" * 247 + " (2).bin")
    ascii_300 = "b" * 296 + ".bin"
    download("/api/files/ascii300", ascii_300, b"300 bytes", "b" * 251 + ".bin")
    download("/api/files/ascii300", ascii_300, b"300 bytes again", "b" * 247 + " (2).bin")
    japanese_300 = "資料" * 49 + ".pdf"  # 298 bytes
    download("/api/files/ja300", japanese_300, b"ja", "資料" * 41 + "資.pdf")  # 249 + 4 bytes
    download("/api/files/ja300", japanese_300, b"ja again", "資料" * 41 + " (2).pdf")  # 246 + 8 bytes

    check_equal(sorted(os.listdir(s.home)), home_before, "the home folder's entries")
    for name in user_files:
        check_equal(snapshot(os.path.join(s.downloads, name)) == before[name], True, f"{name} untouched")


run_scenario(main)
