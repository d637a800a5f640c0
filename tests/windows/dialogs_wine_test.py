"""The module's property dialogs as the system draws them, typed into under Wine on an X
server of the test's own (Xvfb): a host of the tests' own (hosts/dialogs_host.c) opens each
dialog through the module's interface and presses the keys of each step through the system's
keyboard input, then says what the dialog shows. The steps and what they must show are the
table the terminal dialogs are tested with (tests/e2e/dialogs/dialog_steps.py), so both show
the same values and messages and save the same settings; the saved settings are read back from
the prefix's registry.

A screenshot of every step is kept in ARTIFACTS (environment variable WINE_TEST_ARTIFACTS,
else build/windows-artifacts), named BUILD-dialogs-RUN-NN-STEP.png, and named in the output.

Usage: dialogs_wine_test.py HVCSIM BUILD_DIR [BUILD_DIR...]
Each BUILD_DIR holds bin/HVC740.DLL, bin/fci.exe, bin/lifetime_host.exe and
bin/dialogs_host.exe of one Windows build.
"""
import os
import re
import select
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e", "dialogs"))
import dialog_steps  # noqa: E402  (the table shared with the terminal test)
from wine_prefix import SETTINGS_KEY, WinePrefixCase, pe_machine_bits  # noqa: E402

HVCSIM = os.path.abspath(sys.argv[1])
BUILD_DIRS = [os.path.abspath(d) for d in sys.argv[2:]]
ARTIFACTS = os.path.abspath(os.environ.get("WINE_TEST_ARTIFACTS", "build/windows-artifacts"))
INSTALL_DIR = "C:\\fci"
HOST = INSTALL_DIR + "\\dialogs_host.exe"
HELP_FILE = INSTALL_DIR + "\\HVC740.hlp"
LINE_LIMIT_S = 90  # one step, or the host's start in a fresh prefix

STEP_LINE = re.compile(r"step (\d+) (\S+): dialog (none|\"(?:[^\"\\]|\\.)*\")(.*?) box=(none|\".*?\")"
                       r"(?: icon=(\w+))? help=(none|\".*\")$")
FIELD = re.compile(r" (\d+)=\"((?:[^\"\\]|\\.)*)\"")


def unquote(text):
    """A quoted text of the host's lines, or None for `none`."""
    if text == "none":
        return None
    return re.sub(r"\\(.)", lambda m: {"n": "\n", "r": "\r"}.get(m.group(1), m.group(1)), text[1:-1])


def parse_step(line):
    """One step line of dialogs_host: {number, step, dialog, fields, focus, box, help}."""
    m = STEP_LINE.match(line)
    if m is None:
        raise AssertionError(f"not a step line: {line!r}")
    rest = m.group(4)
    focus = re.search(r" focus=(\d+)", rest)
    return {
        "number": int(m.group(1)), "step": m.group(2), "dialog": unquote(m.group(3)),
        "fields": {int(i): unquote('"' + t + '"') for i, t in FIELD.findall(rest)},
        "focus": int(focus.group(1)) if focus else None, "box": unquote(m.group(5)), "icon": m.group(6),
        "help": unquote(m.group(7)),
    }


def help_call(observed):
    """The help call of a step as the table writes it: "contents", "topic N" or None; the
    file must be the help file beside the module."""
    if observed is None:
        return None
    kind, _, rest = observed.partition(" ")
    if kind == "topic":
        number, _, path = rest.partition(" ")
        return (f"topic {number}", path)
    return (kind, rest)


class WineDialogs(WinePrefixCase):
    """One module in a fresh prefix, with hvcsim behind COM1 for the Calibrator Properties."""

    build_dir = None  # set by the subclasses below

    @classmethod
    def setUpClass(cls):
        cls.bits = pe_machine_bits(os.path.join(cls.build_dir, "bin", "HVC740.DLL"))
        cls.build = os.path.basename(cls.build_dir)
        cls.make_prefix()
        cls.install(cls.build_dir, "fci")
        shutil.copy(os.path.join(cls.build_dir, "bin", "dialogs_host.exe"),
                    os.path.join(cls.prefix, "drive_c", "fci"))
        registered = cls.wine("wine", "regsvr32", "/s", INSTALL_DIR + "\\HVC740.DLL")
        if registered.returncode != 0:
            raise RuntimeError("regsvr32 failed: " + registered.stderr)
        memory = os.path.join(cls.top, "memory")
        os.makedirs(memory)
        for name, size in dialog_steps.CALIBRATOR_FILES:
            with open(os.path.join(memory, name), "wb") as f:
                f.write(b"x" * size)
        cls.start_simulator(HVCSIM, memory, "--no-pacing", *dialog_steps.CALIBRATOR_OPTIONS)

    def drive(self, run, *arguments):
        """Runs dialogs_host with the arguments; after each step it reports, keeps a
        screenshot of the screen and lets it go on. Answers the parsed steps and the status."""
        os.makedirs(ARTIFACTS, exist_ok=True)
        errors = tempfile.TemporaryFile("w+")
        host = subprocess.Popen(["wine", HOST, *arguments], env=self.env, stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, stderr=errors, text=True, bufsize=1)
        steps, status, lines = [], None, []

        def said():
            errors.seek(0)
            return errors.read()

        try:
            while status is None:
                # The host's output is read line by line, never to its end: services the
                # program started may hold the pipe after it ended.
                ready, _, _ = select.select([host.stdout], [], [], LINE_LIMIT_S)
                line = host.stdout.readline() if ready else ""
                if not line:
                    host.kill()
                    self.fail(f"{run}: dialogs_host stopped after {lines}: {said()}")
                line = line.rstrip("\r\n")
                lines.append(line)
                if line.startswith("status "):
                    status = int(line.split()[1])
                    break
                step = parse_step(line)
                word = re.sub(r"[^A-Za-z0-9-]", "_", step["step"])
                path = os.path.join(ARTIFACTS, f"{self.build}-dialogs-{run}-{step['number']:02d}-{word}.png")
                shot = subprocess.run(["import", "-window", "root", path], env=self.env, capture_output=True,
                                      timeout=30)
                print(f"{run} step {step['number']} {step['step']}: screenshot {path}"
                      + ("" if shot.returncode == 0 else f" not taken: {shot.stderr.decode().strip()}"), flush=True)
                steps.append(step)
                host.stdin.write("\n")
                host.stdin.flush()
            code = host.wait(timeout=60)
            self.assertEqual(code, 0, said())
        finally:
            if host.poll() is None:
                host.kill()
                host.wait(timeout=10)
            errors.close()
        return steps, status

    def assert_driver_steps(self, run, table):
        steps, status = self.drive(run, "driver", *[row[0] for row in table[1:]])
        self.assertEqual(status, 0, "DriverProperties status")
        self.assertEqual(len(steps), len(table))
        for (word, retries, timeout, box, help_text), seen in zip(table, steps):
            with self.subTest(run=run, step=seen["number"], word=word):
                self.assertEqual(seen["step"], word)
                if retries is None:
                    self.assertIsNone(seen["dialog"], "the dialog is closed")
                else:
                    self.assertEqual(seen["dialog"], "Calibrator Driver Properties")
                    self.assertEqual((seen["fields"][1002], seen["fields"][1003]), (retries, timeout))
                self.assertEqual(seen["box"], box)
                self.assertEqual(seen["icon"], "exclamation" if box else None, "the message box's icon")
                call = help_call(seen["help"])
                self.assertEqual(call[0] if call else None, help_text)
                if call:
                    self.assertEqual(call[1], HELP_FILE)
        return steps

    def assert_settings(self, expected):
        for name, value in expected.items():
            self.assert_value(SETTINGS_KEY, name, "REG_DWORD", hex(value))

    def test_a_driver_properties_typed_into_and_saved_with_ok(self):
        steps = self.assert_driver_steps("save", dialog_steps.DRIVER_SAVE)
        shown = steps[0]["fields"]
        # The values no edit changes, as a session opening would set them.
        self.assertEqual([shown[i] for i in (1001, 1004, 1006, 1008, 1009)], ["9600", "8", "1", "NONE", "NONE"])
        self.assertRegex(shown[1007], r"^\d+, \d+, \d+, \d+$")
        # The focus starts on OK; once the message is closed it is on the field that was reset.
        self.assertEqual(steps[0]["focus"], 1)
        for before, shown, after in zip(steps, steps[1:], steps[2:]):
            if shown["box"] is not None and after["box"] is None:
                reset = [i for i in (1002, 1003) if shown["fields"][i] != before["fields"][i]]
                self.assertEqual([after["focus"]], reset, f"the focus after the message of step {shown['number']}")
        self.assert_settings(dialog_steps.DRIVER_SAVED)

    def test_b_driver_properties_cancelled_writes_nothing(self):
        self.assert_driver_steps("cancel", dialog_steps.DRIVER_CANCEL)
        self.assert_settings(dialog_steps.DRIVER_CANCELLED)

    def test_c_calibrator_properties_show_the_instrument(self):
        table = dialog_steps.CALIBRATOR_STEPS
        steps, status = self.drive("calibrator", "calibrator", "1", *[row[0] for row in table[1:]])
        self.assertEqual(status, 0, "Properties status")
        self.assertEqual(len(steps), len(table))
        self.assertEqual(steps[0]["fields"], dialog_steps.CALIBRATOR_SHOWN)
        for (word, caption, help_text), seen in zip(table, steps):
            with self.subTest(step=seen["number"], word=word):
                self.assertEqual(seen["dialog"], caption)
                call = help_call(seen["help"])
                self.assertEqual(call[0] if call else None, help_text)
                if call:
                    self.assertEqual(call[1], HELP_FILE)
        # The Driver Properties over the summary shows the saved settings.
        over = steps[[row[0] for row in table].index("driver")]
        self.assertEqual((over["fields"][1002], over["fields"][1003]), ("7", "5000"))
        # Closing it returns to the summary, unchanged.
        self.assertEqual(steps[[row[0] for row in table].index("escape")]["fields"], dialog_steps.CALIBRATOR_SHOWN)


def load_tests(loader, standard_tests, pattern):
    suite = unittest.TestSuite()
    for build_dir in BUILD_DIRS:
        name = "Dialogs_" + os.path.basename(build_dir).replace("-", "_")
        case = type(name, (WineDialogs, unittest.TestCase), {"build_dir": build_dir})
        suite.addTests(loader.loadTestsFromTestCase(case))
    return suite


if __name__ == "__main__":
    suite = load_tests(unittest.defaultTestLoader, None, None)
    expected = suite.countTestCases()
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    failed = len({id(getattr(t, "test_case", t)) for t, _ in result.failures + result.errors})
    passed = result.testsRun - failed
    print(f"wine dialogs: {passed} passed, {expected - passed} failed")
    sys.exit(0 if result.wasSuccessful() and passed == expected > 0 else 1)
