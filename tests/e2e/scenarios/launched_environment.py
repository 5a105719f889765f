"""The shell's switch for its own web engine stays with the engine.

Under the hardware-acceleration policy "never" the shell turns the engine's
DMA-BUF renderer off (WEBKIT_DISABLE_DMABUF_RENDERER=1) so the engine does not
probe the GPU driver at start-up. The engine's processes run with it; a program
the shell launches (here the system browser, for a refused navigation) starts
with the user's environment: without the switch, or with the user's own value
when the user set one."""

import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from harness import check_equal, process_tree, run_scenario, wait_until  # noqa: E402

SWITCH = "WEBKIT_DISABLE_DMABUF_RENDERER"

# The browser hook: records the switch as the launched browser sees it.
HOOK = """import json, os
def handle(url):
    with open({record!r}, "a") as out:
        out.write(json.dumps({{"url": url, "switch": os.environ.get({switch!r})}}) + "\\n")
"""


def environment_of(pid):
    with open(f"/proc/{pid}/environ", "rb") as f:
        pairs = [entry.split(b"=", 1) for entry in f.read().split(b"\0") if b"=" in entry]
    return {k.decode(errors="replace"): v.decode(errors="replace") for k, v in pairs}


def engine_processes(pid):
    names = {}
    for p in process_tree(pid):
        try:
            with open(f"/proc/{p}/comm") as f:
                names[p] = f.read().strip()
        except OSError:
            pass
    return [p for p, name in names.items() if name.startswith("WebKit")]


def main(s):
    rows = [
        # name, the user's environment, the engine's value, the browser's value
        ("the shell's own switch", {}, "1", None),
        ("the user's own setting", {SWITCH: "0"}, "0", "0"),
    ]
    for n, (name, user_env, engine_value, browser_value) in enumerate(rows):
        print(f"--- {name}")
        record = os.path.join(s.root, f"browser-env-{n}.jsonl")
        hook = os.path.join(s.root, f"browser-hook-{n}.py")
        with open(hook, "w") as f:
            f.write(HOOK.format(record=record, switch=SWITCH))
        loads = len(s.service.reports("load"))
        app = s.launch_app(dict(user_env, VARNEL_E2E_BROWSER_HOOK=hook))
        s.service.wait_for(lambda svc: len(svc.reports("load")) > loads, 20, f"{name}: the /app page to load")

        engine = engine_processes(app.pid)
        check_equal(len(engine) >= 2, True, f"{name}: the engine's web and network processes are running")
        for pid in engine:
            check_equal(environment_of(pid).get(SWITCH), engine_value, f"{name}: the switch in engine process {pid}")

        app.evaluate("location.href = '/unlisted-target'; 1")
        wait_until(lambda: os.path.exists(record), 10, f"{name}: the browser to be launched")
        with open(record) as f:
            seen = [json.loads(line) for line in f]
        check_equal(seen, [{"url": s.service.origin + "/unlisted-target", "switch": browser_value}],
                    f"{name}: what the browser was given")
        app.stop()


run_scenario(main)
