#!/usr/bin/env python3
"""fci driver-properties as a user at a terminal runs it: in tmux, with a hive of its own. A
paste into the retry count is refused, a retry count out of range is reset with the message,
then a valid one is typed and OK saves both settings. Without a terminal both dialog commands
refuse.

Usage: driver_properties_test.py FCI
"""
import os
import shlex
import subprocess
import sys
import tempfile
import time


def fail(message, screen=""):
    print(f"FAIL: {message}", file=sys.stderr)
    if screen:
        print("--- screen ---\n" + screen, file=sys.stderr)
    sys.exit(1)


def main():
    fci = sys.argv[1]
    with tempfile.TemporaryDirectory() as folder:
        env = dict(os.environ, FCI_REGISTRY=os.path.join(folder, "registry.sqlite"), HOME=folder,
                   XDG_DATA_HOME=folder)
        subprocess.run([fci, "register"], env=env, check=True, capture_output=True)

        for command in ("driver-properties", "properties"):
            refused = subprocess.run([fci, command], env=env, stdin=subprocess.DEVNULL,
                                     capture_output=True, text=True)
            if refused.returncode == 0 or "needs a terminal" not in refused.stderr:
                fail(f"{command} without a terminal: exit {refused.returncode}, {refused.stderr!r}")

        tmux = ["tmux", "-S", os.path.join(folder, "tmux.sock")]

        def screen():
            return subprocess.run(tmux + ["capture-pane", "-p"], capture_output=True, text=True).stdout

        def wait_for(predicate, what):
            deadline = time.monotonic() + 15
            while time.monotonic() < deadline:
                shown = screen()
                if predicate(shown):
                    return shown
                time.sleep(0.1)
            fail(f"the screen never showed {what}", screen())

        def keys(*names):
            subprocess.run(tmux + ["send-keys"] + list(names), check=True)

        def run_in_tmux(registry, socket):
            tmux[:] = ["tmux", "-S", os.path.join(folder, socket)]  # a server of its own for each run
            command = " ".join(shlex.quote(part) for part in
                               ["env", f"FCI_REGISTRY={registry}", fci, "driver-properties"])
            subprocess.run(tmux + ["new-session", "-d", "-x", "100", "-y", "30",
                                   f"{command}; echo EXIT=$?; sleep 60"], check=True, env=env)

        # At a terminal but with the driver not registered: the documented "no driver" code.
        run_in_tmux(os.path.join(folder, "empty.sqlite"), "unregistered.sock")
        try:
            wait_for(lambda s: "EXIT=5" in s, "fci ending with exit code 5 for a driver not registered")
        finally:
            subprocess.run(tmux + ["kill-server"], capture_output=True)

        run_in_tmux(env["FCI_REGISTRY"], "tmux.sock")
        try:
            wait_for(lambda s: "Calibrator Driver Properties" in s and "[ OK ]" in s, "the dialog")
            # The focus starts on OK; three tabs reach the retry count, whose text is selected.
            keys("Tab", "Tab", "Tab")
            # A paste from the terminal is a paste, which the guarded field refuses: it does
            # not arrive as typed digits.
            subprocess.run(tmux + ["set-buffer", "45"], check=True)
            subprocess.run(tmux + ["paste-buffer", "-p"], check=True)
            time.sleep(0.5)
            shown = screen()
            if "[3_" not in shown or "45" in shown:
                fail("the pasted text reached the retry count", shown)
            keys("2", "Tab", "2500", "Enter")
            wait_for(lambda s: "Entry out of range." in s and "Value reset to nearest valid value." in s,
                     "the range message")
            keys("Enter")
            shown = wait_for(lambda s: "Entry out of range." not in s, "the message closed")
            if "[3_" not in shown or "[2500_" not in shown:
                fail("the reset retry count and the typed timeout are not shown", shown)
            keys("7", "Enter")  # the focus is back on the retry count, its text selected
            wait_for(lambda s: "EXIT=0" in s, "fci ending with exit code 0")
        finally:
            subprocess.run(tmux + ["kill-server"], capture_output=True)

        exported = subprocess.run([fci, "reg", "export"], env=env, capture_output=True, text=True,
                                  check=True).stdout
        # Nothing had loaded the settings in that process: the usable-memory share the dialog
        # does not show is the default, not the unread 0.
        for line in ('"Retries"=dword:00000007', '"RetryTimeoutMs"=dword:000009c4',
                     '"PctMemUsable"=dword:00000032'):
            if line not in exported:
                fail(f"the hive does not hold {line}:\n{exported}")
    print("ok")


if __name__ == "__main__":
    main()
