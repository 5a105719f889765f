"""`cmake --install` into a prefix, then the prefix moved elsewhere: the installed
program starts from there (it finds its web-process extension from its own
location), shows the start page and then the service, and its window matches
the installed desktop entry and icon; the desktop entry and metainfo pass the
desktop's validators. A lone copy of the executable fails with a clear message."""

import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
sys.path.insert(0, os.path.join(HERE, "..", "..", "package"))
from harness import check_equal, run_scenario, wait_until  # noqa: E402
from installed import build_setting, check_data_files, check_window, data_files, run  # noqa: E402


def installed_files(prefix):
    found = []
    for folder, _, files in os.walk(prefix):
        found += [os.path.relpath(os.path.join(folder, f), prefix) for f in files]
    return sorted(found)


def main(s):
    build = os.path.dirname(os.path.abspath(s.settings.app))
    app_id = build_setting(build, "VARNEL_APP_ID")
    version = build_setting(build, "CMAKE_PROJECT_VERSION")
    extension_dir = build_setting(build, "CMAKE_INSTALL_LIBDIR") + "/varnel/web-extension"

    first = os.path.join(s.root, "first")
    run(["cmake", "--install", build, "--prefix", first], "cmake --install")
    check_equal(installed_files(first),
                sorted(["bin/varnel", extension_dir + "/varnel-web-extension.so"]
                       + ["share/" + f for f in data_files(app_id)]),
                "the installed files")
    check_data_files(os.path.join(first, "share"), app_id, version, os.path.join(first, "bin", "varnel"))

    # The whole prefix moved: the program still finds its extension, and the
    # desktop's tree check sees the entry the metainfo launches.
    prefix = os.path.join(s.root, "moved", "prefix")
    os.makedirs(os.path.dirname(prefix))
    os.rename(first, prefix)
    run(["appstreamcli", "validate-tree", "--no-net", prefix], "appstreamcli validate-tree")

    # The executable copied alone has no extension: a clear error, no window.
    lone = os.path.join(s.root, "lone", "varnel")
    os.makedirs(os.path.dirname(lone))
    shutil.copy2(os.path.join(prefix, "bin", "varnel"), lone)
    alone = subprocess.run([lone], env=s.env, capture_output=True, text=True, timeout=30)
    check_equal(alone.returncode != 0, True, f"the lone copy's exit code ({alone.returncode})")
    check_equal("the web-process extension is missing: looked for " + os.path.join(s.root, "lone") in alone.stderr,
                True, f"the lone copy's message ({alone.stderr.strip()})")

    # Hold the start page's probe, so the start page stays while it is looked at.
    release = s.hold_probe(20)

    app = s.launch_app(program=os.path.join(prefix, "bin", "varnel"))
    wid = check_window(s, app, app_id, "installed-program-start-page")
    release.set()
    loaded = s.service.wait_for(lambda svc: svc.reports("load"), 20, "the /app page to load")[0]
    check_equal(loaded["historyLength"], 1, "the service page replaced the start page")
    wait_until(lambda: app.evaluate("location.href") == s.service.origin + "/app", 10, "the service page")
    print("screenshot:", s.screenshot("installed-program-service", window=wid))


run_scenario(main)
