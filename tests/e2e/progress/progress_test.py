"""fci as a person sees it in a terminal: while a tag is being stored, a progress line names the
step (tag n of N) and the time taken; once the command ends, the progress line is gone and every
output line starts at the beginning of its line. fci clear says what the memory holds before it
asks, and erases nothing unless told yes."""

import os
import re
import shlex
import subprocess
import sys
import tempfile
import time
import unittest

TMUX = FCI = HVCSIM = MODULE = TAGS = None  # set from the command line


class ProgressTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.env = dict(os.environ, FCI_REGISTRY=os.path.join(self.folder.name, "hive.sqlite"),
                        FCI_RECORDS=os.path.join(self.folder.name, "records.sqlite"))
        subprocess.run([FCI, "register", MODULE], env=self.env, check=True, capture_output=True)
        self.link = os.path.join(self.folder.name, "tty")
        self.memory = os.path.join(self.folder.name, "memory")
        self.simulator = subprocess.Popen([HVCSIM, "--no-pacing", "--link", self.link, "--memory", self.memory],
                                          stdout=subprocess.PIPE, text=True)
        self.assertEqual(self.simulator.stdout.readline().strip(), "ready " + self.link)
        self.session = "fci-progress-%d" % os.getpid()
        self.socket = ["-L", self.session]  # a tmux server of its own, gone with the test

    def tearDown(self):
        subprocess.run([TMUX, *self.socket, "kill-server"], capture_output=True)
        self.simulator.terminate()
        self.simulator.wait(timeout=10)
        self.simulator.stdout.close()
        self.folder.cleanup()

    def screen(self):
        return subprocess.run([TMUX, *self.socket, "capture-pane", "-p", "-t", self.session],
                              capture_output=True, text=True, check=True).stdout

    def start(self, arguments):
        command = "env FCI_REGISTRY=%s FCI_RECORDS=%s FCI_COM1=%s %s %s; echo EXIT=$?" % (
            shlex.quote(self.env["FCI_REGISTRY"]), shlex.quote(self.env["FCI_RECORDS"]), shlex.quote(self.link),
            shlex.quote(FCI), arguments)
        subprocess.run([TMUX, *self.socket, "new-session", "-d", "-s", self.session, "-x", "160", "-y", "40",
                        "sh", "-c", command + "; sleep 60"], check=True)

    def wait_for(self, text, seconds=60):
        deadline = time.time() + seconds
        while time.time() < deadline:
            screen = self.screen()
            if text in screen:
                return screen
            time.sleep(0.2)
        self.fail("%r never came:\n%s" % (text, self.screen()))

    def test_progress_during_the_download_and_none_after(self):
        self.start("download " + shlex.quote(TAGS))
        seen = None
        deadline = time.time() + 60
        while time.time() < deadline:
            screen = self.screen()
            match = re.search(r"storing tag (\d) of 3 \(([A-Z0-9-]+)\)\.\.\. (\d+) s", screen)
            if match and seen is None:
                seen = match.group(0)
            if "EXIT=" in screen:
                break
            time.sleep(0.2)
        self.assertIsNotNone(seen, "no progress line while the tags were stored")
        screen = self.screen()
        self.assertIn("EXIT=0", screen)
        lines = [line.rstrip() for line in screen.splitlines() if line.strip()]
        self.assertNotIn("storing tag", screen)
        self.assertNotIn("...", screen)
        for tag in ("PT-101", "FT-201", "PG-301"):
            self.assertIn("%s: stored in the calibrator as %s" % (tag, tag), lines, screen)

    def test_clear_says_what_the_memory_holds_before_it_asks(self):
        # The simulator reads its folder afresh for every command.
        files = {"PT-101": "procedure", "PT-101.1": "as found", "PT-101.2": "as left", "FT-201": "procedure"}
        for name, text in files.items():
            with open(os.path.join(self.memory, name), "w") as file:
                file.write(text)
        self.start("clear")
        screen = self.wait_for("[y/N]")
        self.assertIn("The calibrator's memory holds 1 result and 2 procedures.", " ".join(screen.split()), screen)
        subprocess.run([TMUX, *self.socket, "send-keys", "-t", self.session, "n", "Enter"], check=True)
        screen = self.wait_for("EXIT=")
        self.assertIn("nothing erased", screen)
        self.assertIn("EXIT=1", screen)
        self.assertEqual(sorted(os.listdir(self.memory)), sorted(files))


if __name__ == "__main__":
    TMUX, FCI, HVCSIM, MODULE, TAGS = sys.argv[1:6]
    unittest.main(argv=sys.argv[:1])
