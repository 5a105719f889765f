#!/usr/bin/env python3
"""The tests' "system browser": registered as the default handler for http, https,
mailto and tel addresses in the test user's XDG folders, so whatever the program
hands to the system's default handler arrives here.

It appends each address it is asked to open, byte for byte, as one line to the
file named by VARNEL_E2E_BROWSER_LOG (the program passes its environment on to
the handlers it starts). If VARNEL_E2E_BROWSER_HOOK names a Python file, that
file's `handle(url)` is called next: scenarios use it to act as a real browser
would, for instance to follow a sign-in page back to the program's loopback
listener.
"""

import fcntl
import importlib.util
import os
import sys


def main():
    urls = sys.argv[1:]
    log = os.environ.get("VARNEL_E2E_BROWSER_LOG")
    if log:
        with open(log, "ab") as out:
            fcntl.flock(out, fcntl.LOCK_EX)
            for url in urls:
                out.write(os.fsencode(url) + b"\n")
    hook = os.environ.get("VARNEL_E2E_BROWSER_HOOK")
    if hook:
        spec = importlib.util.spec_from_file_location("browser_hook", hook)
        module = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(module)
        for url in urls:
            module.handle(url)


if __name__ == "__main__":
    main()
