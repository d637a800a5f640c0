#!/usr/bin/env python3
"""Builds the Windows installer of one module width with wixl (msitools).

    make_msi.py --bits 32|64 --version X.Y.Z --module HVC740.DLL --host fci.exe
                --script resources/hvc740.rgs --idl resources/hvc740.idl --typelib hvc740.tlb
                --output FILE.msi

The package installs HVC740.DLL and fci.exe in Program Files\\HVC740 (on 64-bit Windows the
32-bit package in Program Files (x86)) and registers the classes and the type library with the
keys DllRegisterServer writes, in the registry view of the module's width, read from the
module's own registry script (registration_rows.py). Uninstalling leaves what regsvr32 /u
leaves: the module's own unregistration runs first (uninstall_rows), then the package removes
its files and keys.

wixl writes no RemoveRegistry table, no Registry row for a key without values, no custom action
and no permanent component, so those rows are added to the package afterwards with msibuild
(msitools too):
- a ForceRemove key of the script is deleted with its whole subtree when the package installs
  (RemoveRegistry, name "-"), as registration deletes it before writing it anew;
- a key the script names without values ("Implemented Categories\\{category}") is created
  ("+"), and its parent that holds nothing else is deleted with it on uninstall ("-");
- the uninstall step and its permanent component (uninstall_rows).

The keys both registry views share (the ProgIDs, the category, the type library's description)
are one component of the same code in both packages (a 32-bit component in either), so Windows
Installer counts the products that hold it and uninstalling one width keeps the ProgIDs while
the other is installed.

The output is written whole or not at all.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import uuid
from xml.sax.saxutils import quoteattr

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import registration_rows as rows  # noqa: E402

# Fixed for the life of the product: a package of one width upgrades the older packages of the
# same width only. The shared component's code is one for both widths.
UPGRADE_CODES = {32: "{6A0C4D0B-3F0E-4C53-9D0C-2C8E1F6B7A10}", 64: "{6A0C4D0B-3F0E-4C53-9D0C-2C8E1F6B7A20}"}
COMPONENT_CODES = {
    (32, "Module"): "{6A0C4D0B-3F0E-4C53-9D0C-2C8E1F6B7A11}",
    (32, "Host"): "{6A0C4D0B-3F0E-4C53-9D0C-2C8E1F6B7A12}",
    (32, "ByUnregistration"): "{6A0C4D0B-3F0E-4C53-9D0C-2C8E1F6B7A13}",
    (64, "Module"): "{6A0C4D0B-3F0E-4C53-9D0C-2C8E1F6B7A21}",
    (64, "Host"): "{6A0C4D0B-3F0E-4C53-9D0C-2C8E1F6B7A22}",
    (64, "ByUnregistration"): "{6A0C4D0B-3F0E-4C53-9D0C-2C8E1F6B7A23}",
    "Shared": "{6A0C4D0B-3F0E-4C53-9D0C-2C8E1F6B7A30}",
}
COMPONENTS = ("Module", "ByUnregistration", "Shared", "Host")
MSIDB_COMPONENT_REGISTRY_KEY_PATH = 4
MSIDB_COMPONENT_PERMANENT = 16
MSIDB_COMPONENT_64BIT = 256
# An executable in a folder (34), run from the installation script (1024) as the system (2048).
CUSTOM_ACTION_DEFERRED_EXE = 34 | 1024 | 2048
# Where self-unregistration runs: after InstallInitialize, before RemoveRegistryValues (2600).
UNREGISTER_SEQUENCE = 2210
PRODUCT_NAME = "Varek HVC 740 Field Calibrator Interface"
MANUFACTURER = "Varek"
FOLDER = "HVC740"
PROGRAM_FILES = {32: "ProgramFilesFolder", 64: "ProgramFiles64Folder"}
SYSTEM_FOLDER = {32: "SystemFolder", 64: "System64Folder"}
# A private property (not all capitals), so the folder cannot be moved from the command line:
# the type library's help folder is written from its fixed place.
INSTALL_FOLDER = "Hvc740Folder"
MODULE_FILE_ID = "HVC740.DLL"
MODULE_PATH = f"[#{MODULE_FILE_ID}]"  # the installed module's full path, as the package formats it
# Stand-ins for the two formatted texts while the script's own texts are made literal.
MODULE_MARK = "\x00module\x00"
HELP_MARK = "\x00help\x00"


def row_id(*parts):
    """A stable identifier for a table row, from what the row is."""
    return "r" + uuid.uuid5(uuid.NAMESPACE_URL, "\\".join(str(p) for p in parts)).hex


def formatted(text, bits):
    """A text of the script as a Registry value, which Windows Installer formats: brackets are
    escaped and a leading number sign doubled, so the text is written as it is; the stand-ins
    become the module's path and the help folder."""
    text = "".join("[\\[]" if c == "[" else "[\\]]" if c == "]" else c for c in text)
    if text.startswith("#"):
        text = "#" + text
    return text.replace(MODULE_MARK, MODULE_PATH).replace(HELP_MARK, f"[{PROGRAM_FILES[bits]}]{FOLDER}")


def sql_text(text):
    return "'" + text.replace("'", "''") + "'"


class Rows:
    """The registry rows of the package: those wixl writes as elements, per component, and
    those added with msibuild as SQL.

    Components: Module (the module file, its class keys and the type library's file, in the
    width's registry view); ByUnregistration (the values whose removal depends on what else is
    there when the package is removed: the display name of the class whose key holds the
    settings, and the type library's help folder, which the other width may still use); Shared
    (what both views share: the ProgIDs, the category, the type library's description and
    flags)."""

    def __init__(self, settings_key, bits):
        self.settings_key = settings_key
        self.bits = bits
        self.elements = {"Module": [], "ByUnregistration": [], "Shared": []}
        self.sql = []

    def component_of(self, path, default_value):
        upper = path.upper()
        last = upper.rsplit("\\", 1)[-1]
        if (path == self.settings_key and default_value) or (upper.startswith("TYPELIB\\") and last == "HELPDIR"):
            return "ByUnregistration"
        if upper.startswith("CLSID\\"):
            return "Module"
        if upper.startswith("TYPELIB\\") and last in ("WIN32", "WIN64"):
            return "Module"
        return "Shared"

    def value(self, path, name, kind, text):
        component = self.component_of(path, name is None)
        if kind == "d" and not text.isdigit():
            raise rows.ScriptError(f"{path}: {text!r} is not a number")
        value = formatted(text, self.bits) if kind == "s" else "#" + text
        attributes = {"Root": "HKCR", "Key": path, "Type": "string" if kind == "s" else "integer", "Value": value}
        if name is not None:
            attributes["Name"] = name
        if component != "Module" and not self.elements[component]:
            attributes["KeyPath"] = "yes"  # the Module component's key path is the module file
        self.elements[component].append(attributes)

    def registry_row(self, path, name):
        self.sql.append("INSERT INTO `Registry` (`Registry`, `Root`, `Key`, `Name`, `Component_`) VALUES "
                        f"({sql_text(row_id('Registry', path, name))}, 0, {sql_text(path)}, {sql_text(name)}, "
                        f"{sql_text(self.component_of(path, False))})")

    def remove_on_install(self, path):
        self.sql.append("INSERT INTO `RemoveRegistry` (`RemoveRegistry`, `Root`, `Key`, `Name`, `Component_`) VALUES "
                        f"({sql_text(row_id('RemoveRegistry', path))}, 0, {sql_text(path)}, '-', "
                        f"{sql_text(self.component_of(path, False))})")


def add_key(out, key, parent=None):
    if key.force_remove:
        out.remove_on_install(key.path)
    if key.default is not None:
        out.value(key.path, None, "s", key.default)
    for name, kind, text in key.values:
        out.value(key.path, name, kind, text)
    if key.default is None and not key.values and not key.children and not key.no_remove:
        # A key the script names without values: created, and removed with its parent when
        # that parent holds nothing else the script names.
        out.registry_row(key.path, "+")
        if parent is not None and parent.default is None and not parent.values and len(parent.children) == 1:
            out.registry_row(parent.path, "-")
        else:
            out.registry_row(key.path, "-")
    for child in key.children:
        add_key(out, child, key)


def registration(script_text, idl_text, library_flags, bits):
    keys = rows.parse_script(script_text, {"MODULE": MODULE_MARK})
    # The driver keeps its settings under the first class's key.
    classes = [key for key in rows.walk(keys) if key.force_remove and key.path.upper().startswith("CLSID\\")]
    if not classes:
        raise rows.ScriptError("the script registers no class")
    out = Rows(classes[0].path, bits)
    for key in keys:
        add_key(out, key)
    header = rows.parse_typelib_header(idl_text)
    # The help directory is the module's folder without the final backslash that a folder's
    # property always has: its parent's property and its name.
    add_key(out, rows.typelib_keys(header, library_flags, bits, MODULE_MARK, HELP_MARK))
    return out


def element(name, attributes, children=(), indent=""):
    text = indent + "<" + name + "".join(f" {k}={quoteattr(v)}" for k, v in attributes.items())
    if not children:
        return text + "/>\n"
    return text + ">\n" + "".join(children) + indent + "</" + name + ">\n"


def wix_source(out, bits, version, module, host):
    win64 = "yes" if bits == 64 else "no"
    inner = " " * 12

    def component(name, win64_flag, items):
        guid = COMPONENT_CODES["Shared"] if name == "Shared" else COMPONENT_CODES[(bits, name)]
        return element("Component", {"Id": name, "Guid": guid, "Win64": win64_flag}, items, " " * 10)

    def values(name):
        return [element("RegistryValue", a, indent=inner) for a in out.elements[name]]

    components = [
        component("Module", win64, [element("File", {"Id": MODULE_FILE_ID, "Name": "HVC740.DLL", "Source": module,
                                                     "KeyPath": "yes"}, indent=inner)] + values("Module")),
        component("ByUnregistration", win64, values("ByUnregistration")),
        component("Shared", "no", values("Shared")),
        component("Host", win64, [element("File", {"Id": "fci.exe", "Name": "fci.exe", "Source": host,
                                                   "KeyPath": "yes"}, indent=inner)]),
    ]
    folder = element("Directory", {"Id": INSTALL_FOLDER, "Name": FOLDER}, components, " " * 8)
    program_files = element("Directory", {"Id": PROGRAM_FILES[bits]}, [folder], " " * 6)
    system = element("Directory", {"Id": SYSTEM_FOLDER[bits]}, indent=" " * 6)
    target = element("Directory", {"Id": "TARGETDIR", "Name": "SourceDir"}, [program_files, system], " " * 4)
    feature = element("Feature", {"Id": "Driver", "Title": PRODUCT_NAME, "Level": "1"},
                      [element("ComponentRef", {"Id": c}, indent=" " * 6) for c in COMPONENTS], " " * 4)
    product = element("Product", {
        "Id": "*", "Name": f"{PRODUCT_NAME} ({bits}-bit)", "Language": "1033", "Version": version,
        "Manufacturer": MANUFACTURER, "UpgradeCode": UPGRADE_CODES[bits]}, [
        element("Package", {"InstallerVersion": "200", "Compressed": "yes", "InstallScope": "perMachine",
                            "Description": f"{PRODUCT_NAME} {version} ({bits}-bit)"}, indent=" " * 4),
        element("MajorUpgrade", {"DowngradeErrorMessage": f"A newer version of the {bits}-bit {PRODUCT_NAME} is "
                                 "already installed."}, indent=" " * 4),
        element("Media", {"Id": "1", "Cabinet": "hvc740.cab", "EmbedCab": "yes"}, indent=" " * 4),
        target, feature], "  ")
    return ('<?xml version="1.0" encoding="utf-8"?>\n'
            + element("Wix", {"xmlns": "http://schemas.microsoft.com/wix/2006/wi"}, [product]))


def uninstall_rows(bits):
    """Uninstalling unregisters the module with its own DllUnregisterServer while its file and
    keys are all still there, before the package removes its own rows. That removes the class
    keys but leaves the first class's key, with its display name, when the driver stored its
    settings under it, and the type library's help folder while the other width's library is
    registered: what no table of a package can say. Those values are therefore a permanent
    component, which the package's own removal leaves to the module. (wixl writes neither the
    custom action nor a permanent component.)"""
    attributes = MSIDB_COMPONENT_REGISTRY_KEY_PATH | MSIDB_COMPONENT_PERMANENT
    if bits == 64:
        attributes |= MSIDB_COMPONENT_64BIT
    command = f'"[{SYSTEM_FOLDER[bits]}]regsvr32.exe" /s /u "{MODULE_PATH}"'
    return [
        f"UPDATE `Component` SET `Attributes` = {attributes} WHERE `Component` = 'ByUnregistration'",
        "INSERT INTO `CustomAction` (`Action`, `Type`, `Source`, `Target`) VALUES "
        f"('UnregisterModule', {CUSTOM_ACTION_DEFERRED_EXE}, {sql_text(SYSTEM_FOLDER[bits])}, {sql_text(command)})",
        "INSERT INTO `InstallExecuteSequence` (`Action`, `Condition`, `Sequence`) VALUES "
        f"('UnregisterModule', 'REMOVE=\"ALL\"', {UNREGISTER_SEQUENCE})",
    ]


REMOVE_REGISTRY_TABLE = ("CREATE TABLE `RemoveRegistry` (`RemoveRegistry` CHAR(72) NOT NULL, `Root` INT NOT NULL, "
                         "`Key` CHAR(255) NOT NULL LOCALIZABLE, `Name` CHAR(255) LOCALIZABLE, "
                         "`Component_` CHAR(72) NOT NULL PRIMARY KEY `RemoveRegistry`)")


def build(arguments):
    with open(arguments.script, encoding="utf-8") as f:
        script_text = f.read()
    with open(arguments.idl, encoding="utf-8") as f:
        idl_text = f.read()
    with open(arguments.typelib, "rb") as f:
        library_flags = rows.typelib_flags(f.read(0x20))
    out = registration(script_text, idl_text, library_flags, arguments.bits)
    # wixl takes the files by names relative to the folder it runs in: they are copied there.
    source = wix_source(out, arguments.bits, arguments.version, "HVC740.DLL", "fci.exe")
    folder = os.path.dirname(os.path.abspath(arguments.output))
    with tempfile.TemporaryDirectory(dir=folder) as work:
        shutil.copyfile(arguments.module, os.path.join(work, "HVC740.DLL"))
        shutil.copyfile(arguments.host, os.path.join(work, "fci.exe"))
        wxs = os.path.join(work, "hvc740.wxs")
        with open(wxs, "w", encoding="utf-8") as f:
            f.write(source)
        if arguments.keep_source:
            with open(arguments.keep_source, "w", encoding="utf-8") as f:
                f.write(source)
        package = os.path.join(work, "package.msi")
        wixl = subprocess.run(["wixl", "-a", "x64" if arguments.bits == 64 else "x86", "-o", package, wxs],
                              capture_output=True, text=True, cwd=work)
        if wixl.returncode != 0 or not os.path.exists(package):
            raise SystemExit(f"make_msi: wixl did not build {arguments.output}: {wixl.stderr.strip()} "
                             "(msitools 0.101 or later: scripts/setup.sh --windows)")
        queries = [REMOVE_REGISTRY_TABLE] + out.sql + uninstall_rows(arguments.bits)
        for query in queries:
            added = subprocess.run(["msibuild", package, "-q", query], capture_output=True, text=True)
            if added.returncode != 0:
                raise SystemExit(f"make_msi: {arguments.output} not written, msibuild refused {query!r}: "
                                 f"{added.stderr.strip()}")
        os.replace(package, arguments.output)


def main():
    parser = argparse.ArgumentParser(description="Builds the MSI package of one module width.")
    parser.add_argument("--bits", type=int, choices=(32, 64), required=True)
    parser.add_argument("--version", required=True, help="the product version, X.Y.Z")
    parser.add_argument("--module", required=True, help="HVC740.DLL of that width")
    parser.add_argument("--host", required=True, help="fci.exe of that width")
    parser.add_argument("--script", required=True, help="the module's registry script")
    parser.add_argument("--idl", required=True, help="the type library's source")
    parser.add_argument("--typelib", required=True, help="the compiled type library the module holds")
    parser.add_argument("--output", required=True)
    parser.add_argument("--keep-source", help="also write the generated WiX source here")
    arguments = parser.parse_args()
    # A product version as Windows Installer compares it.
    parts = arguments.version.split(".")
    limits = (255, 255, 65535)
    if len(parts) != 3 or not all(p.isdigit() and int(p) <= limit for p, limit in zip(parts, limits)):
        parser.error(f"version {arguments.version!r} is not X.Y.Z with X and Y at most 255 and Z at most 65535")
    try:
        build(arguments)
    except (OSError, rows.ScriptError) as error:
        raise SystemExit(f"make_msi: {arguments.output} not written: {error}")


if __name__ == "__main__":
    main()
