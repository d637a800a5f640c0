/*
 * Turns dialog templates into resource script text. RenderDialogScript walks the templates and
 * their controls and appends to one string, while the helpers translate style bits into symbolic
 * names. ControlStyle takes off the bits it has named, so that it can see what is left over. The
 * order of the names and the spacing are part of the result, because dialogs.rc has to be
 * identical to it.
 */
#include "resources/resource_script.h"

#include <cstdint>
#include <cstdio>
#include <string_view>

namespace res {
namespace {

namespace style = platform::style;

struct StyleName {
  std::uint32_t bits;
  const char* name;
};

// Composite bits first, so that WS_CAPTION is not also written as WS_BORDER.
constexpr StyleName kWindowStyles[] = {
    {style::Caption, "WS_CAPTION"},   {style::Popup, "WS_POPUP"},   {style::Visible, "WS_VISIBLE"},
    {style::Disabled, "WS_DISABLED"}, {style::Border, "WS_BORDER"}, {style::SysMenu, "WS_SYSMENU"},
    {style::TabStop, "WS_TABSTOP"},
};

void Append(std::string& names, const char* name) {
  if (!names.empty()) names += " | ";
  names += name;
}

// The window style bits of `bits` by name; the bits named are cleared.
void AppendWindowStyles(std::string& names, std::uint32_t& bits) {
  for (const StyleName& s : kWindowStyles) {
    // Every bit of an entry must be set: a plain nonzero test would call an edit box with only
    // Border a WS_CAPTION.
    if ((bits & s.bits) == s.bits) {
      Append(names, s.name);
      bits &= ~s.bits;
    }
  }
}

// The low bits mean different things for each class, so they are named first and the common window
// styles after them. kEdit becomes "ES_LEFT | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP".
std::string ControlStyle(const platform::DialogControlTemplate& control) {
  std::string names;
  std::uint32_t bits = control.style;
  const std::string_view cls = control.class_name;
  if (cls == platform::kButtonClass) {
    Append(names, (bits & 0x0F) == style::DefPushButton ? "BS_DEFPUSHBUTTON" : "BS_PUSHBUTTON");
    bits &= ~0x0Fu;
  } else if (cls == platform::kStaticClass) {
    // The alignment is a two-bit number, so it is compared whole; left is zero and is the
    // fallback.
    const std::uint32_t align = bits & 0x03;
    Append(names, align == style::StaticRight ? "SS_RIGHT" : align == style::StaticCenter ? "SS_CENTER" : "SS_LEFT");
    bits &= ~0x03u;
    if ((bits & style::StaticCenterImage) != 0) {
      Append(names, "SS_CENTERIMAGE");
      bits &= ~style::StaticCenterImage;
    }
  } else if (cls == platform::kEditClass) {
    // ES_LEFT is zero, so there is no bit to test or clear.
    Append(names, "ES_LEFT");
    if ((bits & style::EditAutoHScroll) != 0) {
      Append(names, "ES_AUTOHSCROLL");
      bits &= ~style::EditAutoHScroll;
    }
  }
  AppendWindowStyles(names, bits);
  // Bits without a name go out in hexadecimal, so the script still carries them.
  if (bits != 0) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%X", static_cast<unsigned>(bits));
    Append(names, hex);
  }
  return names;
}

std::string DialogStyle(std::uint32_t bits) {
  std::string names;
  if ((bits & style::ModalFrame) != 0) Append(names, "DS_MODALFRAME");
  bits &= ~(style::ModalFrame | style::SetFont);  // FONT sets DS_SETFONT
  // Bits that have no name are not written here, unlike in ControlStyle; a new dialog style needs
  // an entry in kWindowStyles.
  AppendWindowStyles(names, bits);
  return names;
}

std::string Numbers(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) {
    if (!out.empty()) out += ", ";
    out += std::to_string(v);
  }
  return out;
}

}  // namespace

// Other characters pass unchanged, including the & that marks a shortcut key.
std::string ScriptString(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"')
      out += "\"\"";
    else if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else
      out += c;
  }
  return out + "\"";
}

// With a count of zero the result is just the heading line.
std::string RenderDialogScript(const platform::DialogTemplate* templates, std::size_t count) {
  std::string rc = "// Dialog templates of the module, written from resources/dialog_templates.cpp.\n";
  for (std::size_t i = 0; i < count; ++i) {
    const platform::DialogTemplate& t = templates[i];
    rc += "\n" + std::to_string(t.id) + " DIALOG " + Numbers({t.x, t.y, t.cx, t.cy}) + "\n";
    rc += "STYLE " + DialogStyle(t.style) + "\n";
    rc += "CAPTION " + ScriptString(t.caption) + "\n";
    rc += "FONT " + std::to_string(t.font_points) + ", " + ScriptString(t.font_name) + "\n";
    rc += "BEGIN\n";
    for (std::size_t j = 0; j < t.control_count; ++j) {
      const platform::DialogControlTemplate& c = t.controls[j];
      // Ids are written as numbers, so the script needs no header to define them.
      rc += "    CONTROL " + ScriptString(c.text) + ", " + std::to_string(c.id) + ", " + ScriptString(c.class_name) +
            ", " + ControlStyle(c) + ", " + Numbers({c.x, c.y, c.cx, c.cy}) + "\n";
    }
    rc += "END\n";
  }
  return rc;
}

}  // namespace res
