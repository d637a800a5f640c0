// Dialog templates written out as a Windows resource script, so that a Windows build compiles
// exactly the templates the other backends run (dialogs.rc is this text, checked by a test).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/dialog_template.h"

namespace res {

// A text as a resource-script string: in quotes, quotes doubled, backslash and line feed
// escaped.
std::string ScriptString(std::string_view text);

// DIALOG statements for each template, controls as CONTROL lines with symbolic styles.
std::string RenderDialogScript(const platform::DialogTemplate* templates, std::size_t count);

}  // namespace res
