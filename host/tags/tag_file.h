// The tags file of `fci validate` and `fci download`: JSON {"tags": [TAG, ...]}, each TAG
// naming its device texts and the five FCI records by field names without their type prefix,
// and for the records and the certificate the device's location, make, model, range and
// interval_days.
// The reader turns each TAG into the records and wide strings the interface takes, and refuses
// the whole file, naming the file, the tag's index and the field, when anything does not read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fci/fci.h"

struct TagDefinition {
  // Absent keys (or JSON null) become null strings for the driver.
  std::optional<std::u16string> tag;
  std::optional<std::u16string> serial;
  std::optional<std::u16string> setup;
  std::optional<std::u16string> cleanup;
  std::string display_name;  // the tag as written in the file, for output; "-" without one

  // The device, for the calibration records; the driver is never given these.
  std::optional<std::string> location;  // where the device is installed
  std::optional<std::string> make;
  std::optional<std::string> model;
  std::optional<std::string> range;           // the device's own range as written, "0 to 400 kPa"
  std::optional<std::int64_t> interval_days;  // between calibrations
  std::optional<std::string> serial_text;     // the serial number as written in the file
  std::string source;                         // the tag's object as the file gives it, as JSON

  // A record whose key is absent is handed to the driver as a null pointer.
  bool has_comm = false, has_input = false, has_output = false, has_relation = false, has_test = false;
  tagFCICOMMDEF comm{};
  tagFCIDEVIN input{};
  tagFCIDEVOUT output{};
  tagFCIDEVRELATION relation{};
  tagFCITEST test{};

  tagFCICOMMDEF* Comm() { return has_comm ? &comm : nullptr; }
  tagFCIDEVIN* Input() { return has_input ? &input : nullptr; }
  tagFCIDEVOUT* Output() { return has_output ? &output : nullptr; }
  tagFCIDEVRELATION* Relation() { return has_relation ? &relation : nullptr; }
  tagFCITEST* Test() { return has_test ? &test : nullptr; }
};

// Null for an absent text, else the text as the interface's wide string.
LPWSTR WideOrNull(std::optional<std::u16string>& text);

// Reads the tags from JSON text; `file_name` only names the file in the error. False, with
// `error` saying where and what, for text that is not valid JSON or does not describe tags.
bool ParseTagFile(std::string_view text, const std::string& file_name, std::vector<TagDefinition>& tags,
                  std::string& error);

// The same for a file on disk; a file that cannot be read is refused too.
bool ReadTagFile(const std::string& path, std::vector<TagDefinition>& tags, std::string& error);
