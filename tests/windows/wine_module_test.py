"""The Windows modules under Wine: registration with regsvr32, the keys it writes, the whole
cycle of the examples through the system's COM runtime against hvcsim on COM1, the module's
lifetime under a host of the tests' own (worker threads that end, the module unloaded after a
session), what unregistration leaves, and the two widths registered side by side. Each module
gets a Wine prefix of its own, made by the test; the two widths share one.

The two property dialogs are opened on an X server of the test's own (Xvfb) and a screenshot
of each is kept in ARTIFACTS (environment variable WINE_TEST_ARTIFACTS, else
build/windows-artifacts), named after the build.

Usage: wine_module_test.py HVCSIM TAGS_FILE BUILD_DIR [BUILD_DIR...]
       wine_module_test.py HVCSIM TAGS_FILE --side-by-side BUILD_DIR_32 BUILD_DIR_64
Each BUILD_DIR holds bin/HVC740.DLL, bin/fci.exe and bin/lifetime_host.exe of one Windows
build. The first form tests each module on its own, the second the two side by side.
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from wine_prefix import CATEGORY, CLASSES, LIBID, SETTINGS_KEY, WinePrefixCase, pe_machine_bits

HVCSIM = os.path.abspath(sys.argv[1])
TAGS_FILE = os.path.abspath(sys.argv[2])
SIDE_BY_SIDE = sys.argv[3:4] == ["--side-by-side"]
BUILD_DIRS = [os.path.abspath(d) for d in sys.argv[3 + SIDE_BY_SIDE:]]
ARTIFACTS = os.path.abspath(os.environ.get("WINE_TEST_ARTIFACTS", "build/windows-artifacts"))
INSTALL_DIR = "C:\\fci"
CO_E_CLASSSTRING = 0x800401F3
REGDB_E_CLASSNOTREG = 0x80040154


def host_lines(output, pattern):
    """The parsed lines of lifetime_host's output that match `pattern`."""
    return [m.groups() for m in (re.match(pattern, line) for line in output.splitlines()) if m]


class WineModule(WinePrefixCase):
    """One module installed in a fresh prefix, with hvcsim behind the prefix's COM1."""

    build_dir = None  # set by the subclasses below

    @classmethod
    def setUpClass(cls):
        cls.bits = pe_machine_bits(os.path.join(cls.build_dir, "bin", "HVC740.DLL"))
        cls.make_prefix()
        cls.memory = os.path.join(cls.top, "memory")
        cls.install(cls.build_dir, "fci")
        shutil.copy(TAGS_FILE, os.path.join(cls.prefix, "drive_c", "fci", "tags.json"))
        cls.registration = cls.wine("wine", "regsvr32", "/s", INSTALL_DIR + "\\HVC740.DLL")
        cls.start_simulator(HVCSIM, cls.memory, "--no-pacing")
        cls.pty = cls.com1

    def fci(self, *arguments):
        run = self.wine("wine", INSTALL_DIR + "\\fci.exe", *arguments)
        self.assertEqual(run.returncode, 0, f"fci {' '.join(arguments)}\nstdout:\n{run.stdout}\nstderr:\n{run.stderr}")
        return run.stdout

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
        # A port that leads nowhere: no session, and fci.exe, told by the module why its port
        # did not open, says so, without the commands only the POSIX host has.
        self.missing_port(9)
        failed = self.wine("wine", INSTALL_DIR + "\\fci.exe", "id", "--port", "9")
        self.assertEqual(failed.returncode, 4, failed.stderr)
        self.assertIn("fci: no session on COM9: the serial device COM9 is not there", failed.stderr)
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

        # Paced by the replies the port waits for its bytes with a read that the communications
        # time-outs end at its first byte; the same session, download and count come out.
        self.fci("settings", "set", "ReplyDriven", "1")
        try:
            self.assertIn("model: HVC740", self.fci("id"))
            downloaded = self.fci("download", INSTALL_DIR + "\\tags.json")
            for tag in tags:
                self.assertIn(tag, downloaded)
            self.assertEqual(self.fci("count").strip(), str(len(tags)))
        finally:
            self.fci("settings", "set", "ReplyDriven", "0")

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

    def host(self, *arguments, timeout=180):
        return self.wine("wine", INSTALL_DIR + "\\lifetime_host.exe", *arguments, timeout=timeout)

    def test_d_worker_threads_end_and_the_module_unloads(self):
        # Five threads at once, as a host keeps its window alive: one session on the
        # instrument, four Opens of a port that is not there (the module keeps why it did not
        # open). Every thread must finish exiting, and the module must then be gone.
        self.missing_port(8)
        run = self.host("threads", "1", "8", "8", "8", "8")
        self.assertNotEqual(run.returncode, 3, run.stderr)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        threads = host_lines(run.stdout, r"thread \d+ port (\d+): CoCreateInstance (\S+), Open (\d+), GetId (\d+) "
                             r"\((.*)\), Close (\d+)")
        self.assertEqual(len(threads), 5, run.stdout)
        self.assertEqual(threads[0], ("1", "0x00000000", "0", "0", "HVC740", "0"))
        for thread in threads[1:]:
            self.assertEqual(thread[:3], ("8", "0x00000000", "2"), run.stdout)  # FCI_COMM_ERROR
        self.assertIn("module loaded after the threads ended: no", run.stdout)

    def test_e_after_a_session_the_module_unloads(self):
        run = self.host("session", "1")
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        self.assertIn("session: Open 0, GetId 0 (HVC740), Close 0", run.stdout)
        self.assertIn("DllCanUnloadNow 0x00000000, module loaded after CoFreeUnusedLibrariesEx: no", run.stdout)

    def test_z_unregistration_leaves_the_used_first_class_and_removes_the_rest(self):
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


class BothWidths(WinePrefixCase):
    """The 32-bit and the 64-bit module in one 64-bit prefix, each registered in its own view,
    as the two may be installed side by side. Unregistering one keeps what the other still
    needs: the ProgIDs are one for both views, the class keys are not."""

    builds = {}  # bits: build folder, set below

    @classmethod
    def setUpClass(cls):
        cls.bits = 64
        cls.make_prefix()
        cls.folders = {bits: cls.install(build, f"fci{bits}") for bits, build in cls.builds.items()}

    def regsvr32(self, bits, *options):
        run = self.wine("wine", "regsvr32", "/s", *options, self.folders[bits] + "\\HVC740.DLL")
        self.assertEqual(run.returncode, 0, f"regsvr32 {' '.join(options)} of the {bits}-bit module: {run.stderr}")

    def create(self, bits):
        """What the host of one width makes of every ProgID: {ProgID: (CLSIDFromProgID,
        CoCreateInstance)} as numbers."""
        prog_ids = [name for prog_id, _, _ in CLASSES for name in (prog_id, prog_id + ".1")]
        run = self.wine("wine", self.folders[bits] + "\\lifetime_host.exe", "create", *prog_ids)
        lines = host_lines(run.stdout, r"(\S+): CLSIDFromProgID (\S+), CoCreateInstance (\S+)")
        self.assertEqual(len(lines), len(prog_ids), run.stdout + run.stderr)
        return {name: (int(found, 16), int(created, 16)) for name, found, created in lines}

    def assert_created(self, bits):
        for prog_id, outcome in self.create(bits).items():
            self.assertEqual(outcome, (0, 0), f"{prog_id} from a {bits}-bit host")

    def test_unregistering_one_width_keeps_the_other_created_by_progid(self):
        for gone, kept in ((32, 64), (64, 32)):
            with self.subTest(unregistered=gone):
                self.regsvr32(32)
                self.regsvr32(64)
                self.assert_created(32)
                self.assert_created(64)
                self.regsvr32(gone, "/u")
                self.assert_created(kept)
                # The class is gone from the unregistered module's own view.
                for prog_id, outcome in self.create(gone).items():
                    self.assertEqual(outcome, (0, REGDB_E_CLASSNOTREG), f"{prog_id} from a {gone}-bit host")
                self.regsvr32(kept, "/u")
                for prog_id, _, _ in CLASSES:
                    self.assertIsNone(self.query("HKCR\\" + prog_id + ".1"), prog_id)
                    self.assertIsNone(self.query("HKCR\\" + prog_id), prog_id)
                self.assertEqual(self.create(kept)["Varek.HVC740.1"][0], CO_E_CLASSSTRING)


def suite_tests(suite):
    for item in suite:
        if isinstance(item, unittest.TestSuite):
            yield from suite_tests(item)
        else:
            yield item


def load_tests(loader, standard_tests, pattern):
    suite = unittest.TestSuite()
    if SIDE_BY_SIDE:
        widths = {pe_machine_bits(os.path.join(d, "bin", "HVC740.DLL")): d for d in BUILD_DIRS}
        if sorted(widths) != [32, 64]:
            sys.exit("wine: --side-by-side takes a 32-bit and a 64-bit build")
        case = type("BothWidths_side_by_side", (BothWidths, unittest.TestCase), {"builds": widths})
        suite.addTests(loader.loadTestsFromTestCase(case))
        return suite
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
