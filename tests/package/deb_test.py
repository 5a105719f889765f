"""The Debian package, end to end on this machine (as root):

    python3 tests/package/deb_test.py BUILD_DIR

makes the package from the configured and built BUILD_DIR (cpack -G DEB),
checks its dependencies were computed from the binaries, installs it with apt,
checks the installed files and starts the installed program under Xvfb (the
start page shows; the window has its icon and matches its desktop entry), then
purges the package and checks that none of its files is left. The package is
removed whatever fails on the way. A machine where the package is already
installed is left alone: the test refuses to run there."""

import glob
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from installed import ROOT, build_setting, check_data_files, check_window, data_files, run  # noqa: E402
from harness import Session, Settings, check_equal, free_port  # noqa: E402

APT = ["apt-get", "-y", "-q", "-o", "DPkg::Lock::Timeout=300"]
ENV = dict(os.environ, DEBIAN_FRONTEND="noninteractive")


def installed_version(package):
    done = subprocess.run(["dpkg-query", "-W", "-f=${Status}", package], capture_output=True, text=True)
    return done.returncode == 0 and "install ok installed" in done.stdout


def apt(args, what):
    done = subprocess.run(APT + args, capture_output=True, text=True, env=ENV)
    if done.returncode != 0:
        raise AssertionError(f"{what} failed ({done.returncode}):\n{done.stdout}{done.stderr}")


def make_package(build, work):
    run(["cpack", "-G", "DEB", "-B", work, "--config", os.path.join(build, "CPackConfig.cmake")], "cpack")
    debs = glob.glob(os.path.join(work, "*.deb"))
    check_equal(len(debs), 1, f"packages made ({debs})")
    return debs[0]


def field(deb, name):
    return run(["dpkg-deb", "--field", deb, name], f"dpkg-deb --field {name}").strip()


def test_certificate(work):
    """A throw-away certificate for the harness's fake service, which this test
    leaves down (the package's program points at the real service)."""
    cert, key = os.path.join(work, "cert.pem"), os.path.join(work, "key.pem")
    run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
         "-keyout", key, "-out", cert, "-days", "1", "-subj", "/CN=127.0.0.1"], "openssl req")
    return cert, key


def main(build):
    app_id = build_setting(build, "VARNEL_APP_ID")
    version = build_setting(build, "CMAKE_PROJECT_VERSION")
    architecture = run(["dpkg", "--print-architecture"], "dpkg --print-architecture").strip()
    package = "varnel-desktop"
    if installed_version(package):
        raise AssertionError(f"{package} is already installed here; this test installs and purges it, "
                             "so it leaves an installed copy alone")

    work = tempfile.mkdtemp(prefix="varnel-deb-")
    installed = False
    try:
        deb = make_package(build, work)
        check_equal(os.path.basename(deb), f"{package}_{version}_{architecture}.deb", "the package's file name")
        check_equal((field(deb, "Package"), field(deb, "Version"), field(deb, "Maintainer")),
                    (package, version, "Tobrix"), "the package's name, version and maintainer")
        depends = [d.strip().split(" ")[0] for d in field(deb, "Depends").split(",")]
        for library in ("libwebkit2gtk-4.1-0", "libgtk-3-0", "libc6"):
            check_equal(library in depends, True, f"{library} among the computed dependencies {depends}")

        installed = True
        apt(["install", "--no-install-recommends", deb], "apt-get install")
        check_equal(installed_version(package), True, "the package is installed")
        libdir = build_setting(build, "CMAKE_INSTALL_LIBDIR")
        files = [f for f in run(["dpkg", "-L", package], "dpkg -L").split("\n") if os.path.isfile(f)]
        check_equal(sorted(files), sorted(["/usr/bin/varnel", f"/usr/{libdir}/varnel/web-extension/varnel-web-extension.so"]
                                          + ["/usr/share/" + f for f in data_files(app_id)]),
                    "the package's files")
        check_data_files("/usr/share", app_id, version, "/usr/bin/varnel")

        cert, key = test_certificate(work)
        settings = Settings(app="/usr/bin/varnel", cert=cert, key=key, port=free_port(),
                            artifacts=os.path.join(build, "package-artifacts"))
        with Session("deb_package", service_up=False, settings=settings) as session:
            app = session.launch_app()
            try:
                check_window(session, app, app_id, "deb-package-start-page")
            except BaseException:
                print(f"--- program output ---\n{app.output()}")
                raise

        apt(["remove", "--purge", package], "apt-get remove --purge")
        installed = False
        check_equal(installed_version(package), False, "the package is removed")
        check_equal([f for f in files if os.path.lexists(f)], [], "the package's files left behind")
        check_equal(os.path.lexists(f"/usr/{libdir}/varnel"), False, "the package's private folder left behind")
    finally:
        if installed:
            subprocess.run(APT + ["remove", "--purge", package], capture_output=True, env=ENV)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        raise SystemExit("usage: deb_test.py BUILD_DIR")
    if os.geteuid() != 0:
        raise SystemExit("deb_test.py: installs a package system-wide; run it as root")
    try:
        main(os.path.abspath(sys.argv[1]))
    except AssertionError as failure:
        print(f"FAIL deb package: {failure}")
        sys.exit(1)
    print("PASS deb package")
