// What the simulated technician reads off each device's nameplate: its serial number, taken
// from the tags file the host downloads from (a JSON object whose array "tags" holds one
// object per device, with the strings "tag" and "serial"; everything else in it is the host's).
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace sim {

// The serial numbers of `text`, by tag, both in the instrument's characters (one byte each,
// U+0000 to U+00FF). A device whose tag or serial is missing, not a string, or not something
// the instrument holds (a character beyond U+00FF; for the serial also a control character,
// or more than 24 characters) is left out: its technician finds no nameplate. The first of
// two devices with one tag counts. False, with the reason naming `file_name`, when `text` is
// not JSON or not an object with an array "tags"; `serials` is then empty.
bool ParseNameplates(std::string_view text, const std::string& file_name, std::map<std::string, std::string>& serials,
                     std::string& error);

// The same for the file at `path`; a file that cannot be read, or is larger than a tags file
// can be, is refused.
bool ReadNameplates(const std::string& path, std::map<std::string, std::string>& serials, std::string& error);

}  // namespace sim
