"""The installer's registry rows from a registry script: what each script form becomes, the
script's own errors, and the rows of the module's real script and type library header.

Usage: registration_rows_test.py SOURCE_DIR
"""
import os
import sys
import unittest

SOURCE = os.path.abspath(sys.argv.pop(1))
sys.path.insert(0, os.path.join(SOURCE, "packaging", "windows"))
import make_msi  # noqa: E402
import registration_rows as rows  # noqa: E402

SCRIPT = """HKCR
{
	Maker.Thing.1 = s 'It''s a thing'
	{
		CLSID = s '{AAAAAAAA-0000-0000-0000-000000000001}'
	}
	NoRemove CLSID
	{
		ForceRemove {AAAAAAAA-0000-0000-0000-000000000001} = s 'Thing [100%%] sure'
		{
			InprocServer32 = s '%MODULE%'
			{
				val ThreadingModel = s 'Both'
				val Mark = s '#1'
				val Count = d 7
			}
			'Implemented Categories'
			{
				{cccccccc-0000-0000-0000-000000000000}
			}
		}
	}
}
"""
IDL = """[
	uuid(34305e11-72a9-11d3-bafd-0090275d5324),
	version(1.0),
	lcid(0x0409),
	helpstring("A Library")
]
library ALib
{
"""
CLASS = "CLSID\\{AAAAAAAA-0000-0000-0000-000000000001}"


def values(out):
    return {(component, a["Key"], a.get("Name"), a["Type"], a["Value"]) for component, items in out.elements.items()
            for a in items}


class RowsOfAScript(unittest.TestCase):
    def test_each_form_of_the_script_becomes_its_rows_with_its_texts_literal(self):
        out = make_msi.registration(SCRIPT, IDL, 8, 64)
        self.assertEqual(values(out), {
            ("Shared", "Maker.Thing.1", None, "string", "It's a thing"),
            ("Shared", "Maker.Thing.1\\CLSID", None, "string", "{AAAAAAAA-0000-0000-0000-000000000001}"),
            ("ByUnregistration", CLASS, None, "string", "Thing [\\[]100%[\\]] sure"),
            ("Module", CLASS + "\\InprocServer32", None, "string", "[#HVC740.DLL]"),
            ("Module", CLASS + "\\InprocServer32", "ThreadingModel", "string", "Both"),
            ("Module", CLASS + "\\InprocServer32", "Mark", "string", "##1"),
            ("Module", CLASS + "\\InprocServer32", "Count", "integer", "#7"),
            ("Shared", "TypeLib\\{34305E11-72A9-11D3-BAFD-0090275D5324}\\1.0", None, "string", "A Library"),
            ("Module", "TypeLib\\{34305E11-72A9-11D3-BAFD-0090275D5324}\\1.0\\409\\win64", None, "string",
             "[#HVC740.DLL]"),
            ("Shared", "TypeLib\\{34305E11-72A9-11D3-BAFD-0090275D5324}\\1.0\\FLAGS", None, "string", "8"),
            ("ByUnregistration", "TypeLib\\{34305E11-72A9-11D3-BAFD-0090275D5324}\\1.0\\HELPDIR", None, "string",
             "[ProgramFiles64Folder]HVC740"),
        })
        # The ForceRemove key is deleted with its subtree on install; the empty key is created,
        # its parent that holds nothing else deleted on uninstall; NoRemove CLSID has no row.
        sql = "\n".join(out.sql)
        self.assertIn(f"'{CLASS}', '-', 'Module')", sql)
        self.assertIn(f"'{CLASS}\\Implemented Categories\\{{cccccccc-0000-0000-0000-000000000000}}', '+', 'Module')",
                      sql)
        self.assertIn(f"'{CLASS}\\Implemented Categories', '-', 'Module')", sql)
        self.assertNotIn("'CLSID'", sql)
        # One key path for each registry-only component, none for the module's (its file).
        for component, expected in (("Shared", 1), ("ByUnregistration", 1), ("Module", 0)):
            self.assertEqual(sum("KeyPath" in a for a in out.elements[component]), expected, component)

    def test_a_script_that_cannot_be_read_is_refused(self):
        cases = [
            ("HKCR { A = s 'open }", "not closed"),
            ("HKCR { A = s '%OTHER%' }", "no replacement"),
            ("HKCR { A = x 'y' }", "value type"),
            ("HKCR { A { }", "ends too early"),
            ("HKCR { } more", "after the end"),
            ("HKCU { }", "expected 'HKCR'"),
        ]
        for script, message in cases:
            with self.subTest(script=script):
                with self.assertRaisesRegex(rows.ScriptError, message):
                    rows.parse_script(script, {"MODULE": "m"})

    def test_the_flags_of_a_compiled_library(self):
        header = b"MSFT" + bytes(24) + (1).to_bytes(4, "little")
        self.assertEqual(rows.typelib_flags(header), 1 | rows.LIBFLAG_FHASDISKIMAGE)
        with self.assertRaises(rows.ScriptError):
            rows.typelib_flags(b"SLTG" + bytes(28))


class RowsOfTheModule(unittest.TestCase):
    def test_the_modules_script_registers_four_classes_each_with_its_file_in_the_module(self):
        with open(os.path.join(SOURCE, "resources", "hvc740.rgs"), encoding="utf-8") as f:
            script = f.read()
        with open(os.path.join(SOURCE, "resources", "hvc740.idl"), encoding="utf-8") as f:
            idl = f.read()
        out = make_msi.registration(script, idl, 8, 32)
        servers = [a for a in out.elements["Module"] if a["Key"].endswith("\\InprocServer32") and "Name" not in a]
        self.assertEqual(len(servers), 4)
        self.assertTrue(all(a["Value"] == "[#HVC740.DLL]" for a in servers))
        self.assertEqual(sum("RemoveRegistry" in q for q in out.sql), 4)
        # The settings live under the first class: its display name is left to unregistration.
        self.assertEqual([a["Key"] for a in out.elements["ByUnregistration"] if "Name" not in a][0],
                         "CLSID\\{FF5EFD4D-7B15-11D1-B326-00001CBE02AA}")


if __name__ == "__main__":
    unittest.main(verbosity=2)
