"""scripts/setup (and scripts/run over it) on a machine that lacks packages, as a newcomer's
first run meets it.

apt-get, dpkg-query, npm, cmake and the service tools are stand-ins first on PATH: they record
what they were asked, and dpkg-query reports a package installed only once the stand-in apt-get
has installed it. The script runs from a copy of the repository's scripts and package lists."""

import os
import shutil
import stat
import subprocess
import tempfile
import unittest

REPOSITORY = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))

STAND_INS = {
    # Installs by writing the names to the state file; fails when asked to. Another
    # installation holds the package manager as the file STAND_IN_APT_LOCKED says: for the next N
    # calls, "always", or "install" (for the installs alone, not for updating the package lists).
    # A call it holds is turned away as apt-get does once its wait is over.
    "apt-get": r"""#!/bin/sh
echo "apt-get $*" >>"$STAND_IN_LOG"
held=$(cat "$STAND_IN_APT_LOCKED" 2>/dev/null || echo 0)
case "$held:$*" in
  0:*|install:*update*) ;;
  *:*update*)
    echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)" >&2
    echo "E: Unable to lock directory /var/lib/apt/lists/" >&2 ;;
  *)
    echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (apt-get)" >&2
    echo "E: Unable to acquire the dpkg frontend lock (/var/lib/dpkg/lock-frontend)" >&2 ;;
esac
case "$held" in
  0) ;;
  always|install) case "$*" in *update*) [ "$held" = install ] || exit 100 ;; *) exit 100 ;; esac ;;
  *) echo $((held - 1)) >"$STAND_IN_APT_LOCKED"; exit 100 ;;
esac
case "$*" in *install*) ;; *) exit 0 ;; esac
[ -z "$STAND_IN_APT_FAILS" ] || { echo "E: Unable to locate package" >&2; exit 100; }
for word in "$@"; do
  case "$word" in -*|install) ;; *) echo "$word" >>"$STAND_IN_INSTALLED" ;; esac
done
""",
    # Prints "<name> ii" for what was installed, nothing (and status 1) for the rest.
    "dpkg-query": r"""#!/bin/sh
echo "dpkg-query $*" >>"$STAND_IN_LOG"
status=0
for word in "$@"; do
  case "$word" in -*) continue ;; esac
  if grep -qx "$word" "$STAND_IN_INSTALLED" 2>/dev/null; then echo "$word ii"; else status=1; fi
done
exit $status
""",
    "npm": 'echo "npm $*" >>"$STAND_IN_LOG"\nmkdir -p node_modules\n',
    "cmake": 'echo "cmake $*" >>"$STAND_IN_LOG"\n'
             'case "$*" in *" -B "*) mkdir -p "$QUORVEX_BUILD_DIR" && : >"$QUORVEX_BUILD_DIR/build.ninja" ;; esac\n',
    "systemctl": 'echo "systemctl $*" >>"$STAND_IN_LOG"\n',
    "update-rc.d": 'echo "update-rc.d $*" >>"$STAND_IN_LOG"\n',
    # Runs the command it is given, as root would.
    "sudo": 'echo "sudo $1" >>"$STAND_IN_LOG"\nexec "$@"\n',
}


def package_list(name):
    with open(os.path.join(REPOSITORY, "scripts", name)) as packages:
        return [line.strip() for line in packages
                if line.strip() and not line.lstrip().startswith("#")]


class FirstSetupRun(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="quorvex-setup-test.")
        self.root = os.path.join(self.scratch, "repository")
        os.makedirs(os.path.join(self.root, "scripts"))
        os.makedirs(os.path.join(self.root, "third_party"))
        for name in ("setup", "run", "packages-app.txt", "packages-test.txt"):
            shutil.copy2(os.path.join(REPOSITORY, "scripts", name),
                         os.path.join(self.root, "scripts", name))
        shutil.copy2(os.path.join(REPOSITORY, "third_party", "package-lock.json"),
                     os.path.join(self.root, "third_party", "package-lock.json"))
        self.bin = os.path.join(self.scratch, "bin")
        os.makedirs(self.bin)
        for name, body in STAND_INS.items():
            path = os.path.join(self.bin, name)
            with open(path, "w") as script:
                script.write(body if body.startswith("#!") else "#!/bin/sh\n" + body)
            os.chmod(path, stat.S_IRWXU)
        self.log = os.path.join(self.scratch, "log")
        self.installed = os.path.join(self.scratch, "installed")
        open(self.installed, "w").close()
        self.locked = os.path.join(self.scratch, "locked")

    def hold_the_package_manager(self, calls):
        with open(self.locked, "w") as locked:
            locked.write(str(calls))

    def tearDown(self):
        shutil.rmtree(self.scratch)

    def run_setup(self, apt_fails=False, jobs=None, lock_wait=None, script=("setup", "test"),
                  display=None):
        environment = dict(os.environ)
        environment.update({
            "PATH": self.bin + os.pathsep + environment.get("PATH", ""),
            "STAND_IN_LOG": self.log,
            "STAND_IN_INSTALLED": self.installed,
            "STAND_IN_APT_FAILS": "1" if apt_fails else "",
            "QUORVEX_BUILD_DIR": os.path.join(self.scratch, "build"),
            "QUORVEX_POLICY_RC_D": os.path.join(self.scratch, "policy-rc.d"),
            "STAND_IN_APT_LOCKED": self.locked,
        })
        environment.pop("QUORVEX_APT_LOCK_WAIT", None)
        if lock_wait is not None:
            environment["QUORVEX_APT_LOCK_WAIT"] = lock_wait
        environment.pop("QUORVEX_CMAKE_ARGS", None)
        environment.pop("QUORVEX_BUILD_JOBS", None)
        if jobs is not None:
            environment["QUORVEX_BUILD_JOBS"] = jobs
        if display is not None:
            for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
                environment.pop(name, None)
            environment.update(display)
        result = subprocess.run(["bash", os.path.join(self.root, "scripts", script[0])]
                                + list(script[1:]),
                                env=environment, capture_output=True, text=True, timeout=120)
        calls = []
        if os.path.exists(self.log):
            with open(self.log) as log:
                calls = log.read().splitlines()
        return result, calls

    def test_first_run_installs_the_missing_packages_then_configures_and_builds(self):
        wanted = package_list("packages-app.txt") + package_list("packages-test.txt")
        result, calls = self.run_setup()
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        installs = [call for call in calls if call.startswith("apt-get") and " install " in call]
        self.assertEqual(len(installs), 1, calls)
        for package in wanted:
            self.assertIn(" " + package, installs[0])
        # The server packages' own daemons are kept off; the policy file is gone again.
        for server in ("ngircd", "prosody"):
            self.assertIn("systemctl disable %s.service" % server, calls)
        self.assertFalse(os.path.exists(os.path.join(self.scratch, "policy-rc.d")))
        self.assertIn("npm install --no-audit --no-fund", calls)
        configure = [call for call in calls if call.startswith("cmake -S")]
        build = [call for call in calls if call.startswith("cmake --build")]
        self.assertEqual(len(configure), 1, calls)
        self.assertIn("-DQUORVEX_BUILD_TESTS=ON", configure[0])
        self.assertEqual(len(build), 1, calls)
        cores = subprocess.run(["nproc"], capture_output=True, text=True).stdout.strip()
        self.assertIn("--parallel %s " % cores, build[0] + " ")

        # A second run finds everything installed and only builds, with the jobs it is told.
        os.remove(self.log)
        result, calls = self.run_setup(jobs="2")
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertFalse([call for call in calls if call.startswith("apt-get")], calls)
        build = [call for call in calls if call.startswith("cmake --build")]
        self.assertEqual(len(build), 1, calls)
        self.assertIn("--parallel 2 ", build[0] + " ")

    def test_a_job_count_that_is_no_number_stops_before_anything_is_done(self):
        for jobs in ("0", "all", "-1", "2 3"):
            with self.subTest(jobs=jobs):
                result, calls = self.run_setup(jobs=jobs)
                self.assertEqual(result.returncode, 2)
                self.assertIn("QUORVEX_BUILD_JOBS", result.stderr)
                self.assertEqual(calls, [])

    def test_a_failing_install_stops_with_a_message_naming_the_packages(self):
        result, calls = self.run_setup(apt_fails=True)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("installing these Debian packages failed", result.stderr)
        for package in ("ngircd", "prosody", "qt6-base-dev"):
            self.assertIn(package, result.stderr)
        self.assertFalse([call for call in calls if call.startswith("cmake")], calls)
        self.assertFalse(os.path.exists(os.path.join(self.scratch, "policy-rc.d")))

    def test_an_installation_running_meanwhile_is_waited_for(self):
        # The other one holds the package lists' lock, which apt-get update does not wait for.
        self.hold_the_package_manager(1)
        result, calls = self.run_setup(lock_wait="60")
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertIn("another installation holds the package manager", result.stderr)
        apt = [call for call in calls if call.startswith("apt-get")]
        self.assertEqual([call.split()[-2:] for call in apt if "update" in call],
                         [["update", "-q"], ["update", "-q"]], calls)
        self.assertEqual(len([call for call in apt if " install " in call]), 1, calls)
        # apt-get itself waits for dpkg's lock, at most for the time that is left.
        for call in apt:
            timeout = call.split("DPkg::Lock::Timeout=")[1].split()[0]
            self.assertTrue(0 < int(timeout) <= 60, call)
        self.assertEqual(len([call for call in calls if call.startswith("cmake --build")]), 1)

    def test_a_lock_that_stays_held_says_another_installation_is_running(self):
        # Held from the first call, or once the package lists are updated.
        for held in ("always", "install"):
            with self.subTest(held=held):
                self.hold_the_package_manager(held)
                result, calls = self.run_setup(lock_wait="0")
                self.assertEqual(result.returncode, 1)
                self.assertIn("another installation is running", result.stderr)
                self.assertNotIn("installing these Debian packages failed", result.stderr)
                # apt-get's own words stay on the screen.
                self.assertIn("It is held by process 4242", result.stderr)
                self.assertFalse([call for call in calls if call.startswith("cmake")], calls)
                self.assertFalse(os.path.exists(os.path.join(self.scratch, "policy-rc.d")))
                os.remove(self.log)

    def test_run_without_a_display_says_so_after_the_build(self):
        # The stand-in app records that it was started.
        app = os.path.join(self.scratch, "build", "bin", "quorvex5")
        os.makedirs(os.path.dirname(app))
        with open(app, "w") as script:
            script.write('#!/bin/sh\necho "quorvex5 started" >>"$STAND_IN_LOG"\n')
        os.chmod(app, stat.S_IRWXU)
        cases = [
            ("no display", {}, False),
            ("an X display", {"DISPLAY": ":99"}, True),
            ("a Wayland display", {"WAYLAND_DISPLAY": "wayland-0"}, True),
            ("X asked for by name", {"QT_QPA_PLATFORM": "xcb"}, False),
            ("a platform that needs no display", {"QT_QPA_PLATFORM": "offscreen"}, True),
        ]
        for name, display, starts in cases:
            with self.subTest(name):
                if os.path.exists(self.log):
                    os.remove(self.log)
                result, calls = self.run_setup(script=("run",), display=display)
                builds = [call for call in calls if call.startswith("cmake --build")]
                self.assertEqual(len(builds), 1, calls)
                self.assertIn("--target quorvex5", builds[0])
                if starts:
                    self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                    self.assertEqual(calls[-1], "quorvex5 started", calls)
                else:
                    self.assertNotEqual(result.returncode, 0)
                    self.assertIn("needs a graphical session", result.stderr)
                    self.assertIn("DISPLAY", result.stderr)
                    self.assertIn("WAYLAND_DISPLAY", result.stderr)
                    self.assertNotIn("quorvex5 started", calls)


if __name__ == "__main__":
    unittest.main()
