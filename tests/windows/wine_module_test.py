"""The Windows modules under Wine: registration with regsvr32, the keys it writes, the whole
cycle of the examples through the system's COM runtime against hvcsim on COM1, and what
unregistration leaves. Each module gets a Wine prefix of its own, made by the test.

The two property dialogs are opened on an X server of the test's own (Xvfb) and a screenshot
of each is kept in ARTIFACTS (environment variable WINE_TEST_ARTIFACTS, else
build/windows-artifacts), named after the build.

Usage: wine_module_test.py HVCSIM TAGS_FILE BUILD_DIR [BUILD_DIR...]
Each BUILD_DIR holds bin/HVC740.DLL and bin/fci.exe of one Windows build.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

HVCSIM = os.path.abspath(sys.argv[1])
TAGS_FILE = os.path.abspath(sys.argv[2])
BUILD_DIRS = [os.path.abspath(d) for d in sys.argv[3:]]
ARTIFACTS = os.path.abspath(os.environ.get("WINE_TEST_ARTIFACTS", "build/windows-artifacts"))

CLASSES = [  # ProgID, CLSID, display name
    ("Varek.HVC740", "{FF5EFD4D-7B15-11D1-B326-00001CBE02AA}", "Varek HVC 740 Calibrator"),
    ("Varek.HVC410", "{0D4F7E13-549C-4e0e-B6CF-3224924DF9F1}", "Varek HVC 410 Calibrator"),
    ("Varek.HVC430", "{88BBD882-D3B4-4e02-BB23-7B005425E363}", "Varek HVC 430 Calibrator"),
    ("TormalindQ520", "{FF5EFD4E-7B15-11D1-B326-00001CBE02AA}", "Tormalind Q520 Calibrator"),
]
LIBID = "{34305E11-72A9-11D3-BAFD-0090275D5324}"
CATEGORY = "{ff5efd40-7b15-11d1-b326-00001cbe02aa}"
SETTINGS_KEY = "HKCR\\CLSID\\" + CLASSES[0][1] + "\\Data"
INSTALL_DIR = "C:\\fci"


def pe_machine_bits(path):
    """32 or 64, from the machine field of a PE image."""
    with open(path, "rb") as f:
        data = f.read(4096)
    header = int.from_bytes(data[0x3C:0x40], "little")
    machine = int.from_bytes(data[header + 4:header + 6], "little")
    return {0x14C: 32, 0x8664: 64}[machine]


def stop(process):
    process.terminate()
    try:
        process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait(timeout=10)


class WineModule:
    """One module installed in a fresh prefix, with hvcsim behind the prefix's COM1."""

    build_dir = None  # set by the subclasses below

    @classmethod
    def setUpClass(cls):
        # Cleanups run last first, also when the set-up fails part-way.
        cls.top = tempfile.mkdtemp(prefix="fci-wine-")
        cls.addClassCleanup(shutil.rmtree, cls.top, ignore_errors=True)
        cls.prefix = os.path.join(cls.top, "prefix")
        cls.memory = os.path.join(cls.top, "memory")
        cls.env = {k: v for k, v in os.environ.items() if not k.startswith("FCI_")}
        cls.env.update(WINEPREFIX=cls.prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=",
                       HOME=cls.top)
        module = os.path.join(cls.build_dir, "bin", "HVC740.DLL")
        cls.bits = pe_machine_bits(module)
        cls.view = f"/reg:{cls.bits}"
        cls.start_display()
        # The persistent server ends only when told to, and takes the prefix's services with it.
        cls.addClassCleanup(cls.wine, "wineserver", "-w")
        cls.addClassCleanup(cls.wine, "wineserver", "-k")
        boot = cls.wine("wineboot", "-i", timeout=240)
        if boot.returncode != 0:
            raise RuntimeError("wineboot failed: " + boot.stderr)
        cls.wine("wineserver", "-w")
        cls.start_wine_server()
        install = os.path.join(cls.prefix, "drive_c", "fci")
        os.makedirs(install)
        for name in ("HVC740.DLL", "fci.exe"):
            shutil.copy(os.path.join(cls.build_dir, "bin", name), install)
        shutil.copy(TAGS_FILE, os.path.join(install, "tags.json"))
        cls.registration = cls.wine("wine", "regsvr32", "/s", INSTALL_DIR + "\\HVC740.DLL")
        cls.start_simulator()

    @classmethod
    def wine(cls, *command, timeout=180):
        """Runs a program of the prefix. Its output goes through files, not pipes: the services
        a Wine program starts outlive it and would hold a pipe open."""
        with tempfile.TemporaryFile("w+") as out, tempfile.TemporaryFile("w+") as err:
            run = subprocess.run(list(command), env=cls.env, stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                 timeout=timeout)
            out.seek(0)
            err.seek(0)
            return subprocess.CompletedProcess(run.args, run.returncode, out.read(), err.read())

    @classmethod
    def start_wine_server(cls):
        # A persistent server, so that each program does not start the prefix's services anew.
        started = cls.wine("wineserver", "-p")
        if started.returncode != 0:
            raise RuntimeError("wineserver -p failed: " + started.stderr)

    @classmethod
    def start_display(cls):
        """An X server of the test's own, on a display number it picks; the prefix uses it."""
        display = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        cls.addClassCleanup(stop, display)
        number = display.stdout.readline().strip()
        if not number.isdigit():
            raise RuntimeError("Xvfb did not start")
        cls.env["DISPLAY"] = ":" + number

    @classmethod
    def start_simulator(cls):
        link = os.path.join(cls.top, "tty")
        simulator = subprocess.Popen([HVCSIM, "--link", link, "--memory", cls.memory, "--no-pacing"],
                                     stdout=subprocess.PIPE, text=True, env=cls.env)
        cls.addClassCleanup(stop, simulator)
        ready = simulator.stdout.readline()
        if not ready.startswith("ready"):
            raise RuntimeError("hvcsim did not start: " + ready)
        # COM1 of the prefix is its dosdevices/com1 link. Wine remakes the links of the serial
        # ports it finds when its server starts, from HKLM\Software\Wine\Ports where a port
        # is named there: so the port is named there, the server restarted, and the link set.
        pty = os.path.realpath(link)
        cls.wine("wine", "reg", "add", "HKLM\\Software\\Wine\\Ports", "/v", "COM1", "/d", pty, "/f")
        cls.wine("wineserver", "-k")
        cls.wine("wineserver", "-w")
        cls.start_wine_server()
        com1 = os.path.join(cls.prefix, "dosdevices", "com1")
        if os.path.lexists(com1):
            os.remove(com1)
        os.symlink(pty, com1)
        cls.pty = pty

    def fci(self, *arguments):
        run = self.wine("wine", INSTALL_DIR + "\\fci.exe", *arguments)
        self.assertEqual(run.returncode, 0, f"fci {' '.join(arguments)}\nstdout:\n{run.stdout}\nstderr:\n{run.stderr}")
        return run.stdout

    def query(self, key, value=None):
        """The lines of `reg query` for a key or one of its values; None when it is not there."""
        command = ["wine", "reg", "query", key, self.view] + (["/v", value] if value is not None else [])
        run = self.wine(*command)
        return run.stdout if run.returncode == 0 else None

    def assert_value(self, key, value, expected_type, expected):
        lines = self.query(key, value)
        self.assertIsNotNone(lines, f"{key} has no value {value!r}")
        name = value if value != "" else "(Default)"
        found = [line.split(None, 2) if value != "" else line.strip().split("    ") for line in lines.splitlines()
                 if line.strip().startswith(name)]
        self.assertTrue(found, f"{key} {value!r}: {lines}")
        fields = [f.strip() for f in found[0] if f.strip()]
        self.assertEqual(fields[1:], [expected_type, expected], f"{key} {value!r}")

    def test_a_registration_writes_the_classes_type_library_and_category(self):
        self.assertEqual(self.registration.returncode, 0, self.registration.stderr)
        module_path = INSTALL_DIR + "\\HVC740.DLL"
        for prog_id, clsid, name in CLASSES:
            with self.subTest(prog_id=prog_id):
                clsid_key = "HKCR\\CLSID\\" + clsid
                self.assert_value(clsid_key, "", "REG_SZ", name)
                self.assert_value(clsid_key + "\\InprocServer32", "", "REG_SZ", module_path)
                self.assert_value(clsid_key + "\\InprocServer32", "ThreadingModel", "REG_SZ", "Both")
                self.assert_value(clsid_key + "\\ProgID", "", "REG_SZ", prog_id + ".1")
                self.assert_value(clsid_key + "\\VersionIndependentProgID", "", "REG_SZ", prog_id)
                self.assert_value(clsid_key + "\\TypeLib", "", "REG_SZ", LIBID)
                self.assertIsNotNone(self.query(clsid_key + "\\Implemented Categories\\" + CATEGORY))
                self.assert_value("HKCR\\" + prog_id + ".1\\CLSID", "", "REG_SZ", clsid)
                self.assert_value("HKCR\\" + prog_id + "\\CurVer", "", "REG_SZ", prog_id + ".1")
        self.assert_value("HKCR\\Component Categories\\" + CATEGORY, "800", "REG_SZ", "Field Calibrators")
        kind = "win64" if self.bits == 64 else "win32"
        self.assert_value(f"HKCR\\TypeLib\\{LIBID}\\1.0\\409\\{kind}", "", "REG_SZ", module_path)
        self.assert_value(f"HKCR\\TypeLib\\{LIBID}\\1.0\\HELPDIR", "", "REG_SZ", INSTALL_DIR)

    def test_b_id_download_and_upload_through_com(self):
        # A port that leads nowhere: no session, and fci.exe, which cannot see the module's
        # line, does not guess why nor name the commands only the POSIX host has.
        com9 = os.path.join(self.prefix, "dosdevices", "com9")
        if os.path.lexists(com9):
            os.remove(com9)
        os.symlink(os.path.join(self.top, "no-such-device"), com9)
        failed = self.wine("wine", INSTALL_DIR + "\\fci.exe", "id", "--port", "9")
        self.assertEqual(failed.returncode, 4, failed.stderr)
        self.assertIn("cannot tell whether the port did not open or no instrument answered", failed.stderr)
        self.assertNotIn("fci doctor", failed.stderr)

        identity = self.fci("id")
        self.assertEqual(os.readlink(os.path.join(self.prefix, "dosdevices", "com1")), self.pty)
        self.assertIn("Varek", identity)
        self.assertIn("model: HVC740", identity)
        # Opening a session stored the default settings under the first class.
        self.assert_value(SETTINGS_KEY, "Retries", "REG_DWORD", "0x3")
        self.assert_value(SETTINGS_KEY, "RetryTimeoutMs", "REG_DWORD", "0x3e8")

        with open(TAGS_FILE) as f:
            tags = [tag["tag"] for tag in json.load(f)["tags"]]
        downloaded = self.fci("download", INSTALL_DIR + "\\tags.json")
        for tag in tags:
            self.assertIn(tag, downloaded)
            procedure = os.path.join(self.memory, tag)
            self.assertTrue(os.path.exists(procedure), f"procedure {tag} not in the memory")
            with open(procedure, "rb") as f:
                text = f.read()
            # Words of the procedure come from the module's string table (LoadStringA).
            self.assertIn(b"% SPAN\r", text, f"procedure {tag}: {text!r}")

        field_run = self.wine(HVCSIM, "field-run", "--memory", self.memory, "--seed", "3")
        self.assertEqual(field_run.returncode, 0, field_run.stderr)

        uploaded = self.fci("upload", "--json", INSTALL_DIR + "\\results.json")
        with open(os.path.join(self.prefix, "drive_c", "fci", "results.json")) as f:
            results = json.load(f)
        text = json.dumps(results)
        for tag in tags:
            self.assertIn(tag, uploaded)
            self.assertIn(tag, text)

    def show_dialog(self, command, caption, screenshot):
        """Runs an fci.exe command that shows a dialog, waits for the dialog's window, keeps a
        screenshot of it, closes it with Escape and answers what fci.exe printed."""
        out = tempfile.TemporaryFile("w+")
        program = subprocess.Popen(["wine", INSTALL_DIR + "\\fci.exe", *command], env=self.env,
                                   stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT)
        try:
            found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", f"^{caption}$"], env=self.env,
                                   capture_output=True, text=True, timeout=60)
            window = found.stdout.split()[0]
            os.makedirs(ARTIFACTS, exist_ok=True)
            path = os.path.join(ARTIFACTS, f"{os.path.basename(self.build_dir)}-{screenshot}.png")
            # A window just shown may not be drawn yet: a few tries, half a second apart.
            for _ in range(10):
                shot = subprocess.run(["import", "-window", window, path], env=self.env, capture_output=True,
                                      timeout=30)
                if shot.returncode == 0:
                    break
                time.sleep(0.5)
            self.assertEqual(shot.returncode, 0, shot.stderr)
            # A dialog drawn: more than the two or three colours of an empty frame.
            colours = subprocess.run(["identify", "-format", "%k", path], capture_output=True, text=True, timeout=30)
            self.assertGreater(int(colours.stdout.strip() or 0), 3, f"{path} looks empty")
            subprocess.run(["xdotool", "key", "--window", window, "Escape"], env=self.env, capture_output=True,
                           timeout=30)
            self.assertEqual(program.wait(timeout=60), 0)
        finally:
            if program.poll() is None:
                program.kill()
                program.wait(timeout=10)
        out.seek(0)
        return out.read()

    def test_c_property_dialogs_are_the_systems_windows(self):
        driver = self.show_dialog(["driver-properties", "--verbose"], "Calibrator Driver Properties",
                                  "driver-properties")
        self.assertIn("DriverProperties: FCI_OK", driver)
        calibrator = self.show_dialog(["properties", "--verbose"], "Calibrator  Properties", "calibrator-properties")
        self.assertIn("Properties: FCI_OK", calibrator)

    def test_d_unregistration_leaves_the_used_first_class_and_removes_the_rest(self):
        run = self.wine("wine", "regsvr32", "/s", "/u", INSTALL_DIR + "\\HVC740.DLL")
        self.assertEqual(run.returncode, 0, run.stderr)
        first = "HKCR\\CLSID\\" + CLASSES[0][1]
        # The first class's key keeps its display name and the settings stored while it was used.
        self.assert_value(first, "", "REG_SZ", CLASSES[0][2])
        self.assert_value(SETTINGS_KEY, "Retries", "REG_DWORD", "0x3")
        self.assertIsNone(self.query(first + "\\InprocServer32"))
        for prog_id, clsid, _ in CLASSES:
            with self.subTest(prog_id=prog_id):
                self.assertIsNone(self.query("HKCR\\" + prog_id))
                self.assertIsNone(self.query("HKCR\\" + prog_id + ".1"))
                if clsid != CLASSES[0][1]:
                    self.assertIsNone(self.query("HKCR\\CLSID\\" + clsid))
        self.assertIsNone(self.query("HKCR\\Component Categories\\" + CATEGORY))
        self.assertIsNotNone(self.query("HKCR\\Component Categories"))
        self.assertIsNone(self.query(f"HKCR\\TypeLib\\{LIBID}"))


def suite_tests(suite):
    for item in suite:
        if isinstance(item, unittest.TestSuite):
            yield from suite_tests(item)
        else:
            yield item


def load_tests(loader, standard_tests, pattern):
    suite = unittest.TestSuite()
    for build_dir in BUILD_DIRS:
        name = "Module_" + os.path.basename(build_dir).replace("-", "_")
        case = type(name, (WineModule, unittest.TestCase), {"build_dir": build_dir})
        suite.addTests(loader.loadTestsFromTestCase(case))
    return suite


if __name__ == "__main__":
    suite = load_tests(unittest.defaultTestLoader, None, None)
    tests = {id(t) for t in suite_tests(suite)}  # before the run, which empties the suite
    expected = len(tests)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    # A module whose prefix could not be made runs none of its tests: they count as failed.
    # (A failed subtest stands for its test.)
    failed_runs = {id(getattr(test, "test_case", test)) for test, _ in result.failures + result.errors}
    passed = result.testsRun - len(failed_runs & tests)
    print(f"wine: {passed} passed, {expected - passed} failed")
    sys.exit(0 if result.wasSuccessful() and passed == expected > 0 else 1)
