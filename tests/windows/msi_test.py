"""The MSI packages of the Windows modules under Wine's msiexec, each width in a Wine prefix of
its own: the registry after `msiexec /i` and after `msiexec /x` compared, key by key as
`reg export` writes them, with what `regsvr32` and `regsvr32 /u` leave for the same module in
the same folder (unused, and after the driver stored its settings); the files in Program Files
(Program Files (x86) for the 32-bit package) and nothing of the package left after removal;
fci.exe as installed creating the driver against hvcsim on COM1; an upgrade from an older
package replacing the files, and the older package refused over the newer one. A last case
installs both widths side by side and removes one: the other is still created by ProgID.

Usage: msi_test.py HVCSIM BUILD_DIR
       msi_test.py HVCSIM --side-by-side BUILD_DIR_32 BUILD_DIR_64
Each BUILD_DIR holds bin/HVC740.DLL, bin/fci.exe, bin/lifetime_host.exe and msi/*.msi of one
Windows build (the package is built with the rest when msitools is installed).
"""
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

from wine_prefix import CATEGORY, CLASSES, LIBID, SETTINGS_KEY, WinePrefixCase, pe_machine_bits

HVCSIM = os.path.abspath(sys.argv[1])
SIDE_BY_SIDE = sys.argv[2:3] == ["--side-by-side"]
BUILD_DIRS = [os.path.abspath(d) for d in sys.argv[2 + SIDE_BY_SIDE:]]
MAKE_MSI = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "packaging", "windows", "make_msi.py")
SOURCE = os.path.join(os.path.dirname(MAKE_MSI), "..", "..")

# Every key the module's registration touches, from HKEY_CLASSES_ROOT.
KEYS = ([f"CLSID\\{clsid}" for _, clsid, _ in CLASSES]
        + [name for prog_id, _, _ in CLASSES for name in (prog_id, prog_id + ".1")]
        + [f"TypeLib\\{LIBID}", f"Component Categories\\{CATEGORY}"])
FIXED_FILE_INFO = b"\xbd\x04\xef\xfe"  # the signature of a version block's fixed part


def package_of(build_dir):
    found = glob.glob(os.path.join(build_dir, "msi", "*.msi"))
    if len(found) != 1:
        raise RuntimeError(f"{build_dir}/msi holds {len(found)} packages, not one (is msitools installed?)")
    return found[0]


def package_property(package, name):
    table = subprocess.run(["msiinfo", "export", package, "Property"], capture_output=True, text=True, check=True)
    for line in table.stdout.splitlines():
        fields = line.split("\t")
        if fields[0] == name:
            return fields[1]
    raise RuntimeError(f"{package} has no property {name}")


def older_module(module, target, minor_build):
    """A copy of the module whose file and product versions have `minor_build` in place of
    their low half: older than the module, and different from it byte for byte."""
    with open(module, "rb") as f:
        data = bytearray(f.read())
    at = data.find(FIXED_FILE_INFO)
    if at < 0:
        raise RuntimeError(f"{module} has no version block")
    for offset in (12, 20):  # dwFileVersionLS, dwProductVersionLS
        data[at + offset:at + offset + 4] = minor_build.to_bytes(4, "little")
    with open(target, "wb") as f:
        f.write(data)


class Installed(WinePrefixCase):
    """What both cases share: the module's folders, registry exports, regsvr32 and msiexec."""

    @classmethod
    def folder(cls, bits):
        return "C:\\Program Files (x86)\\HVC740" if bits == 32 else "C:\\Program Files\\HVC740"

    @classmethod
    def unix_folder_of(cls, bits):
        return os.path.join(cls.prefix, "drive_c", *cls.folder(bits).split("\\")[1:])

    @classmethod
    def copy_module(cls, build_dir, bits):
        os.makedirs(cls.unix_folder_of(bits))
        for name in ("HVC740.DLL", "fci.exe"):
            shutil.copy(os.path.join(build_dir, "bin", name), cls.unix_folder_of(bits))

    @classmethod
    def add_package(cls, path, name):
        shutil.copy(path, os.path.join(cls.prefix, "drive_c", name))
        return "C:\\" + name

    @classmethod
    def regsvr32(cls, bits, *options):
        run = cls.wine("wine", "regsvr32", "/s", *options, cls.folder(bits) + "\\HVC740.DLL")
        if run.returncode != 0:
            raise RuntimeError(f"regsvr32 {' '.join(options)}: {run.returncode} {run.stderr}")

    @classmethod
    def export(cls, bits):
        """{key: the text `reg export` writes for it, or None when it is not there}, in the
        registry view of `bits`."""
        keys = {}
        target = os.path.join(cls.top, "export.reg")
        for key in KEYS:
            run = cls.wine("wine", "reg", "export", "HKCR\\" + key, "Z:" + target.replace("/", "\\"), "/y",
                           f"/reg:{bits}")
            if run.returncode != 0:
                keys[key] = None
                continue
            with open(target, "rb") as f:
                text = f.read().decode("utf-16")
            os.remove(target)
            keys[key] = text.split("\n", 1)[1].strip()  # without the "Windows Registry Editor" line
        return keys

    def msiexec(self, *arguments):
        return self.wine("wine", "msiexec", *arguments, "/qn", timeout=300)

    def assert_msiexec(self, *arguments):
        run = self.msiexec(*arguments)
        self.assertEqual(run.returncode, 0, f"msiexec {' '.join(arguments)}: {run.stdout}{run.stderr}")

    def assert_registry(self, expected, after, bits):
        found = self.export(bits)
        for key in KEYS:
            self.assertEqual(found[key], expected[key], f"HKCR\\{key} in the {bits}-bit view after {after}")


class Package(Installed):
    """One width's package in a fresh prefix, with the module's own registration as reference."""

    build_dir = None  # set by the subclasses below

    @classmethod
    def setUpClass(cls):
        cls.bin = os.path.join(cls.build_dir, "bin")
        cls.bits = pe_machine_bits(os.path.join(cls.bin, "HVC740.DLL"))
        cls.make_prefix()
        cls.path = cls.folder(cls.bits)
        cls.unix_folder = cls.unix_folder_of(cls.bits)
        cls.package = cls.add_package(package_of(cls.build_dir), "new.msi")
        cls.start_simulator(HVCSIM, os.path.join(cls.top, "memory"), "--no-pacing")
        cls.untouched = cls.export(cls.bits)
        # The reference: the module registered by regsvr32 from the folder the package uses,
        # then unregistered, unused and after a session stored the settings.
        cls.copy_module(cls.build_dir, cls.bits)
        cls.regsvr32(cls.bits)
        cls.registered = cls.export(cls.bits)
        cls.regsvr32(cls.bits, "/u")
        cls.unregistered = cls.export(cls.bits)
        cls.regsvr32(cls.bits)
        cls.reference_session = cls.wine("wine", cls.path + "\\fci.exe", "id")
        cls.regsvr32(cls.bits, "/u")
        cls.unregistered_after_use = cls.export(cls.bits)
        cls.wine("wine", "reg", "delete", "HKCR\\CLSID\\" + CLASSES[0][1], "/f", f"/reg:{cls.bits}")
        shutil.rmtree(cls.unix_folder)

    def assert_registry(self, expected, after):
        super().assert_registry(expected, after, self.bits)

    def installed(self, name):
        return os.path.join(self.unix_folder, name)

    def file_bytes(self, path):
        with open(path, "rb") as f:
            return f.read()

    def product_installed(self, package_path):
        code = package_property(package_path, "ProductCode")
        key = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + code
        return self.query(key) is not None

    def test_a_install_writes_what_regsvr32_writes_and_the_host_creates_the_driver(self):
        self.assertEqual(self.reference_session.returncode, 0, self.reference_session.stderr)
        self.assertIsNotNone(self.registered[f"CLSID\\{CLASSES[0][1]}"])
        self.assert_msiexec("/i", self.package)
        self.assert_registry(self.registered, "msiexec /i")
        # The classes lie in the module's own view only.
        other = self.export(96 - self.bits)
        for _, clsid, _ in CLASSES:
            self.assertIsNone(other[f"CLSID\\{clsid}"], f"{clsid} in the {96 - self.bits}-bit view")
        for name in ("HVC740.DLL", "fci.exe"):
            self.assertEqual(self.file_bytes(self.installed(name)), self.file_bytes(os.path.join(self.bin, name)), name)

        session = self.wine("wine", self.path + "\\fci.exe", "id")
        self.assertEqual(session.returncode, 0, session.stdout + session.stderr)
        self.assertIn("model: HVC740", session.stdout)
        self.assert_value(SETTINGS_KEY, "Retries", "REG_DWORD", "0x3")

    def test_b_uninstall_leaves_what_regsvr32_u_leaves(self):
        # After a session: the first class's key stays with its display name and the settings.
        self.assert_msiexec("/x", self.package)
        self.assert_registry(self.unregistered_after_use, "msiexec /x after a session")
        self.assertFalse(os.path.exists(self.unix_folder), "the package's folder is still there")
        # Unused: nothing stays, as before anything was installed.
        self.wine("wine", "reg", "delete", "HKCR\\CLSID\\" + CLASSES[0][1], "/f", f"/reg:{self.bits}")
        self.assert_msiexec("/i", self.package)
        self.assert_msiexec("/x", self.package)
        self.assert_registry(self.unregistered, "msiexec /x unused")
        self.assertEqual(self.unregistered, self.untouched)
        self.assertFalse(self.product_installed(os.path.join(self.prefix, "drive_c", "new.msi")))

    def test_c_upgrade_from_an_older_package_replaces_the_files(self):
        work = tempfile.mkdtemp(dir=self.top)
        version = package_property(package_of(self.build_dir), "ProductVersion")
        major, minor, build = (int(part) for part in version.split("."))
        self.assertGreater(build, 0, "the older package needs a lower build number")
        module = os.path.join(work, "HVC740.DLL")
        older_module(os.path.join(self.bin, "HVC740.DLL"), module, (build - 1) << 16)
        older_path = os.path.join(work, "older.msi")
        made = subprocess.run([sys.executable, MAKE_MSI, "--bits", str(self.bits), "--version",
                               f"{major}.{minor}.{build - 1}", "--module", module, "--host",
                               os.path.join(self.bin, "fci.exe"), "--script",
                               os.path.join(SOURCE, "resources", "hvc740.rgs"), "--idl",
                               os.path.join(SOURCE, "resources", "hvc740.idl"), "--typelib",
                               os.path.join(self.build_dir, "resources", "hvc740.tlb"), "--output", older_path],
                              capture_output=True, text=True)
        self.assertEqual(made.returncode, 0, made.stderr)
        older = self.add_package(older_path, "older.msi")

        self.assert_msiexec("/i", older)
        self.assertEqual(self.file_bytes(self.installed("HVC740.DLL")), self.file_bytes(module))
        self.assertTrue(self.product_installed(older_path))
        session = self.wine("wine", self.path + "\\fci.exe", "id")
        self.assertEqual(session.returncode, 0, session.stdout + session.stderr)

        self.assert_msiexec("/i", self.package)
        self.assertEqual(self.file_bytes(self.installed("HVC740.DLL")),
                         self.file_bytes(os.path.join(self.bin, "HVC740.DLL")))
        self.assertFalse(self.product_installed(older_path), "the older product is still installed")
        self.assertTrue(self.product_installed(package_of(self.build_dir)))
        # Registered anew, as regsvr32 registers again: the stored settings are gone with the key.
        self.assert_registry(self.registered, "the upgrade")

        refused = self.msiexec("/i", older)
        self.assertNotEqual(refused.returncode, 0, "the older package installed over the newer one")
        self.assertEqual(self.file_bytes(self.installed("HVC740.DLL")),
                         self.file_bytes(os.path.join(self.bin, "HVC740.DLL")))

        self.assert_msiexec("/x", self.package)
        self.assert_registry(self.untouched, "removing the upgraded package")
        self.assertFalse(os.path.exists(self.unix_folder))


class BothPackages(Installed):
    """The two widths' packages installed side by side in one 64-bit prefix, against the two
    modules registered side by side by regsvr32 in the same folders: removing one package
    leaves what unregistering that module leaves, in both views, and the other is still created
    by every ProgID."""

    builds = {}  # bits: build folder, set below

    @classmethod
    def setUpClass(cls):
        cls.bits = 64
        cls.make_prefix()
        cls.packages = {bits: cls.add_package(package_of(build), f"hvc740-{bits}.msi")
                        for bits, build in cls.builds.items()}
        cls.host = cls.install(cls.builds[64], "host64")
        cls.untouched = {bits: cls.export(bits) for bits in (32, 64)}
        for bits, build in cls.builds.items():
            cls.copy_module(build, bits)
        cls.regsvr32(32)
        cls.regsvr32(64)
        cls.registered = {bits: cls.export(bits) for bits in (32, 64)}
        cls.regsvr32(32, "/u")
        cls.only_64 = {bits: cls.export(bits) for bits in (32, 64)}
        cls.regsvr32(64, "/u")
        for bits in (32, 64):
            shutil.rmtree(cls.unix_folder_of(bits))

    def test_removing_the_32_bit_package_leaves_what_unregistering_its_module_leaves(self):
        self.assert_msiexec("/i", self.packages[32])
        self.assert_msiexec("/i", self.packages[64])
        for bits in (32, 64):
            self.assert_registry(self.registered[bits], "installing both", bits)
        self.assert_msiexec("/x", self.packages[32])
        for bits in (32, 64):
            self.assert_registry(self.only_64[bits], "removing the 32-bit package", bits)
        prog_ids = [name for prog_id, _, _ in CLASSES for name in (prog_id, prog_id + ".1")]
        run = self.wine("wine", self.host + "\\lifetime_host.exe", "create", *prog_ids)
        lines = re.findall(r"^(\S+): CLSIDFromProgID (\S+), CoCreateInstance (\S+)", run.stdout, re.M)
        self.assertEqual(len(lines), len(prog_ids), run.stdout + run.stderr)
        for prog_id, found, created in lines:
            self.assertEqual((int(found, 16), int(created, 16)), (0, 0), f"{prog_id} from the 64-bit host")
        self.assert_msiexec("/x", self.packages[64])
        for bits in (32, 64):
            self.assert_registry(self.untouched[bits], "removing both", bits)


def load_tests(loader, standard_tests, pattern):
    suite = unittest.TestSuite()
    if SIDE_BY_SIDE:
        widths = {pe_machine_bits(os.path.join(d, "bin", "HVC740.DLL")): d for d in BUILD_DIRS}
        if sorted(widths) != [32, 64]:
            sys.exit("msi: --side-by-side takes a 32-bit and a 64-bit build")
        case = type("BothPackages_side_by_side", (BothPackages, unittest.TestCase), {"builds": widths})
        return loader.loadTestsFromTestCase(case)
    for build_dir in BUILD_DIRS:
        name = "Package_" + os.path.basename(build_dir).replace("-", "_")
        case = type(name, (Package, unittest.TestCase), {"build_dir": build_dir})
        suite.addTests(loader.loadTestsFromTestCase(case))
    return suite


if __name__ == "__main__":
    suite = load_tests(unittest.defaultTestLoader, None, None)
    expected = suite.countTestCases()
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    # A prefix that could not be made runs none of its tests: they count as failed.
    passed = result.testsRun - len({id(t) for t, _ in result.failures + result.errors})
    print(f"msi: {passed} passed, {expected - passed} failed")
    sys.exit(0 if result.wasSuccessful() and passed == expected > 0 else 1)
