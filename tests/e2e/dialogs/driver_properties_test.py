#!/usr/bin/env python3
"""fci driver-properties as a user at a terminal runs it: in tmux, with a hive of its own,
through the steps of dialog_steps.py, the table the Windows dialogs are typed through as well:
letters and pastes refused, values out of range reset with the message, help, OK that saves and
Cancel that does not, each step checked on the screen and the saved settings in the hive; then
fci properties over hvcsim on a pty: the instrument's values, help, and the Driver Properties
over the summary.
Without a terminal both dialog commands refuse.

Usage: driver_properties_test.py FCI HVCSIM
"""
import os
import re
import shlex
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dialog_steps  # noqa: E402  (the table shared with the Windows dialogs' test)

# Keys of the table's steps at a terminal; the buttons are pressed by their mnemonics, which
# the terminal dialogs take while the focus is on a button.
TERMINAL_KEYS = {"tab": "Tab", "enter": "Enter", "escape": "Escape", "backspace": "BSpace", "f1": "F1",
                 "shift-insert": "S-IC", "help": "h", "driver": "d"}
FIELD_ROWS = {"retries": "Number of retries:", "timeout": "Retry timeout (milliseconds):"}


def field(screen, label):
    """The text of the edit after LABEL on the screen, or None when it is not to be seen (a
    message box over it)."""
    m = re.search(re.escape(label) + r"\s*\[([^\]]*)\]", screen)
    return m.group(1).rstrip("_") if m else None


def shown_as(screen, wanted):
    """Whether the screen shows what a row of the table says: the two fields (where no box
    hides them), the message box and the help call."""
    retries, timeout, box, help_call = wanted
    if retries is None:
        return "EXIT=0" in screen
    if "Calibrator Driver Properties" not in screen:
        return False
    for label, value in ((FIELD_ROWS["retries"], retries), (FIELD_ROWS["timeout"], timeout)):
        seen = field(screen, label)
        if seen != value and not (box is not None and seen is None):
            return False
    if (box is not None) != all(line in screen for line in dialog_steps.RANGE.split("\n")):
        return False
    called = re.search(r"Help: (.*HVC740\.hlp), (topic \d+|contents) \(no help viewer here\)", screen)
    return (called.group(2) if called else None) == help_call


# The summary's labels, by the control id of the value beside each.
CALIBRATOR_LABELS = {1005: "Model:", 1007: "Firmware Version:", 1006: "Serial Number:", 1011: "Percent Memory Used:",
                     1009: "Procedures in memory:", 1014: "Results in memory:", 1010: "Battery Voltage:"}


def calibrator_field(screen, label):
    m = re.search(re.escape(label) + r" +(\S+)", screen)
    return m.group(1) if m else None


def calibrator_shown_as(screen, wanted):
    """Whether the screen shows the dialog a row of the Calibrator Properties table names (the
    Driver Properties over the summary take the keys while they are open) and its help call."""
    caption, help_call = wanted
    if caption is None:
        return "EXIT=0" in screen
    on_top = "Calibrator Driver Properties" if "Calibrator Driver Properties" in screen else \
        "Calibrator  Properties" if "Calibrator  Properties" in screen else None
    called = re.search(r"Help: (.*HVC740\.hlp), (topic \d+|contents) \(no help viewer here\)", screen)
    return on_top == caption and (called.group(2) if called else None) == help_call


def fail(message, screen=""):
    print(f"FAIL: {message}", file=sys.stderr)
    if screen:
        print("--- screen ---\n" + screen, file=sys.stderr)
    sys.exit(1)


def main():
    fci, hvcsim = sys.argv[1], sys.argv[2]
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

        def press(step):
            """A step of the table as a user does it at a terminal."""
            word, _, text = step.partition(":")
            if word == "type":
                keys("-l", text)
            elif word == "paste":
                keys("C-v")  # the keyboard's paste: a control character, never the clipboard
            elif word == "paste-request":
                subprocess.run(tmux + ["set-buffer", "45"], check=True)
                subprocess.run(tmux + ["paste-buffer", "-p"], check=True)  # the terminal's bracketed paste
            else:
                keys(TERMINAL_KEYS[word])

        def run_in_tmux(registry, socket, command="driver-properties", *settings):
            tmux[:] = ["tmux", "-S", os.path.join(folder, socket)]  # a server of its own for each run
            command = " ".join(shlex.quote(part) for part in
                               ["env", f"FCI_REGISTRY={registry}", *settings, fci, command])
            subprocess.run(tmux + ["new-session", "-d", "-x", "100", "-y", "30",
                                   f"{command}; echo EXIT=$?; sleep 60"], check=True, env=env)

        # At a terminal but with the driver not registered: the documented "no driver" code.
        run_in_tmux(os.path.join(folder, "empty.sqlite"), "unregistered.sock")
        try:
            wait_for(lambda s: "EXIT=5" in s, "fci ending with exit code 5 for a driver not registered")
        finally:
            subprocess.run(tmux + ["kill-server"], capture_output=True)

        # The steps of the shared table, twice in the same hive: typed over the defaults and
        # saved with OK, then typed over the saved values and cancelled.
        for run, table, saved in (("save", dialog_steps.DRIVER_SAVE, dialog_steps.DRIVER_SAVED),
                                  ("cancel", dialog_steps.DRIVER_CANCEL, dialog_steps.DRIVER_CANCELLED)):
            run_in_tmux(env["FCI_REGISTRY"], f"{run}.sock")
            try:
                for number, (step, retries, timeout, box, help_call) in enumerate(table):
                    if step != "shown":
                        press(step)
                    wanted = (retries, timeout, box, help_call)
                    wait_for(lambda s: shown_as(s, wanted), f"{run} step {number} {step}: {wanted}")
                wait_for(lambda s: "EXIT=0" in s, "fci ending with exit code 0")
            finally:
                subprocess.run(tmux + ["kill-server"], capture_output=True)
            exported = subprocess.run([fci, "reg", "export"], env=env, capture_output=True, text=True,
                                      check=True).stdout
            # Nothing had loaded the settings in that process: the usable-memory share the
            # dialog does not show is the default, not the unread 0.
            for name, value in saved.items():
                if f'"{name}"=dword:{value:08x}' not in exported:
                    fail(f"after the {run} steps the hive does not hold {name} {value}:\n{exported}")

        # The Calibrator Properties of an instrument on a pty, through the table's steps.
        memory = os.path.join(folder, "memory")
        os.makedirs(memory)
        for name, size in dialog_steps.CALIBRATOR_FILES:
            with open(os.path.join(memory, name), "wb") as f:
                f.write(b"x" * size)
        link = os.path.join(folder, "com1")
        simulator = subprocess.Popen([hvcsim, "--link", link, "--memory", memory, "--no-pacing",
                                      *dialog_steps.CALIBRATOR_OPTIONS], stdout=subprocess.PIPE, text=True)
        try:
            if not simulator.stdout.readline().startswith("ready"):
                fail("hvcsim did not start")
            run_in_tmux(env["FCI_REGISTRY"], "calibrator.sock", "properties", f"FCI_COM1={link}")
            try:
                for number, (step, caption, help_call) in enumerate(dialog_steps.CALIBRATOR_STEPS):
                    if step != "shown":
                        press(step)
                    wanted = (caption, help_call)
                    shown = wait_for(lambda s: calibrator_shown_as(s, wanted),
                                     f"calibrator step {number} {step}: {wanted}")
                    if caption == "Calibrator  Properties":
                        values = {i: calibrator_field(shown, label) for i, label in CALIBRATOR_LABELS.items()}
                        if values != dialog_steps.CALIBRATOR_SHOWN:
                            fail(f"calibrator step {number} {step}: the summary shows {values}", shown)
                    if caption == "Calibrator Driver Properties" and (
                            field(shown, FIELD_ROWS["retries"]), field(shown, FIELD_ROWS["timeout"])) != ("7", "5000"):
                        fail("the Driver Properties over the summary do not show the saved settings", shown)
            finally:
                subprocess.run(tmux + ["kill-server"], capture_output=True)
        finally:
            simulator.terminate()
            simulator.wait(timeout=10)
    print("ok")


if __name__ == "__main__":
    main()
