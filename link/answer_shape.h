// Which reply line answers which command: a query "XX?" is answered by an "XX=" line, every
// other command (a setting, the unframed "*AAPP" form included) by the error register's
// "RE=" line. The session's opening uses it to tell its own answers from what an earlier
// session or host left still coming on the line.
#pragma once

#include <string_view>

// Whether `reply` is one whole line (ending with its line feed) of the form that answers the
// framed `command` ("#RI?\r", "*9900FA=0\r"). False for a command of no known form.
[[nodiscard]] bool AnswersCommand(std::string_view command, std::string_view reply);
