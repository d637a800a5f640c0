"""The registry rows an installer writes for the module, read from the same sources the module
registers itself from: the registry script (resources/hvc740.rgs, applied by DllRegisterServer)
and the type library's header in resources/hvc740.idl (what RegisterTypeLib writes for it).
Nothing here repeats a key by hand, so the installer and regsvr32 cannot drift apart.

A script key becomes a ScriptKey with its default value, named values, children and flags
(NoRemove, ForceRemove), all under HKEY_CLASSES_ROOT.
"""
import re
from dataclasses import dataclass, field


@dataclass
class ScriptKey:
    name: str
    path: str  # from HKEY_CLASSES_ROOT, backslash-separated
    default: str | None = None
    values: list = field(default_factory=list)  # (name, kind "s" or "d", text)
    children: list = field(default_factory=list)
    no_remove: bool = False
    force_remove: bool = False


class ScriptError(ValueError):
    pass


def tokens(text):
    """Words separated by white space; a single-quoted string is one word (its doubled quotes
    made single), kept apart from a bare word by its kind."""
    out = []
    i = 0
    while i < len(text):
        c = text[i]
        if c.isspace():
            i += 1
        elif c == "'":
            j = i + 1
            chars = []
            while True:
                if j >= len(text):
                    raise ScriptError("a quoted string is not closed")
                if text[j] == "'":
                    if text[j + 1:j + 2] == "'":
                        chars.append("'")
                        j += 2
                        continue
                    break
                chars.append(text[j])
                j += 1
            out.append(("quoted", "".join(chars)))
            i = j + 1
        else:
            j = i
            while j < len(text) and not text[j].isspace():
                j += 1
            out.append(("word", text[i:j]))
            i = j
    return out


class _Reader:
    def __init__(self, text):
        self.items = tokens(text)
        self.at = 0

    def peek(self):
        return self.items[self.at] if self.at < len(self.items) else (None, None)

    def take(self, expected=None):
        kind, word = self.peek()
        if kind is None:
            raise ScriptError("the script ends too early")
        if expected is not None and (kind != "word" or word != expected):
            raise ScriptError(f"expected {expected!r}, found {word!r}")
        self.at += 1
        return kind, word

    def is_word(self, word):
        return self.peek() == ("word", word)

    def typed_value(self):
        self.take("=")
        _, kind = self.take()
        if kind not in ("s", "d"):
            raise ScriptError(f"value type {kind!r} is not s or d")
        _, text = self.take()
        return kind, text

    def key(self, parent):
        key = ScriptKey(name="", path="")
        while self.is_word("NoRemove") or self.is_word("ForceRemove"):
            _, flag = self.take()
            key.no_remove |= flag == "NoRemove"
            key.force_remove |= flag == "ForceRemove"
        _, key.name = self.take()
        key.path = f"{parent}\\{key.name}" if parent else key.name
        if self.is_word("="):
            kind, key.default = self.typed_value()
            if kind != "s":
                raise ScriptError(f"{key.path}: a default value must be a string")
        if self.is_word("{"):
            self.take("{")
            while not self.is_word("}"):
                if self.is_word("val"):
                    self.take("val")
                    _, name = self.take()
                    kind, text = self.typed_value()
                    key.values.append((name, kind, text))
                else:
                    key.children.append(self.key(key.path))
            self.take("}")
        return key


def parse_script(text, replacements):
    """The keys of a registry script under HKCR, in script order. %NAME% is replaced first
    (%% is one percent sign); a name not in `replacements` is an error."""
    def replace(match):
        name = match.group(1)
        if name == "":
            return "%"
        if name not in replacements:
            raise ScriptError(f"no replacement for %{name}%")
        return replacements[name]

    reader = _Reader(re.sub(r"%([A-Za-z0-9_]*)%", replace, text))
    reader.take("HKCR")
    reader.take("{")
    keys = []
    while not reader.is_word("}"):
        keys.append(reader.key(""))
    reader.take("}")
    if reader.peek()[0] is not None:
        raise ScriptError("text after the end of the script")
    return keys


def walk(keys):
    for key in keys:
        yield key
        yield from walk(key.children)


@dataclass
class TypeLibHeader:
    libid: str
    version: str
    lcid: int
    helpstring: str


def parse_typelib_header(idl_text):
    """The attributes of the `library` block of an IDL file."""
    match = re.search(r"\[([^\[\]]*)\]\s*library\s+\w+", idl_text)
    if not match:
        raise ScriptError("no library block")
    attributes = match.group(1)

    def attribute(name):
        found = re.search(name + r"\(\s*(\"[^\"]*\"|[^)]*)\s*\)", attributes)
        if not found:
            raise ScriptError(f"the library has no {name}")
        return found.group(1).strip().strip('"')

    return TypeLibHeader(libid="{" + attribute("uuid").upper() + "}", version=attribute("version"),
                         lcid=int(attribute("lcid"), 0), helpstring=attribute("helpstring"))


# The "has a disk image" library flag, which a library loaded from its file carries.
LIBFLAG_FHASDISKIMAGE = 8


def typelib_flags(tlb_bytes):
    """The library flags of a compiled type library (MSFT format, the field after its version),
    as RegisterTypeLib writes them for the library loaded from its file."""
    if len(tlb_bytes) < 0x20 or tlb_bytes[:4] != b"MSFT":
        raise ScriptError("the type library is not in the MSFT format")
    return (int.from_bytes(tlb_bytes[0x1C:0x20], "little") & 0xFFFF) | LIBFLAG_FHASDISKIMAGE


def typelib_keys(header, flags, bits, module_path, help_dir):
    """The keys RegisterTypeLib writes for a library held in the module: the library's
    description, its file for the platform of `bits`, its flags and help directory. (No
    interface keys: the library's interfaces are neither dual nor automation ones.)"""
    version = f"TypeLib\\{header.libid}\\{header.version}"
    locale = f"{version}\\{header.lcid:x}"
    platform_key = f"{locale}\\{'win64' if bits == 64 else 'win32'}"
    library = ScriptKey(name=header.libid, path=f"TypeLib\\{header.libid}")
    version_key = ScriptKey(name=header.version, path=version, default=header.helpstring)
    locale_key = ScriptKey(name=f"{header.lcid:x}", path=locale)
    locale_key.children.append(ScriptKey(name=platform_key.rsplit("\\", 1)[1], path=platform_key, default=module_path))
    version_key.children += [locale_key, ScriptKey(name="FLAGS", path=f"{version}\\FLAGS", default=str(flags)),
                             ScriptKey(name="HELPDIR", path=f"{version}\\HELPDIR", default=help_dir)]
    library.children.append(version_key)
    return library
