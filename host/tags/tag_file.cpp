#include "host/tags/tag_file.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <utility>

#include <nlohmann/json.hpp>

#include "host/tags/unit_names.h"
#include "platform/bounded_file.h"

namespace {

using nlohmann::json;

// A hundred years: an interval beyond it is a mistake.
constexpr std::int64_t kMaxIntervalDays = 36525;

// UTF-8 from the JSON parser (which has already refused ill-formed text) to UTF-16.
std::u16string Utf16(const std::string& text) {
  std::u16string wide;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (i + length > text.size()) length = text.size() - i;
    char32_t code = length == 1 ? lead : lead & (0x3F >> (length - 1));
    for (std::size_t k = 1; k < length; ++k) code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += length;
    if (code >= 0x10000) {
      code -= 0x10000;
      wide += static_cast<char16_t>(0xD800 + (code >> 10));
      wide += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    } else {
      wide += static_cast<char16_t>(code);
    }
  }
  return wide;
}

// One value a JSON field is read into.
struct Field {
  const char* name;
  std::function<bool(const json&, std::string&)> read;  // false with the problem described
};

bool ReadFloat(const json& value, float& out, std::string& problem) {
  if (!value.is_number()) {
    problem = "expected a number";
    return false;
  }
  const double number = value.get<double>();
  if (!std::isfinite(number) || std::fabs(number) > std::numeric_limits<float>::max()) {
    problem = "number out of range of a single-precision value";
    return false;
  }
  out = static_cast<float>(number);
  return true;
}

bool ReadWhole(const json& value, std::int64_t low, std::int64_t high, std::int64_t& out, std::string& problem) {
  const std::string expected = "expected a whole number from " + std::to_string(low) + " to " + std::to_string(high);
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(high) || static_cast<std::int64_t>(number) < low) {
      problem = expected;
      return false;
    }
    out = static_cast<std::int64_t>(number);
    return true;
  }
  if (value.is_number_integer()) {
    const auto number = value.get<std::int64_t>();
    if (number < low || number > high) {
      problem = expected;
      return false;
    }
    out = number;
    return true;
  }
  problem = expected;
  return false;
}

Field FloatField(const char* name, float& target) {
  return {name, [&target](const json& value, std::string& problem) { return ReadFloat(value, target, problem); }};
}

Field WordField(const char* name, WORD& target) {
  return {name, [&target](const json& value, std::string& problem) {
            std::int64_t number = 0;
            if (!ReadWhole(value, 0, 0xFFFF, number, problem)) return false;
            target = static_cast<WORD>(number);
            return true;
          }};
}

// A unit: its FCI code, or its name ("psi", "mA").
Field UnitsField(const char* name, WORD& target) {
  return {name, [&target](const json& value, std::string& problem) {
            if (value.is_string()) {
              const auto code = host::UnitCodeByName(value.get_ref<const std::string&>());
              if (!code) {
                problem = "unknown unit \"" + value.get<std::string>() + "\" (known: " + host::KnownUnitNames() +
                          "; or a unit code)";
                return false;
              }
              target = *code;
              return true;
            }
            std::int64_t number = 0;
            if (!value.is_number() || !ReadWhole(value, 0, 0xFFFF, number, problem)) {
              problem = "expected a unit name or code (a whole number from 0 to 65535)";
              return false;
            }
            target = static_cast<WORD>(number);
            return true;
          }};
}

Field ByteField(const char* name, unsigned char& target) {
  return {name, [&target](const json& value, std::string& problem) {
            std::int64_t number = 0;
            if (!ReadWhole(value, 0, 0xFF, number, problem)) return false;
            target = static_cast<unsigned char>(number);
            return true;
          }};
}

// A fixed byte field: a string of at most `size` bytes or an array of at most `size` bytes.
template <std::size_t N>
Field BytesField(const char* name, unsigned char (&target)[N]) {
  return {name, [&target](const json& value, std::string& problem) {
            const std::string too_long = "at most " + std::to_string(N) + " bytes";
            std::memset(target, 0, N);
            if (value.is_string()) {
              const auto& text = value.get_ref<const std::string&>();
              if (text.size() > N) {
                problem = too_long;
                return false;
              }
              std::memcpy(target, text.data(), text.size());
              return true;
            }
            if (!value.is_array()) {
              problem = "expected a string or an array of bytes";
              return false;
            }
            if (value.size() > N) {
              problem = too_long;
              return false;
            }
            for (std::size_t i = 0; i < value.size(); ++i) {
              std::int64_t byte = 0;
              if (!ReadWhole(value[i], 0, 0xFF, byte, problem)) return false;
              target[i] = static_cast<unsigned char>(byte);
            }
            return true;
          }};
}

// An array of numbers into `target`; more than `stored` values are refused unless
// `keep_extra`, in which case only the first `stored` are kept. `count` receives how many
// values the array held.
Field FloatArrayField(const char* name, float* target, std::size_t stored, bool keep_extra, std::size_t& count) {
  return {name, [=, &count](const json& value, std::string& problem) {
            if (!value.is_array()) {
              problem = "expected an array of numbers";
              return false;
            }
            if (!keep_extra && value.size() > stored) {
              problem = "at most " + std::to_string(stored) + " values";
              return false;
            }
            for (std::size_t i = 0; i < value.size(); ++i) {
              float number = 0.0f;
              if (!ReadFloat(value[i], number, problem)) {
                problem = "[" + std::to_string(i) + "]: " + problem;
                return false;
              }
              if (i < stored) target[i] = number;
            }
            count = value.size();
            return true;
          }};
}

// Reads one tag; every failure names the field by its path within the tag.
class TagReader {
 public:
  bool Read(const json& object, TagDefinition& tag) {
    if (!object.is_object()) return Fail("", "expected an object");
    std::vector<Field> fields = {
        TextField("tag", tag.tag),
        TextField("serial", tag.serial),
        TextField("setup", tag.setup),
        TextField("cleanup", tag.cleanup),
        // A record given as null is absent, as a missing one is.
        {"comm", [&](const json& v, std::string&) { return v.is_null() || (tag.has_comm = Comm(v, tag.comm)); }},
        {"input",
         [&](const json& v, std::string&) { return v.is_null() || (tag.has_input = Block(v, "input", tag.input)); }},
        {"output",
         [&](const json& v, std::string&) { return v.is_null() || (tag.has_output = Block(v, "output", tag.output)); }},
        {"relation",
         [&](const json& v, std::string&) { return v.is_null() || (tag.has_relation = Relation(v, tag.relation)); }},
        {"test", [&](const json& v, std::string&) { return v.is_null() || (tag.has_test = Test(v, tag.test)); }},
        DeviceText("location", tag.location),
        DeviceText("make", tag.make),
        DeviceText("model", tag.model),
        DeviceText("range", tag.range),
        {"interval_days",
         [&](const json& v, std::string& problem) {
           std::int64_t days = 0;
           if (v.is_null()) return true;
           if (!ReadWhole(v, 1, kMaxIntervalDays, days, problem)) return false;
           tag.interval_days = days;
           return true;
         }},
    };
    if (!Fields(object, "", fields)) return false;
    tag.display_name = "-";
    if (object.contains("tag") && object["tag"].is_string()) tag.display_name = object["tag"].get<std::string>();
    if (object.contains("serial") && object["serial"].is_string())
      tag.serial_text = object["serial"].get<std::string>();
    tag.source = object.dump(-1, ' ', false, json::error_handler_t::replace);
    return true;
  }

  const std::string& error() const { return error_; }

 private:
  bool Fail(const std::string& field, const std::string& problem) {
    if (error_.empty()) error_ = field.empty() ? problem : "field \"" + field + "\": " + problem;
    return false;
  }

  // A text of the device that only the records keep: any string, as UTF-8.
  static Field DeviceText(const char* name, std::optional<std::string>& target) {
    return {name, [&target](const json& value, std::string& problem) {
              if (value.is_null()) return true;
              if (!value.is_string()) {
                problem = "expected a string";
                return false;
              }
              target = value.get<std::string>();
              return true;
            }};
  }

  static Field TextField(const char* name, std::optional<std::u16string>& target) {
    return {name, [&target](const json& value, std::string& problem) {
              if (value.is_null()) return true;
              if (!value.is_string()) {
                problem = "expected a string";
                return false;
              }
              const auto& text = value.get_ref<const std::string&>();
              // The driver takes terminated texts: a NUL would cut the text short unseen.
              if (text.find('\0') != std::string::npos) {
                problem = "holds a NUL character (\\u0000)";
                return false;
              }
              target = Utf16(text);
              return true;
            }};
  }

  // Reads the listed fields of `object`; a field it does not know is refused as a likely
  // misspelling, which would otherwise send a test that silently lacks a value.
  bool Fields(const json& object, const std::string& prefix, const std::vector<Field>& fields) {
    for (const auto& [key, value] : object.items()) {
      const Field* field = nullptr;
      for (const Field& candidate : fields) {
        if (key == candidate.name) field = &candidate;
      }
      if (field == nullptr) return Fail(prefix + key, "unknown field");
      std::string problem;
      if (!field->read(value, problem)) return error_.empty() ? Fail(prefix + key, problem) : false;
    }
    return true;
  }

  // The "type" of a block: a name from `names` or a number. Empty when it did not read.
  std::optional<std::int64_t> Type(const json& object, const std::string& path,
                                   const std::vector<std::pair<const char*, std::int64_t>>& names) {
    if (!object.is_object()) {
      Fail(path, "expected an object");
      return std::nullopt;
    }
    if (!object.contains("type")) {
      Fail(path + ".type", "missing");
      return std::nullopt;
    }
    const json& type = object["type"];
    if (type.is_string()) {
      for (const auto& [name, value] : names) {
        if (type.get<std::string>() == name) return value;
      }
      std::string known;
      for (const auto& entry : names) known += (known.empty() ? "" : ", ") + std::string(entry.first);
      Fail(path + ".type", "unknown type \"" + type.get<std::string>() + "\" (known: " + known + ", or a number)");
      return std::nullopt;
    }
    std::int64_t number = 0;
    std::string problem;
    if (!ReadWhole(type, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(), number,
                   problem)) {
      Fail(path + ".type", "expected a type name or a number");
      return std::nullopt;
    }
    return number;
  }

  static Field TypeField() {
    return {"type", [](const json&, std::string&) { return true; }};  // read by Type()
  }

  bool Comm(const json& object, tagFCICOMMDEF& comm) {
    const auto read = Type(object, "comm", {{"none", FCI_COMMTYPE_NONE}, {"hart", FCI_COMMTYPE_HART}});
    if (!read) return false;
    const std::int64_t type = *read;
    comm = {};
    comm.CommType = static_cast<tagFCICOMMTYPE>(type);
    std::vector<Field> fields = {TypeField()};
    if (type == FCI_COMMTYPE_HART) {
      comm.HartData = {};
      auto& hart = comm.HartData;
      fields.insert(fields.end(), {ByteField("block_id", hart.cBlockId), ByteField("urev", hart.cURev),
                                   ByteField("poll_addr", hart.cPollAddr), BytesField("uid", hart.acUid),
                                   BytesField("tag", hart.acTag), BytesField("descriptor", hart.acDescriptor),
                                   BytesField("date", hart.acDate), BytesField("message", hart.acMessage)});
    }
    return Fields(object, "comm.", fields);
  }

  // The four fields that every range block begins with.
  template <typename Data>
  static void RangeFields(std::vector<Field>& fields, Data& data) {
    fields.insert(fields.end(), {FloatField("urv", data.rURV), FloatField("lrv", data.rLRV),
                                 FloatField("settling", data.rSettling), UnitsField("units", data.wUnits)});
  }

  template <typename Record>
  bool Block(const json& object, const std::string& path, Record& block) {
    const auto read = Type(object, path,
                           {{"generic", FCI_BLKTYPE_GENERIC},
                            {"rtd", FCI_BLKTYPE_TEMP_RTD},
                            {"tc", FCI_BLKTYPE_TEMP_TC},
                            {"frequency", FCI_BLKTYPE_FREQUENCY},
                            {"pressure", FCI_BLKTYPE_PRESSURE},
                            {"meas_rtd", FCI_BLKTYPE_TEMP_MEASRTD},
                            {"meas_tc", FCI_BLKTYPE_TEMP_MEASTC},
                            {"hart", FCI_BLKTYPE_HART},
                            {"switch", FCI_BLKTYPE_SWITCH},
                            {"diff_temp", FCI_BLKTYPE_DIFFTEMP}});
    if (!read) return false;
    const std::int64_t type = *read;
    std::memset(&block, 0, sizeof block);
    block.DevType = static_cast<tagFCIBLOCKTYPE>(type);
    std::vector<Field> fields = {TypeField()};
    auto rtd = [&fields](tagFCI_BLKDEF_RTD& data) {
      RangeFields(fields, data);
      fields.insert(fields.end(), {WordField("probe_type", data.wProbeType), WordField("num_wires", data.wNumWires)});
    };
    auto tc = [&fields](tagFCI_BLKDEF_TC& data) {
      RangeFields(fields, data);
      fields.insert(fields.end(), {FloatField("manual_cjc", data.rManualCJC), WordField("probe_type", data.wProbeType),
                                   WordField("cjc", data.wCJC), WordField("probe_connect", data.wProbeConnect)});
    };
    switch (type) {
      case FCI_BLKTYPE_PRESSURE:
        block.PressureData = {};
        RangeFields(fields, block.PressureData);
        fields.push_back(WordField("pressure_type", block.PressureData.wPressureType));
        break;
      case FCI_BLKTYPE_TEMP_MEASRTD:
        block.TempMeasRtdData = {};
        rtd(block.TempMeasRtdData);
        break;
      case FCI_BLKTYPE_TEMP_MEASTC:
        block.TempMeasTcData = {};
        tc(block.TempMeasTcData);
        break;
      case FCI_BLKTYPE_FREQUENCY:
        block.FrequencyData = {};
        RangeFields(fields, block.FrequencyData);
        fields.insert(fields.end(), {FloatField("amplitude", block.FrequencyData.rAmplitude),
                                     WordField("wave_form", block.FrequencyData.wWaveForm)});
        break;
      case FCI_BLKTYPE_HART:
        // Sensor limits stand where other blocks have their range values.
        block.HartData = {};
        fields.insert(fields.end(),
                      {FloatField("usl", block.HartData.rUSL), FloatField("lsl", block.HartData.rLSL),
                       FloatField("urv", block.HartData.rUSL), FloatField("lrv", block.HartData.rLSL),
                       FloatField("settling", block.HartData.rSettling), UnitsField("units", block.HartData.wUnits)});
        break;
      default:
        if constexpr (requires { block.TempRtdData; }) {
          // Blocks only a DUT input can have.
          if (type == FCI_BLKTYPE_TEMP_RTD) {
            block.TempRtdData = {};
            rtd(block.TempRtdData);
            break;
          }
          if (type == FCI_BLKTYPE_TEMP_TC) {
            block.TempTcData = {};
            tc(block.TempTcData);
            break;
          }
          if (type == FCI_BLKTYPE_DIFFTEMP) {
            block.DiffTempData = {};
            RangeFields(fields, block.DiffTempData);
            fields.insert(fields.end(), {WordField("device_variable1", block.DiffTempData.wDeviceVariable1),
                                         WordField("device_variable2", block.DiffTempData.wDeviceVariable2)});
            break;
          }
        } else {
          if (type == FCI_BLKTYPE_SWITCH) {
            // Only a DUT output can be a switch.
            block.Switch = {};
            fields.insert(fields.end(),
                          {WordField("contact_type", block.Switch.wContactType), WordField("form", block.Switch.wForm),
                           WordField("trip_direction", block.Switch.wTripDirection),
                           FloatField("wet_contact_voltage", block.Switch.rWetContactVoltage)});
            break;
          }
        }
        // Generic, and any type this record has no block for: the common range fields.
        block.GenericData = {};
        RangeFields(fields, block.GenericData);
        break;
    }
    return Fields(object, path + ".", fields);
  }

  bool Relation(const json& value, tagFCIDEVRELATION& relation) {
    std::memset(&relation, 0, sizeof relation);
    if (value.is_number()) {
      std::int64_t number = 0;
      std::string problem;
      if (!ReadWhole(value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(), number,
                     problem)) {
        return Fail("relation", "expected an object or a whole number");
      }
      relation.RelType = static_cast<tagFCIRELATIONTYPE>(number);
      return true;
    }
    const auto read = Type(value, "relation",
                           {{"linear", FCI_RELTYPE_LINEAR},
                            {"sqrt", FCI_RELTYPE_SQRT},
                            {"table", FCI_RELTYPE_TABLE},
                            {"switch", FCI_RELTYPE_SWITCH}});
    if (!read) return false;
    const std::int64_t type = *read;
    relation.RelType = static_cast<tagFCIRELATIONTYPE>(type);
    std::vector<Field> fields = {TypeField()};
    std::size_t inputs = 0, outputs = 0;
    bool count_given = false;
    if (type == FCI_RELTYPE_SQRT) {
      relation.SqrtData = {};
      fields.push_back(FloatField("break_point", relation.SqrtData.rBreakPoint));
    } else if (type == FCI_RELTYPE_TABLE) {
      relation.TableData = {};
      auto& table = relation.TableData;
      fields.insert(fields.end(), {FloatArrayField("input", table.rInput, kFciMaxTablePoints, false, inputs),
                                   FloatArrayField("output", table.rOutput, kFciMaxTablePoints, false, outputs),
                                   WordField("interpolate", table.wInterpolate),
                                   {"num_points", [&](const json& v, std::string& problem) {
                                      count_given = true;
                                      return WordField("num_points", table.wNumPoints).read(v, problem);
                                    }}});
    }
    if (!Fields(value, "relation.", fields)) return false;
    if (type == FCI_RELTYPE_TABLE && !count_given) relation.TableData.wNumPoints = static_cast<WORD>(inputs);
    return true;
  }

  bool Test(const json& object, tagFCITEST& test) {
    const auto read = Type(object, "test", {{"proportional", FCI_TYPE_PROPORTIONAL}, {"switch", FCI_TYPE_SWITCH}});
    if (!read) return false;
    const std::int64_t type = *read;
    std::memset(&test, 0, sizeof test);
    test.TestType = static_cast<tagFCITESTTTYPE>(type);
    std::vector<Field> fields = {TypeField()};
    std::size_t points = 0;
    bool count_given = false;
    if (type == FCI_TYPE_SWITCH) {
      test.SwitchTest = {};
      auto& data = test.SwitchTest;
      fields.insert(fields.end(), {FloatField("trip_set_point", data.rTripSetPoint),
                                   FloatField("trip_tolerance", data.rTripTolerance),
                                   FloatField("reset_deadband", data.rResetDeadband),
                                   FloatField("deadband_tolerance", data.rDeadbandTolerance),
                                   FloatField("ramp_time", data.rRampTime),
                                   {"test_reset", [&data](const json& v, std::string& problem) {
                                      if (v.is_boolean()) {
                                        data.bTestReset = v.get<bool>() ? 1 : 0;
                                        return true;
                                      }
                                      std::int64_t number = 0;
                                      if (!ReadWhole(v, std::numeric_limits<std::int32_t>::min(),
                                                     std::numeric_limits<std::int32_t>::max(), number, problem)) {
                                        problem = "expected true, false or a whole number";
                                        return false;
                                      }
                                      data.bTestReset = static_cast<LONG>(number);
                                      return true;
                                    }}});
    } else {
      // Proportional, and any other type number: the driver reads the proportional fields
      // before it looks at the type.
      test.Test = {};
      auto& data = test.Test;
      fields.insert(fields.end(), {WordField("power_source", data.wPowerSource),
                                   WordField("cal_source_input", data.wCalSourceInput),
                                   WordField("cal_read_input", data.wCalReadInput),
                                   WordField("cal_measure_output", data.wCalMeasureOutput),
                                   FloatArrayField("points", data.arTestPoint, kFciMaxTestPoints, true, points),
                                   {"num_points",
                                    [&](const json& v, std::string& problem) {
                                      count_given = true;
                                      return WordField("num_points", data.wNumTestPoints).read(v, problem);
                                    }},
                                   FloatField("tolerance", data.rTestPointTolerance),
                                   FloatField("adjustment_limit", data.rAdjustmentLimit),
                                   FloatField("max_error", data.rMaxErrorLimit)});
    }
    if (!Fields(object, "test.", fields)) return false;
    if (type != FCI_TYPE_SWITCH && !count_given) {
      if (points > 0xFFFF) return Fail("test.points", "too many points");
      test.Test.wNumTestPoints = static_cast<WORD>(points);
    }
    return true;
  }

  std::string error_;
};

}  // namespace

LPWSTR WideOrNull(std::optional<std::u16string>& text) { return text ? text->data() : nullptr; }

namespace {

// A tags file holds at most a few thousand tags of a few hundred bytes each; anything longer
// (or a device such as /dev/zero that never ends) is refused before it fills the memory.
constexpr std::size_t kMaxTagFileBytes = 8u << 20;
// A tag nests its records four levels deep; far deeper text is refused while it is parsed,
// before it costs memory.
constexpr std::size_t kMaxDepth = 32;

struct TooDeep {};

// The library's own words without its "[json.exception.parse_error.101] " prefix.
std::string LibraryWords(const json::exception& problem) {
  std::string words = problem.what();
  if (words.rfind("[json.exception.", 0) == 0) {
    const std::size_t end = words.find("] ");
    if (end != std::string::npos) words.erase(0, end + 2);
  }
  return words;
}

// Parses `text`; on failure `error` names the file, the last field the parser reached and
// the problem. Nothing the parser throws leaves this function.
bool ParseDocument(std::string_view text, const std::string& file_name, json& document, std::string& error) {
  std::string last_key;
  const json::parser_callback_t track = [&last_key](int depth, json::parse_event_t event, json& parsed) {
    if (static_cast<std::size_t>(depth) > kMaxDepth) throw TooDeep{};
    if (event == json::parse_event_t::key && parsed.is_string()) last_key = parsed.get<std::string>();
    return true;
  };
  try {
    document = json::parse(text.begin(), text.end(), track);
    return true;
  } catch (const TooDeep&) {
    error = file_name + ": nested deeper than " + std::to_string(kMaxDepth) + " levels";
  } catch (const json::exception& problem) {
    const std::string field = last_key.empty() ? std::string() : "near field \"" + last_key + "\": ";
    error = file_name + ": not valid JSON: " + field + LibraryWords(problem);
  } catch (const std::exception& problem) {
    error = file_name + ": cannot be read: " + problem.what();
  }
  return false;
}

}  // namespace

bool ParseTagFile(std::string_view text, const std::string& file_name, std::vector<TagDefinition>& tags,
                  std::string& error) {
  tags.clear();
  error.clear();
  if (text.size() > kMaxTagFileBytes) {
    error = file_name + ": larger than " + std::to_string(kMaxTagFileBytes >> 20) + " MiB; not a tags file";
    return false;
  }
  json document;
  if (!ParseDocument(text, file_name, document, error)) return false;
  if (!document.is_object() || !document.contains("tags") || !document["tags"].is_array()) {
    error = file_name + ": expected an object with an array \"tags\"";
    return false;
  }
  const json& list = document["tags"];
  std::vector<TagDefinition> read(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    TagReader reader;
    bool ok = false;
    try {
      ok = reader.Read(list[i], read[i]);
    } catch (const std::exception& problem) {
      // The readers check every type before they convert; should one slip, the file is still
      // only refused.
      error = file_name + ": tag " + std::to_string(i) + ": " + problem.what();
      return false;
    }
    if (!ok) {
      error = file_name + ": tag " + std::to_string(i) + ": " + reader.error();
      return false;
    }
  }
  tags = std::move(read);
  return true;
}

bool ReadTagFile(const std::string& path, std::vector<TagDefinition>& tags, std::string& error) {
  tags.clear();
  std::string text;
  const platform::FileRead read = platform::ReadBoundedFile(path, kMaxTagFileBytes, text);
  if (read != platform::FileRead::Read) {
    error = platform::FileReadProblem(
        read, path, "larger than " + std::to_string(kMaxTagFileBytes >> 20) + " MiB; not a tags file");
    return false;
  }
  return ParseTagFile(text, path, tags, error);
}
