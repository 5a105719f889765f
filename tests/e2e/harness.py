"""The end-to-end runner every scenario uses.

A `Session` gives one scenario a desktop of its own and tears it down after:
- an X server (Xvfb, on a free display) with a window manager (openbox), so windows
  really get focus, iconify and maximise;
- a private session bus (dbus-daemon) and a notification daemon on it (dunst;
  `notifications()` reads its history);
- a fresh temporary home: HOME, XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME and
  the Downloads folder (XDG_DOWNLOAD_DIR through user-dirs.dirs) all inside it, so
  a test never touches the real user's files;
- the fake "system browser" registered there as the default handler for http,
  https, mailto and tel (`browser_log()` lists what it was asked to open);
- the fake service on the test build's fixed port (`service`), up or down.

Scenarios can add routes to `service.routes`, start it down and bring it `up()`
later, and pass extra environment to `launch_app` (VARNEL_E2E_BROWSER_HOOK names a
Python file whose handle(url) the fake browser calls for each address it gets:
the hook for acting as a real browser would; VARNEL_E2E_LOGIN_CODE makes it
answer the desktop sign-in page with that code itself, and `login_replies()`
returns what the program's loopback listener answered). For the start page and
downloads, `hold_probe` keeps the start page on screen by holding the service's
answer to its probe, `open_folders_with_browser` makes the fake browser the
handler for folders too, and `watch_file_manager` records the file manager calls
on the session bus (`FileManagerCalls`).

It observes the program only from outside: the service's request log, the browser
log, notifications, files, screenshots, window lists, exit codes, and the page
itself through the web engine's remote inspector (see inspector.py).

Scenarios call `run_scenario(main, ...)`; the settings come from the environment
that tests/e2e/CMakeLists.txt gives each test (VARNEL_E2E_APP, _CERT, _KEY, _PORT,
_ARTIFACTS). A scenario passes when main returns, and fails with the message of
the first failed check (after a screenshot named failure-<scenario>.png).
"""

import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import traceback
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from fake_service import FAVICON, FakeService, Route  # noqa: E402
from inspector import Inspector  # noqa: E402


class Settings:
    def __init__(self, app=None, cert=None, key=None, port=None, artifacts=None):
        env = os.environ
        self.app = app or env.get("VARNEL_E2E_APP")
        self.cert = cert or env.get("VARNEL_E2E_CERT")
        self.key = key or env.get("VARNEL_E2E_KEY")
        self.port = int(port or env.get("VARNEL_E2E_PORT") or 27443)
        self.artifacts = artifacts or env.get("VARNEL_E2E_ARTIFACTS") or os.path.join(os.getcwd(), "e2e-artifacts")
        missing = [n for n, v in (("VARNEL_E2E_APP", self.app), ("VARNEL_E2E_CERT", self.cert),
                                  ("VARNEL_E2E_KEY", self.key)) if not v]
        if missing:
            raise SystemExit("harness: set " + ", ".join(missing) + " (ctest in the e2e build does)")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_until(predicate, timeout, what, interval=0.1):
    """Polls predicate until it returns something truthy; returns it, or fails."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise AssertionError(f"timed out after {timeout} s waiting for {what}")
        time.sleep(interval)


def japanese_locale(cache):
    """A folder for LOCPATH holding a compiled ja_JP.UTF-8 locale, made once from the
    system's locale sources (the machine need not have it generated)."""
    folder = os.path.join(cache, ".locale")
    target = os.path.join(folder, "ja_JP.UTF-8")
    if not os.path.exists(os.path.join(target, "LC_CTYPE")):
        os.makedirs(folder, exist_ok=True)
        subprocess.run(["localedef", "-i", "ja_JP", "-f", "UTF-8", target], check=True, capture_output=True)
    return folder


def process_tree(pid):
    """pid and all its descendants that exist now (from /proc)."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        ppid = int(stat.rsplit(")", 1)[1].split()[1])
        children.setdefault(ppid, []).append(int(entry))
    tree, todo = [], [pid]
    while todo:
        p = todo.pop()
        tree.append(p)
        todo.extend(children.get(p, []))
    return tree


def _alive(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def stop_tree(popen, grace=3.0):
    """Ends a process we started and every process below it: SIGTERM, then SIGKILL."""
    if popen is None:
        return
    tree = process_tree(popen.pid)
    for sig in (signal.SIGTERM, signal.SIGKILL):
        for pid in tree:
            try:
                os.kill(pid, sig)
            except ProcessLookupError:
                pass
        deadline = time.monotonic() + grace
        while time.monotonic() < deadline:
            popen.poll()
            if not any(_alive(p) for p in tree):
                break
            time.sleep(0.05)
        else:
            continue
        break
    try:
        popen.wait(timeout=grace)
    except subprocess.TimeoutExpired:
        pass


class App:
    """The program under test, started by a Session."""

    def __init__(self, popen, log_path, inspector_port):
        self.popen = popen
        self.log_path = log_path
        self.inspector_port = inspector_port
        self._inspector = None

    @property
    def pid(self):
        return self.popen.pid

    def exit_code(self):
        return self.popen.poll()

    def wait_exit(self, timeout):
        try:
            return self.popen.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"the program did not end within {timeout} s") from None

    def output(self):
        with open(self.log_path, errors="replace") as f:
            return f.read()

    def inspector(self):
        """The page inspector of the program's web view (connected on first use)."""
        if self._inspector is None:
            self._inspector = Inspector(self.inspector_port)
        return self._inspector

    def evaluate(self, expression, timeout=10.0):
        return self.inspector().evaluate(expression, timeout)

    def wait_page(self, expression, timeout, what):
        """Waits until expression evaluates truthy in the page; returns its value."""
        def check():
            try:
                return self.evaluate(expression, timeout=2.0)
            except Exception:  # the page may be between documents
                return None
        return wait_until(check, timeout, what, interval=0.2)

    def stop(self):
        if self._inspector is not None:
            self._inspector.close()
            self._inspector = None
        stop_tree(self.popen)


class Session:
    def __init__(self, name, service_up=True, page="test", language="en", settings=None,
                 notifications=True):
        self.name = name
        self.settings = settings or Settings()
        self.language = language
        self.want_service_up = service_up
        self.page = page
        self.want_notifications = notifications
        self.processes = []
        self.apps = []
        self.service = None

    # --- set-up ----------------------------------------------------------------

    def __enter__(self):
        try:
            self._start()
        except BaseException:
            self.__exit__(*sys.exc_info())
            raise
        return self

    def _spawn(self, argv, env=None, **kwargs):
        p = subprocess.Popen(argv, env=env or self.env, stdin=subprocess.DEVNULL, start_new_session=True, **kwargs)
        self.processes.append(p)
        return p

    def _start(self):
        os.makedirs(self.settings.artifacts, exist_ok=True)
        self.root = tempfile.mkdtemp(prefix=f"varnel-e2e-{self.name}-")
        self.home = os.path.join(self.root, "home")
        self.data_home = os.path.join(self.home, ".local", "share")
        self.config_home = os.path.join(self.home, ".config")
        self.cache_home = os.path.join(self.home, ".cache")
        self.downloads = os.path.join(self.home, "Downloads")
        self.browser_log_path = os.path.join(self.root, "browser.log")
        self.login_replies_path = os.path.join(self.root, "login-replies.jsonl")
        for d in (self.data_home, self.config_home, self.cache_home, self.downloads,
                  os.path.join(self.data_home, "applications")):
            os.makedirs(d, exist_ok=True)
        with open(os.path.join(self.config_home, "user-dirs.dirs"), "w") as f:
            f.write('XDG_DOWNLOAD_DIR="$HOME/Downloads"\n')
        self._register_browser()

        runtime = os.path.join(self.root, "runtime")
        os.makedirs(runtime, mode=0o700)
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.home,
            "USER": os.environ.get("USER", "tester"),
            "XDG_DATA_HOME": self.data_home,
            "XDG_CONFIG_HOME": self.config_home,
            "XDG_CACHE_HOME": self.cache_home,
            "XDG_RUNTIME_DIR": runtime,
            "XDG_DATA_DIRS": "/usr/local/share:/usr/share",
            "LANG": "C.UTF-8",
            "NO_AT_BRIDGE": "1",
            "VARNEL_E2E_BROWSER_LOG": self.browser_log_path,
            "VARNEL_E2E_LOGIN_REPLIES": self.login_replies_path,
        }

        if self.language == "ja":
            self.env["LOCPATH"] = japanese_locale(self.settings.artifacts)
            self.env["LANG"] = "ja_JP.UTF-8"

        # X server on a display it picks itself.
        read_fd, write_fd = os.pipe()
        self._spawn(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1600x1000x24",
                     "-nolisten", "tcp", "-noreset"], pass_fds=(write_fd,),
                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as r:
            display = r.readline().strip()
        if not display:
            raise RuntimeError("Xvfb did not start")
        self.env["DISPLAY"] = ":" + display

        # A private session bus.
        bus = self._spawn(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        address = bus.stdout.readline().strip()
        if not address:
            raise RuntimeError("dbus-daemon did not start")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address

        self._spawn(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_until(lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in self.run_tool(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"]),
                   10, "the window manager")
        if self.want_notifications:
            self._spawn(["dunst"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            wait_until(lambda: subprocess.run(["dunstctl", "is-paused"], env=self.env, capture_output=True).returncode == 0,
                       10, "the notification daemon")

        self.service = FakeService(self.settings.port, self.settings.cert, self.settings.key, page=self.page)
        if self.want_service_up:
            self.service.up()

    def _register_browser(self):
        desktop = os.path.join(self.data_home, "applications", "varnel-test-browser.desktop")
        with open(desktop, "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Test browser\n"
                    f"Exec=\"{sys.executable}\" \"{os.path.join(HERE, 'fake_browser.py')}\" %u\n"
                    "MimeType=x-scheme-handler/http;x-scheme-handler/https;"
                    "x-scheme-handler/mailto;x-scheme-handler/tel;\nNoDisplay=true\n")
        with open(os.path.join(self.config_home, "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\n")
            for scheme in ("http", "https", "mailto", "tel"):
                f.write(f"x-scheme-handler/{scheme}=varnel-test-browser.desktop\n")

    def open_folders_with_browser(self):
        """Makes the fake browser the default handler for folders too, so a folder
        the program opens (in place of a file manager) lands in `browser_log()`."""
        with open(os.path.join(self.data_home, "applications", "varnel-test-folders.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Test folders\n"
                    f"Exec=\"{sys.executable}\" \"{os.path.join(HERE, 'fake_browser.py')}\" %u\n"
                    "MimeType=inode/directory;\nNoDisplay=true\n")
        with open(os.path.join(self.config_home, "mimeapps.list"), "a") as f:
            f.write("inode/directory=varnel-test-folders.desktop\n")

    def watch_file_manager(self):
        """Starts recording the method calls made to the file manager's interface
        (org.freedesktop.FileManager1) on the session bus; nothing answers them
        here. Returns the FileManagerCalls that reads the record."""
        calls = FileManagerCalls(os.path.join(self.root, "file-manager-calls.log"))
        with open(calls.log_path, "w") as out:
            self._spawn(["dbus-monitor", "--session", "type='method_call',interface='org.freedesktop.FileManager1'"],
                        stdout=out, stderr=subprocess.DEVNULL)
        wait_until(lambda: os.path.getsize(calls.log_path) > 0, 10, "the bus monitor")
        return calls

    def hold_probe(self, timeout):
        """Holds the answer to the start page's probe of the service (/favicon.ico)
        until the returned event is set or `timeout` seconds have passed, so the
        start page stays on screen while it is looked at."""
        release = threading.Event()

        def favicon(_request):
            release.wait(timeout)
            return Route(200, "image/x-icon", FAVICON)
        self.service.routes["/favicon.ico"] = favicon
        return release

    def run_tool(self, argv):
        """Runs an X or desktop tool (xdotool, xprop, gio...) in this session; returns its output."""
        return subprocess.run(argv, env=self.env, capture_output=True, text=True).stdout

    # --- the program -----------------------------------------------------------

    def launch_app(self, extra_env=None, program=None, args=(), cwd=None):
        """Starts the program (or another program, e.g. the bare window) in this session,
        in the working folder `cwd` (default: the runner's)."""
        port = free_port()
        env = dict(self.env)
        env["WEBKIT_INSPECTOR_HTTP_SERVER"] = f"127.0.0.1:{port}"
        env.update(extra_env or {})
        log_path = os.path.join(self.root, f"app-{len(self.apps)}.log")
        with open(log_path, "w") as log:
            popen = subprocess.Popen([program or self.settings.app, *args], env=env, stdin=subprocess.DEVNULL,
                                     stdout=log, stderr=subprocess.STDOUT, start_new_session=True, cwd=cwd)
        app = App(popen, log_path, port)
        self.apps.append(app)
        return app

    # --- observation -----------------------------------------------------------

    def top_level_windows(self):
        """The managed top-level windows, as (id, title), from the window manager's
        client list."""
        out = self.run_tool(["xprop", "-root", "-notype", "_NET_CLIENT_LIST"])
        if "#" not in out:
            return []
        ids = [w.strip() for w in out.split("#", 1)[1].split(",") if w.strip()]
        windows = []
        for wid in ids:
            name = self.run_tool(["xprop", "-id", wid, "-notype", "_NET_WM_NAME"])
            title = name.split("=", 1)[1].strip().strip('"') if "=" in name else ""
            windows.append((wid, title))
        return windows

    def wait_window(self, title, timeout=20):
        return wait_until(lambda: next((w for w, t in self.top_level_windows() if t == title), None),
                          timeout, f"a window titled {title!r}")

    def open_other_window(self, title="other window"):
        """Opens a small window of another X client (xmessage), activates it, and
        returns its id (0x...): for taking the focus away from the program."""
        self._spawn(["xmessage", "-title", title, title], stdout=subprocess.DEVNULL,
                    stderr=subprocess.DEVNULL)
        found = wait_until(lambda: self.run_tool(["xdotool", "search", "--name", f"^{title}$"]).split(),
                           10, f"a window named {title!r}")
        wid = hex(int(found[0]))
        self.run_tool(["xdotool", "windowactivate", "--sync", wid])
        return wid

    def window_geometry(self, wid):
        """(x, y, width, height) of a window's client area on the screen."""
        out = self.run_tool(["xwininfo", "-id", wid])
        values = {}
        for line in out.splitlines():
            key, _, value = line.strip().partition(":")
            values[key] = value.strip()
        return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]),
                int(values["Width"]), int(values["Height"]))

    def click(self, wid, x, y):
        """A real pointer click (primary button) at window-relative x, y."""
        self.run_tool(["xdotool", "mousemove", "--window", wid, str(x), str(y), "click", "1"])

    def close_window(self, wid):
        """Asks the window manager to close the window, as the title bar's close button does.
        On a loaded machine the key can reach the window before the window manager has
        given it the focus; the request is made again while the window still stands."""
        for _ in range(3):
            self.run_tool(["xdotool", "windowactivate", "--sync", wid])
            self.run_tool(["xdotool", "key", "--clearmodifiers", "alt+F4"])
            deadline = time.monotonic() + 5
            while time.monotonic() < deadline:
                if not self.window_exists(wid):
                    return
                time.sleep(0.1)

    def window_exists(self, wid):
        return subprocess.run(["xwininfo", "-id", wid], env=self.env, capture_output=True).returncode == 0

    def screenshot(self, name, window="root"):
        """Saves the whole screen (or one window's content) as <artifacts>/<name>.png
        and returns the path."""
        path = os.path.join(self.settings.artifacts, name + ".png")
        subprocess.run(["import", "-window", window, path], env=self.env, check=True,
                       capture_output=True)
        return path

    def browser_log(self):
        try:
            with open(self.browser_log_path, "rb") as f:
                return [line.decode(errors="replace") for line in f.read().splitlines()]
        except FileNotFoundError:
            return []

    def login_replies(self):
        """What the fake browser's sign-in callbacks got back (see fake_browser.py,
        VARNEL_E2E_LOGIN_CODE), oldest first: dicts with address, port and either
        reply (the raw bytes) or error."""
        import base64
        import json
        try:
            with open(self.login_replies_path) as f:
                lines = f.read().split("\n")[:-1]  # a line still being written is left out
            records = [json.loads(line) for line in lines if line.strip()]
        except FileNotFoundError:
            return []
        for record in records:
            if "reply" in record:
                record["reply"] = base64.b64decode(record["reply"])
        return records

    def active_window(self):
        """The window manager's active window id (as xprop writes it, 0x...), or None."""
        out = self.run_tool(["xprop", "-root", "-notype", "_NET_ACTIVE_WINDOW"])
        if "#" not in out:
            return None
        wid = out.split("#", 1)[1].strip().split(",")[0].strip()
        return None if int(wid, 16) == 0 else wid

    def notifications(self):
        """The notification daemon's history (closed notifications), as dunstctl prints it (JSON)."""
        import json
        out = self.run_tool(["dunstctl", "history"])
        return json.loads(out) if out.strip() else {}

    # --- tear-down -------------------------------------------------------------

    def __exit__(self, *exc):
        for app in self.apps:
            app.stop()
        if self.service is not None:
            self.service.close()
        for p in reversed(self.processes):
            stop_tree(p)
        if getattr(self, "root", None) and not os.environ.get("VARNEL_E2E_KEEP"):
            shutil.rmtree(self.root, ignore_errors=True)
        return False


class FileManagerCalls:
    """The calls to the file manager's interface that a bus monitor recorded
    (see Session.watch_file_manager)."""

    def __init__(self, log_path):
        self.log_path = log_path

    def addresses(self):
        """The file addresses of the ShowItems calls, as sent, oldest first."""
        with open(self.log_path, errors="replace") as f:
            text = f.read()
        addresses = []
        for call in text.split("method call ")[1:]:
            if "member=ShowItems" in call:
                addresses += re.findall(r'string "(file://[^"]*)"', call)
        return addresses

    def shown(self):
        """The files the ShowItems calls asked to show, as paths, oldest first."""
        return [urllib.parse.unquote(a[len("file://"):]) for a in self.addresses()]


def run_scenario(main, name=None, **session_options):
    """Runs main(session) in a fresh Session; exits 0 on success, 1 with the failed
    check's message otherwise."""
    name = name or os.path.splitext(os.path.basename(sys.modules["__main__"].__file__))[0]
    started = time.monotonic()
    try:
        with Session(name, **session_options) as session:
            try:
                main(session)
            except BaseException:
                try:
                    print("screenshot:", session.screenshot(f"failure-{name}"))
                    for i, app in enumerate(session.apps):
                        print(f"--- program output ({i}) ---\n{app.output()}")
                except Exception:
                    pass
                raise
    except AssertionError as failure:
        traceback.print_exc()
        print(f"FAIL {name}: {failure}")
        sys.exit(1)
    print(f"PASS {name} ({time.monotonic() - started:.1f} s)")


# --- the start page, read through the inspector -----------------------------------

# The program's local origin, where the start page lives.
LOCAL_ORIGIN = "varnel://app.localhost"

START_PAGE_STATE = """(() => {
  const msg = document.getElementById('msg'), retry = document.getElementById('retry');
  return {
    href: location.href, title: document.title, lang: document.documentElement.lang,
    msg: msg ? msg.textContent : null,
    retryHidden: retry ? retry.hidden : null, retryDisabled: retry ? retry.disabled : null,
    retryText: retry ? retry.textContent : null,
    hasHome: 'VARNEL_HOME' in window, home: window.VARNEL_HOME === undefined ? null : String(window.VARNEL_HOME),
    hasDesktop: 'VARNEL_DESKTOP' in window,
  };
})()"""

# The start page's texts by language.
START_TEXTS = {
    "en": {"wait": "Connecting to Varnel…",
           "off": "Varnel can't be opened because you're offline. It will open automatically once you're connected.",
           "btn": "Try again", "busy": "Connecting…"},
    "ja": {"wait": "Varnel に接続しています…",
           "off": "インターネットにつながっていないため、Varnel を開けません。つながると自動で開きます。",
           "btn": "もう一度つなぐ", "busy": "接続しています…"},
}


def start_page_state(app, timeout=10.0):
    return app.evaluate(START_PAGE_STATE, timeout)


def check_equal(actual, expected, what):
    if actual != expected:
        raise AssertionError(f"{what}: expected {expected!r}, got {actual!r}")


def element_centre(app, element_id):
    """Window-relative centre of a page element (the web view fills the window)."""
    rect = app.evaluate(f"(() => {{ const r = document.getElementById({element_id!r}).getBoundingClientRect();"
                        " return [r.left + r.width / 2, r.top + r.height / 2]; })()")
    return int(rect[0]), int(rect[1])


def settled_geometry(s, wid):
    """The window's geometry once two readings 0.3 s apart agree (the window
    manager animates a restore)."""
    last = [None]

    def same_twice():
        now = s.window_geometry(wid)
        agreed = now == last[0]
        last[0] = now
        return now if agreed else None
    return wait_until(same_twice, 10, "the window to keep still", interval=0.3)
