// A dialog template as data: caption, size in dialog units, font, style and the controls in
// template order (which is also the tab order). The style bits are those of the Windows
// dialog manager, so the same table can be handed to it or written out as a resource script.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Window and dialog styles. Named in a namespace of their own (not by their Windows macro
// names) so that a backend may include the system's headers beside this one.
namespace style {
inline constexpr std::uint32_t Popup = 0x80000000;
inline constexpr std::uint32_t Child = 0x40000000;
inline constexpr std::uint32_t Visible = 0x10000000;
inline constexpr std::uint32_t Disabled = 0x08000000;
inline constexpr std::uint32_t Caption = 0x00C00000;
inline constexpr std::uint32_t Border = 0x00800000;
inline constexpr std::uint32_t SysMenu = 0x00080000;
inline constexpr std::uint32_t TabStop = 0x00010000;
inline constexpr std::uint32_t SetFont = 0x00000040;
inline constexpr std::uint32_t ModalFrame = 0x00000080;
// Control styles.
inline constexpr std::uint32_t StaticLeft = 0x0000;
inline constexpr std::uint32_t StaticCenter = 0x0001;
inline constexpr std::uint32_t StaticRight = 0x0002;
inline constexpr std::uint32_t StaticCenterImage = 0x0200;  // centred vertically
inline constexpr std::uint32_t EditAutoHScroll = 0x0080;
inline constexpr std::uint32_t PushButton = 0x0000;
inline constexpr std::uint32_t DefPushButton = 0x0001;
}  // namespace style

// The system's control classes, as a template names them.
inline constexpr const char* kButtonClass = "Button";
inline constexpr const char* kEditClass = "Edit";
inline constexpr const char* kStaticClass = "Static";
inline constexpr const char* kListBoxClass = "ListBox";
inline constexpr const char* kComboBoxClass = "ComboBox";

// A control without an id (a label) has this one, as in a resource script.
inline constexpr int kNoControlId = -1;

struct DialogControlTemplate {
  int id;
  const char* class_name;
  const char* text;
  int x, y, cx, cy;     // dialog units
  std::uint32_t style;  // style::Child and style::Visible are implied
};

struct DialogTemplate {
  unsigned id;
  const char* caption;
  int x, y, cx, cy;  // dialog units
  const char* font_name;
  int font_points;
  std::uint32_t style;
  const DialogControlTemplate* controls;
  std::size_t control_count;
};

}  // namespace platform
