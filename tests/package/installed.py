"""What a desktop sees of an installed Varnel, checked the same way for an
install into a prefix (tests/e2e/scenarios/installed_program.py) and for the
Debian package (deb_test.py): the desktop entry, the icons and the AppStream
metadata, named by the application identifier and passing the desktop's own
validators; and the running window, whose WM_CLASS, application id and icon
match that entry."""

import os
import re
import struct
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
from harness import LOCAL_ORIGIN, check_equal  # noqa: E402

# The hicolor sizes installed: the images of the Windows icon group (icons/png).
ICON_SIZES = (16, 24, 32, 48, 64, 256)
ICON_SOURCES = os.path.join(ROOT, "icons", "png")
# The start page's background (dist/start.css, light scheme), as ImageMagick
# writes a pixel in hex.
START_PAGE_BACKGROUND = "F3F4F7"


def build_setting(build, name):
    """A setting of a configured build folder, from its CMakeCache.txt."""
    with open(os.path.join(build, "CMakeCache.txt")) as f:
        for line in f:
            key, _, value = line.rstrip("\n").partition("=")
            if key.split(":", 1)[0] == name:
                return value
    raise AssertionError(f"{name} is not set in {build}/CMakeCache.txt")


def run(argv, what):
    """Runs a tool; fails with its output unless it exits 0. Returns its output."""
    done = subprocess.run(argv, capture_output=True, text=True)
    if done.returncode != 0:
        raise AssertionError(f"{what} failed ({done.returncode}):\n{done.stdout}{done.stderr}")
    return done.stdout + done.stderr


def data_files(app_id):
    """The data files an installation holds, relative to its share/ folder."""
    return ([f"applications/{app_id}.desktop", f"metainfo/{app_id}.metainfo.xml"]
            + [f"icons/hicolor/{n}x{n}/apps/{app_id}.png" for n in ICON_SIZES])


def desktop_entry(path):
    """The keys of a desktop entry's [Desktop Entry] group."""
    keys, group = {}, None
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("["):
                group = line
            elif group == "[Desktop Entry]" and "=" in line and not line.startswith("#"):
                key, _, value = line.partition("=")
                keys[key] = value
    return keys


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    check_equal(head[:8], b"\x89PNG\r\n\x1a\n", f"{path} is a PNG")
    return struct.unpack(">II", head[16:24])


def check_data_files(share, app_id, version, program):
    """The desktop entry, metainfo and icons under `share`: valid for the
    desktop's validators, named and pointing as the running program expects."""
    entry_path = os.path.join(share, "applications", app_id + ".desktop")
    metainfo_path = os.path.join(share, "metainfo", app_id + ".metainfo.xml")
    check_equal(run(["desktop-file-validate", entry_path], "desktop-file-validate"), "",
                "desktop-file-validate's complaints")
    run(["appstreamcli", "validate", "--no-net", metainfo_path], "appstreamcli validate")

    entry = desktop_entry(entry_path)
    check_equal({k: entry.get(k) for k in ("Type", "Name", "Exec", "Icon", "StartupWMClass", "Terminal")},
                {"Type": "Application", "Name": "Varnel", "Exec": f'"{program}"', "Icon": app_id,
                 "StartupWMClass": app_id, "Terminal": "false"}, "the desktop entry")

    component = ElementTree.parse(metainfo_path).getroot()
    check_equal((component.get("type"), component.findtext("id"), component.findtext("name"),
                 component.findtext("developer_name"), component.findtext("developer/name"),
                 component.findtext("launchable"), component.find("launchable").get("type")),
                ("desktop-application", app_id, "Varnel", "Tobrix", "Tobrix", app_id + ".desktop", "desktop-id"),
                "the metainfo's component")
    check_equal(bool(component.findtext("summary")) and bool(component.findtext("description/p")), True,
                "the metainfo has a summary and a description")
    check_equal([r.get("version") for r in component.iter("release")], [version], "the metainfo's releases")

    for n in ICON_SIZES:
        icon = os.path.join(share, "icons", "hicolor", f"{n}x{n}", "apps", app_id + ".png")
        check_equal(png_size(icon), (n, n), f"the size of {icon}")
        with open(icon, "rb") as installed, open(os.path.join(ICON_SOURCES, f"{n}.png"), "rb") as source:
            check_equal(installed.read() == source.read(), True, f"{icon} is icons/png/{n}.png")


def xprop(session, wid, prop):
    return session.run_tool(["xprop", "-id", wid, prop])


def check_window(session, app, app_id, artifact):
    """The running program's window: its start page shows (what a user sees,
    from a screenshot), and its WM_CLASS, application id and icon match the
    desktop entry. Returns the window's id."""
    wid = session.wait_window("Varnel")
    href = app.wait_page("document.getElementById('msg') && location.href", 15, "the start page")
    check_equal(href, LOCAL_ORIGIN + "/index.html", "the first page")
    app.wait_page("document.readyState === 'complete'", 10, "the start page to load")
    shot = session.screenshot(artifact, window=wid)
    pixel = subprocess.run(["convert", shot, "-format", "%[hex:p{8,8}]", "info:"],
                           capture_output=True, text=True).stdout.strip()
    check_equal(pixel, START_PAGE_BACKGROUND, f"the start page's background in {shot}")

    check_equal(xprop(session, wid, "WM_CLASS").strip(), f'WM_CLASS(STRING) = "{app_id}", "{app_id}"',
                "the window's WM_CLASS")
    check_equal(xprop(session, wid, "_GTK_APPLICATION_ID").strip(),
                f'_GTK_APPLICATION_ID(UTF8_STRING) = "{app_id}"', "the window's application id")
    sizes = re.findall(r"Icon \((\d+) x (\d+)\)", xprop(session, wid, "_NET_WM_ICON"))
    check_equal(bool(sizes), True, "the window has its icon (_NET_WM_ICON)")
    return wid
