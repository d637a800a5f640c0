"""The steps a user takes in the property dialogs and what each step shows, one table for
every dialog backend: driver_properties_test.py types them at a real terminal (the curses
dialogs), tests/windows/dialogs_wine_test.py through the system's keyboard input under Wine
(the system's dialogs). Both must show the same values and messages and leave the same saved
settings.

Steps: tab, enter, escape, backspace, f1 (the help key), help (the Help button, pressed by its
mnemonic while the focus is on a button), driver (the Driver Properties button, the same way),
type:TEXT (each character as its key), paste:TEXT (TEXT on the clipboard, then the keyboard's
paste), shift-insert (the other paste key), paste-request (a paste request to the focused
field, as the edit's context menu makes one).

Each row of a Driver Properties table: the step, then the retry count and the timeout fields
as shown after it (None once the dialog is closed), the message box's text (None when no box is
shown) and the help call the step made ("contents", "topic N", or None).
"""

RANGE = "Entry out of range.\nValue reset to nearest valid value."

# Over the stored defaults 3 and 1000 (the focus starts on OK): a letter and every kind of paste
# refused, each value out of range reset to the nearest valid one with the message and the
# focus on its field (whose text is then selected), an empty or unconvertible retry count given
# the upper bound with the timeout not read, and OK with both values in range saves them.
DRIVER_SAVE = [
    # step             retries timeout box    help
    ("shown",          "3",    "1000", None,  None),
    ("tab",            "3",    "1000", None,  None),
    ("tab",            "3",    "1000", None,  None),
    ("tab",            "3",    "1000", None,  None),  # the retry count, its text selected
    ("type:x",         "3",    "1000", None,  None),
    ("paste:45",       "3",    "1000", None,  None),
    ("shift-insert",   "3",    "1000", None,  None),
    ("paste-request",  "3",    "1000", None,  None),
    ("type:2",         "2",    "1000", None,  None),
    ("tab",            "2",    "1000", None,  None),
    ("type:2500",      "2",    "2500", None,  None),
    ("enter",          "3",    "2500", RANGE, None),  # below 3
    ("enter",          "3",    "2500", None,  None),
    ("backspace",      "",     "2500", None,  None),
    ("enter",          "10",   "2500", RANGE, None),  # empty: the upper bound, not the lower
    ("enter",          "10",   "2500", None,  None),
    ("type:300",       "300",  "2500", None,  None),
    ("enter",          "10",   "2500", RANGE, None),  # more than a byte holds
    ("enter",          "10",   "2500", None,  None),
    ("type:7",         "7",    "2500", None,  None),
    ("tab",            "7",    "2500", None,  None),
    ("type:99",        "7",    "99",   None,  None),
    ("enter",          "7",    "100",  RANGE, None),  # below 100
    ("enter",          "7",    "100",  None,  None),
    ("type:5001",      "7",    "5001", None,  None),
    ("enter",          "7",    "5000", RANGE, None),  # above 5000
    ("enter",          "7",    "5000", None,  None),
    ("enter",          None,   None,   None,  None),  # both in range: saved and closed
]
DRIVER_SAVED = {"Retries": 7, "RetryTimeoutMs": 5000, "PctMemUsable": 50}

# Over the saved 7 and 5000: the help key and the Help button, new values of which one is
# reset by a rejected OK, then Cancel: the settings stay as saved.
DRIVER_CANCEL = [
    ("shown",          "7",    "5000", None,  None),
    ("f1",             "7",    "5000", None,  "contents"),
    ("help",           "7",    "5000", None,  "topic 24"),
    ("tab",            "7",    "5000", None,  None),  # from the Help button to the retry count
    ("type:9",         "9",    "5000", None,  None),
    ("tab",            "9",    "5000", None,  None),
    ("type:20",        "9",    "20",   None,  None),
    ("enter",          "9",    "100",  RANGE, None),
    ("enter",          "9",    "100",  None,  None),
    ("escape",         None,   None,   None,  None),
]
DRIVER_CANCELLED = DRIVER_SAVED

# The instrument the Calibrator Properties dialog is shown for: hvcsim's options, and the
# files of its memory as (name, size in bytes) in a memory of CALIBRATOR_CAPACITY bytes.
CALIBRATOR_OPTIONS = ["--firmware", "V2.31", "--serial", "74099001", "--battery", "6.85", "--capacity", "10000"]
CALIBRATOR_FILES = [("PT-101", 1000), ("PT-102", 1000), ("PT-101.1", 500), ("PT-101.2", 500)]
# What the dialog shows of it: the fields by control id.
CALIBRATOR_SHOWN = {
    1005: "HVC740",    # model
    1007: "V2.31",     # firmware version
    1006: "74099001",  # serial number
    1011: "30.0",      # memory used, in percent, as the instrument says
    1009: "2",         # procedures
    1014: "1",         # as-found results
    1010: "6.85",      # battery voltage
}

# Rows: the step, the caption of the dialog that takes the keys afterwards (None once every
# dialog is closed) and the help call the step made. No Enter follows a button pressed by its
# mnemonic: the terminal dialogs then press the focused button, Wine's the default one.
CALIBRATOR_STEPS = [
    ("shown",  "Calibrator  Properties",       None),
    ("driver", "Calibrator Driver Properties", None),
    ("escape", "Calibrator  Properties",       None),
    ("f1",     "Calibrator  Properties",       "contents"),
    ("help",   "Calibrator  Properties",       "topic 23"),
    ("escape", None,                           None),
]
