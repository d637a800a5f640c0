"""What the Windows tests under Wine share: a Wine prefix of a test's own (with its own X
server on Xvfb and its own persistent wineserver), programs run in it, registry queries in
either view, and hvcsim behind the prefix's COM1.

A test class mixes in WinePrefixCase and calls make_prefix() from its setUpClass; every
cleanup is registered as a class cleanup, so a set-up that fails part-way still leaves
nothing running.
"""
import os
import shutil
import subprocess
import tempfile

CLASSES = [  # ProgID, CLSID, display name
    ("Varek.HVC740", "{FF5EFD4D-7B15-11D1-B326-00001CBE02AA}", "Varek HVC 740 Calibrator"),
    ("Varek.HVC410", "{0D4F7E13-549C-4e0e-B6CF-3224924DF9F1}", "Varek HVC 410 Calibrator"),
    ("Varek.HVC430", "{88BBD882-D3B4-4e02-BB23-7B005425E363}", "Varek HVC 430 Calibrator"),
    ("TormalindQ520", "{FF5EFD4E-7B15-11D1-B326-00001CBE02AA}", "Tormalind Q520 Calibrator"),
]
LIBID = "{34305E11-72A9-11D3-BAFD-0090275D5324}"
CATEGORY = "{ff5efd40-7b15-11d1-b326-00001cbe02aa}"
SETTINGS_KEY = "HKCR\\CLSID\\" + CLASSES[0][1] + "\\Data"
MODULE_FILES = ("HVC740.DLL", "fci.exe", "lifetime_host.exe")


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


def copy_prefix(template, prefix, home):
    """A new prefix as a copy of the prefix TEMPLATE/prefix that wineboot made with the home
    folder TEMPLATE/home and whose server has ended (scripts/test-windows.sh makes it once for
    every group): byte for byte a freshly booted prefix, but for the user's folders (Desktop,
    Documents, ...), which lead to HOME as wineboot makes them lead to its own."""
    copied = subprocess.run(["cp", "-a", os.path.join(template, "prefix"), prefix], capture_output=True, text=True)
    if copied.returncode != 0:
        raise RuntimeError(f"the Wine prefix {template}/prefix could not be copied: {copied.stderr}")
    template_home = os.path.join(template, "home")
    for folder, names, files in os.walk(os.path.join(prefix, "drive_c", "users")):
        for name in names + files:
            path = os.path.join(folder, name)
            if os.path.islink(path) and os.readlink(path) == template_home:
                os.remove(path)
                os.symlink(home, path)


class WinePrefixCase:
    """Class-level helpers; `top`, `prefix` and `env` exist once make_prefix() has run."""

    @classmethod
    def make_prefix(cls):
        # Cleanups run last first, also when the set-up fails part-way.
        cls.top = tempfile.mkdtemp(prefix="fci-wine-")
        cls.addClassCleanup(shutil.rmtree, cls.top, ignore_errors=True)
        cls.prefix = os.path.join(cls.top, "prefix")
        cls.env = {k: v for k, v in os.environ.items() if not k.startswith("FCI_")}
        cls.env.update(WINEPREFIX=cls.prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=",
                       HOME=cls.top)
        cls.start_display()
        # The persistent server ends only when told to, and takes the prefix's services with it.
        cls.addClassCleanup(cls.wine, "wineserver", "-w")
        cls.addClassCleanup(cls.wine, "wineserver", "-k")
        template = os.environ.get("FCI_WINE_TEMPLATE")
        if template:
            copy_prefix(template, cls.prefix, cls.top)
        else:
            boot = cls.wine("wineboot", "-i", timeout=240)
            if boot.returncode != 0:
                raise RuntimeError("wineboot failed: " + boot.stderr)
            cls.wine("wineserver", "-w")
        cls.start_wine_server()

    @classmethod
    def install(cls, build_dir, folder):
        """Copies the module, fci.exe and the tests' host of one build to C:\\FOLDER; returns
        the Windows path of the folder."""
        target = os.path.join(cls.prefix, "drive_c", folder)
        os.makedirs(target, exist_ok=True)
        for name in MODULE_FILES:
            shutil.copy(os.path.join(build_dir, "bin", name), target)
        return "C:\\" + folder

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
    def start_simulator(cls, hvcsim, memory, *options):
        """hvcsim on a pty behind the prefix's COM1, serving the memory folder; answers the
        process. Options go to hvcsim as they are (faults, --no-pacing)."""
        link = os.path.join(cls.top, "tty")
        simulator = subprocess.Popen([hvcsim, "--link", link, "--memory", memory, *options],
                                     stdout=subprocess.PIPE, text=True, env=cls.env)
        cls.addClassCleanup(stop, simulator)
        ready = simulator.stdout.readline()
        if not ready.startswith("ready"):
            raise RuntimeError("hvcsim did not start: " + ready)
        cls.point_com1(os.path.realpath(link))
        return simulator

    @classmethod
    def point_com1(cls, device):
        # COM1 of the prefix is its dosdevices/com1 link. Wine remakes the links of the serial
        # ports it finds when its server starts, from HKLM\Software\Wine\Ports where a port
        # is named there: so the port is named there, the server restarted, and the link set.
        if getattr(cls, "com1", None) != device:
            cls.wine("wine", "reg", "add", "HKLM\\Software\\Wine\\Ports", "/v", "COM1", "/d", device, "/f")
            cls.wine("wineserver", "-k")
            cls.wine("wineserver", "-w")
            cls.start_wine_server()
        com1 = os.path.join(cls.prefix, "dosdevices", "com1")
        if os.path.lexists(com1):
            os.remove(com1)
        os.symlink(device, com1)
        cls.com1 = device

    @classmethod
    def missing_port(cls, number):
        """COM<number> of the prefix leads to a device that does not exist."""
        link = os.path.join(cls.prefix, "dosdevices", f"com{number}")
        if os.path.lexists(link):
            os.remove(link)
        os.symlink(os.path.join(cls.top, "no-such-device"), link)

    def query(self, key, value=None, bits=None):
        """The lines of `reg query` for a key or one of its values in the registry view of
        `bits` (the class's own by default); None when it is not there."""
        view = f"/reg:{bits or self.bits}"
        command = ["wine", "reg", "query", key, view] + (["/v", value] if value is not None else [])
        run = self.wine(*command)
        return run.stdout if run.returncode == 0 else None

    def assert_value(self, key, value, expected_type, expected, bits=None):
        lines = self.query(key, value, bits)
        self.assertIsNotNone(lines, f"{key} has no value {value!r}")
        name = value if value != "" else "(Default)"
        found = [line.split(None, 2) if value != "" else line.strip().split("    ") for line in lines.splitlines()
                 if line.strip().startswith(name)]
        self.assertTrue(found, f"{key} {value!r}: {lines}")
        fields = [f.strip() for f in found[0] if f.strip()]
        self.assertEqual(fields[1:], [expected_type, expected], f"{key} {value!r}")
