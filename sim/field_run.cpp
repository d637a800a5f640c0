/*
 * Plays a technician's round over the procedures in a memory store and writes the results back as
 * files. RunField chooses the procedures, gives each its times, and calls PlayFieldTest, which
 * invents a device with a fixed error and has Record take its readings twice, before and after
 * adjustment. All random values of a test come from one Dice passed through these steps, so the
 * order of the draws is part of the result. RunField then formats both records, checks that they
 * fit and stores them; what goes wrong is collected in the report.
 */
#include "sim/field_run.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <random>
#include <utility>
#include <vector>

#include "sim/units.h"

namespace sim {
namespace {

constexpr std::string_view kTechnicians[] = {"JMILLER", "AKOWALSKI", "RSANTOS", "LNGUYEN", "TBAKER", "MOKAFOR"};
constexpr double kAdjustedShare = 0.15;  // what is left of the device's error after adjustment
constexpr double kNoisePctSpan = 0.02;   // reading noise, in % of the output span

// Uniform in [0, 1), the same on every standard library (std distributions are not).
class Dice {
 public:
  explicit Dice(std::uint64_t seed) : engine_(seed) {}
  // The shift leaves 53 bits, as many as a double holds exactly, so the product is not rounded and
  // stays below 1.
  double Unit() { return static_cast<double>(engine_() >> 11) * 0x1.0p-53; }
  double Between(double low, double high) { return low + (high - low) * Unit(); }
  // The limit must not be zero.
  std::uint64_t Below(std::uint64_t limit) { return engine_() % limit; }
  std::string Digits(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += static_cast<char>('0' + Below(10));
    return text;
  }

 private:
  std::mt19937_64 engine_;
};

// The multiplication wraps modulo 2^64. The cast to unsigned char gives a byte above 0x7F the same
// hash whether char is signed or not.
std::uint64_t NameHash(const std::string& name) {
  std::uint64_t hash = 1469598103934665603ull;  // FNV-1a
  for (char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return hash;
}

// Decimals that show about five significant digits of a span, as a display would.
int DecimalsFor(double span) {
  span = std::fabs(span);
  // Written as a negation so that NaN is caught along with zero; neither has a usable logarithm.
  if (!(span > 0) || !std::isfinite(span)) return 3;
  // A span of 16 has a logarithm of about 1.2, which gives 3 decimals; a span of 100 gives 2, and
  // one of 200000 is held at 0.
  return std::clamp(4 - static_cast<int>(std::floor(std::log10(span))), 0, 5);
}

std::string Fixed(double value, int decimals) {
  char text[64];
  const auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  // The conversion fails when the number does not fit the buffer, and the text is then "0".
  std::string out = error == std::errc() ? std::string(text, end) : std::string("0");
  if (out.starts_with('-') && out.find_first_not_of("-0.") == std::string::npos) out.erase(0, 1);  // no "-0.00"
  return out;
}

// Text that is not a number counts as 0.
double Read(const std::string& text) { return ParseNumber(text).value_or(0); }

std::string Heading(std::string_view role, const std::string& label, char pressure_type) {
  std::string heading = std::string(role) + " " + label;
  const auto unit = FindUnitLabel(label);
  // The type letter goes only with a pressure unit. With type G, a label PSI known as such a unit
  // gives "STD PSI(G)", while a label of another quantity stays bare.
  if (unit && unit->quantity == Quantity::Pressure && pressure_type != 0)
    heading += std::string("(") + pressure_type + ")";
  return heading;
}

// The device under test: its ideal transfer function and the error it has.
struct Device {
  // A reference, so the procedure must outlive the device.
  const Procedure& procedure;
  double zero_pct, gain_pct;  // in % of the output span

  double Ideal(double input) const {
    // ta holds the output's low and high ends at 0 and 1, and the input's at 2 and 3. With an
    // input of 0 to 100 and an output of 4 to 20, an input of 25 gives 8, or 12 with the square
    // root.
    const double in_low = procedure.ta[2], in_high = procedure.ta[3];
    const double out_low = procedure.ta[0], out_high = procedure.ta[1];
    double ratio = in_high != in_low ? (input - in_low) / (in_high - in_low) : 0;
    // Inputs below the low end count as zero here, since the root of a negative ratio would be
    // NaN.
    if (procedure.square_root) ratio = std::sqrt(std::max(ratio, 0.0));
    return out_low + ratio * (out_high - out_low);
  }
  double Reading(double input, double share, Dice& dice) const {
    const double span = procedure.ta[1] - procedure.ta[0];
    const double in_span = procedure.ta[3] - procedure.ta[2];
    const double ratio = in_span != 0 ? (input - procedure.ta[2]) / in_span : 0;
    // The gain error grows with the plain input ratio, even for a square-root device. With a share
    // of 1, zero 0.1 and gain 0.2, the middle of the range is off by 0.2 % before noise, which is
    // 0.032 on a span of 16.
    const double error_pct = share * (zero_pct + gain_pct * ratio) + dice.Between(-kNoisePctSpan, kNoisePctSpan);
    return Ideal(input) + error_pct * span / 100.0;
  }
};

ResultRecord Record(const Procedure& procedure, const Device& device, double share, Dice& dice, const Stamp& stamp,
                    const std::string& suffix) {
  ResultRecord record;
  record.file_name = procedure.name + suffix;
  record.date = DateText(stamp);
  record.time = TimeText(stamp);
  // Rounded to the displayed digit before it is kept, so the number and its text agree.
  record.ambient = Read(Fixed(dice.Between(18.0, 28.0), 1));
  record.ambient_text = Fixed(record.ambient, 1) + " C";
  record.record_type = procedure.output_label == procedure.input_label ? 1 : 0;
  record.output_label = procedure.output_label;
  record.input_label = procedure.input_label;
  record.output_heading = Heading("DUT", procedure.output_label, procedure.pressure_type);
  record.input_heading = Heading("STD", procedure.input_label, procedure.pressure_type);
  const int in_decimals = DecimalsFor(procedure.ta[3] - procedure.ta[2]);
  const int out_decimals = DecimalsFor(procedure.ta[1] - procedure.ta[0]);
  const double tolerance = procedure.points.empty() ? 0 : procedure.points.front().tolerance;
  record.tolerance_text = Fixed(tolerance, 4) + " " + procedure.input_label;
  const double span = procedure.ta[1] - procedure.ta[0];
  // A limit that is zero or negative means 0.25 % of the output span; PlayFieldTest applies the
  // same rule.
  const double limit = procedure.ta[6] > 0 ? procedure.ta[6] : 0.25;
  for (const TestPoint& point : procedure.points) {
    ResultRow row;
    row.input_text = Fixed(point.value, in_decimals);
    // Input and output are read back from their rounded texts, and the error is worked out from
    // those, so it can be recomputed from the figures in the file.
    row.input = Read(row.input_text);
    row.output_text = Fixed(device.Reading(row.input, share, dice), out_decimals);
    row.output = Read(row.output_text);
    const double error_pct = span != 0 ? (row.output - device.Ideal(row.input)) / span * 100.0 : 0;
    row.error_text = Fixed(error_pct, 3);
    // Judged on the unrounded error: with a limit of 0.25, an error of 0.2504 fails although its
    // text says 0.250. One bad row fails the whole record.
    if (std::fabs(error_pct) > limit) record.passed = false;
    record.rows.push_back(std::move(row));
  }
  return record;
}

}  // namespace

FieldTest PlayFieldTest(const Procedure& procedure, std::uint64_t seed, const Stamp& start,
                        const std::string& instrument, const FaultPlan& faults, const std::string& nameplate) {
  // The name is mixed into the seed so that each procedure has its own sequence, independent of
  // which others are run. Adding, removing or moving a draw below changes all values drawn after
  // it.
  Dice dice(seed ^ NameHash(procedure.name));
  const double limit = procedure.ta[6] > 0 ? procedure.ta[6] : 0.25;
  // As found the device is off by up to 1.2 times the error limit, so some fail.
  const Device device{procedure, dice.Between(-0.6, 0.6) * limit, dice.Between(-0.6, 0.6) * limit};
  const std::string technician(kTechnicians[dice.Below(std::size(kTechnicians))]);
  // Drawn whether it is typed or not, so that the rest of the run is the same either way.
  std::string dut_serial = "TX" + dice.Digits(6);
  // With no nameplate the drawn serial stands, and the other-serial fault then makes no
  // difference.
  if (!nameplate.empty()) {
    if (!faults.other_serial) {
      dut_serial = nameplate;
    } else if (dut_serial == nameplate) {
      dut_serial += "1";  // another device's, whatever the draw
    }
  }
  const auto quantity = [](const std::string& label) {
    const auto unit = FindUnitLabel(label);
    // An unknown label counts as current, which here only means that it is not a pressure.
    return unit ? unit->quantity : Quantity::Current;
  };
  const bool pressure = procedure.pressure_type != 0 || quantity(procedure.input_label) == Quantity::Pressure ||
                        quantity(procedure.output_label) == Quantity::Pressure;
  // Drawn even when no pressure is involved, which keeps the later draws the same.
  const std::string sensor = dice.Digits(7);

  FieldTest test;
  // Goes through milliseconds so that the added minutes carry over into the next hour, day or
  // year.
  const Stamp left_stamp = StampFromUnixMs(UnixMsFromStamp(start) + kMinutesPerTest * 60'000);
  // As found must be recorded first, because both records draw from the same dice. The device is
  // the same in both; only the share differs, so an error of 0.3 % as found becomes 0.045 % as
  // left, before noise.
  test.as_found = Record(procedure, device, 1.0, dice, start, ".1");
  test.as_left = Record(procedure, device, kAdjustedShare, dice, left_stamp, ".2");
  for (ResultRecord* record : {&test.as_found, &test.as_left}) {
    record->instrument = instrument;
    record->user_id = technician;
    record->dut_serial = dut_serial;
    if (pressure) record->sensor_serial = sensor;
  }
  return test;
}

namespace {

// Why `files` (name, size) do not fit beside what the memory holds, files of the same name
// being replaced; empty when they fit.
std::string FullMemory(const std::vector<FileEntry>& entries, const FieldRunOptions& options,
                       const std::vector<std::pair<std::string, std::size_t>>& files) {
  std::size_t count = entries.size();
  std::size_t used = 0;
  for (const FileEntry& entry : entries) used += entry.size;
  for (const auto& file : files) {
    const std::string& name = file.first;
    const auto same = std::find_if(entries.begin(), entries.end(), [&](const FileEntry& e) { return e.name == name; });
    if (same == entries.end()) {
      ++count;
    } else {
      // The old size is already part of used, so this cannot go below zero. With 3 files of 900
      // bytes in all, replacing one of 300 by 350 and adding one of 340 gives 4 files and 1290
      // bytes.
      used -= same->size;
    }
    used += file.second;
  }
  if (count > options.max_files) return "no free file slot of " + std::to_string(options.max_files);
  if (used > options.capacity)
    return "the results need " + std::to_string(used) + " of " + std::to_string(options.capacity) + " bytes";
  return {};
}

}  // namespace

FieldRunReport RunField(MemoryStore& store, const FieldRunOptions& options) {
  FieldRunReport report;
  std::vector<std::string> names;
  const auto entries = store.List();
  for (const FileEntry& entry : entries) {
    // This also keeps the ".1" and ".2" files written below from being taken for procedures in a
    // later run.
    if (entry.name.find('.') != std::string::npos) continue;  // results and other files
    if (options.tags.empty() || std::find(options.tags.begin(), options.tags.end(), entry.name) != options.tags.end()) {
      names.push_back(entry.name);
    }
  }
  for (const std::string& tag : options.tags) {
    // A requested name that contains a dot is reported here too, since the loop above passed over
    // it.
    if (std::find(names.begin(), names.end(), tag) == names.end())
      report.problems.push_back(tag + ": no such procedure");
  }
  // The technician worked before the run's moment: the procedures one after the other, each
  // as found, adjusted and as left, the last ending at that moment.
  constexpr std::int64_t kTestMs = kMinutesPerTest * 60'000;
  // With three procedures and a test time of T, the first starts at the end minus 5T. The as-found
  // tests then fall at -5T, -3T and -T, and the as-left ones at -4T, -2T and 0.
  std::int64_t at = UnixMsFromStamp(options.end) - (2 * static_cast<std::int64_t>(names.size()) - 1) * kTestMs;
  for (std::size_t index = 0; index < names.size(); ++index) {
    const std::string& name = names[index];
    const auto text = store.Read(name);
    const ParsedProcedure parsed = text ? ParseProcedure(*text) : ParsedProcedure{};
    if (!parsed.procedure) {
      report.problems.push_back(name + ": cannot be run: " + (text ? parsed.reason : "unreadable"));
      continue;
    }
    // The result files are named after the procedure's own name, so a mismatch would store them
    // under another tag.
    if (parsed.procedure->name != name) {
      report.problems.push_back(name + ": its NM: line names " + parsed.procedure->name);
      continue;
    }
    const auto nameplate = options.nameplates.find(name);
    const FieldTest test =
        PlayFieldTest(*parsed.procedure, options.seed, StampFromUnixMs(at), options.instrument, options.faults,
                      nameplate != options.nameplates.end() ? nameplate->second : std::string());
    const Stamp left = StampFromUnixMs(at + kTestMs);
    const std::string found_text = FormatResultFile(test.as_found);
    const std::string left_text = FormatResultFile(test.as_left);
    // The store is listed again for each procedure because earlier results have taken up space.
    // Both files are checked together before either is written, and the procedure that does not
    // fit is itself the first of those not run.
    if (const std::string full =
            FullMemory(store.List(), options,
                       {{test.as_found.file_name, found_text.size()}, {test.as_left.file_name, left_text.size()}});
        !full.empty()) {
      // The instrument is full: the technician can run nothing more.
      report.not_run.assign(names.begin() + static_cast<std::ptrdiff_t>(index), names.end());
      std::string list;
      for (const std::string& left_out : report.not_run) list += (list.empty() ? "" : ", ") + left_out;
      report.problems.push_back("the memory is full (" + full + "): not run: " + list);
      break;
    }
    if (!store.Write(test.as_found.file_name, found_text, StampFromUnixMs(at)) ||
        !store.Write(test.as_left.file_name, left_text, left)) {
      report.problems.push_back(name + ": the results could not be stored");
      continue;
    }
    report.ran.push_back(name);
    // Reached only after both files are stored; a procedure skipped above takes no time, and the
    // next one starts in its place.
    at += 2 * kTestMs;
  }
  return report;
}

}  // namespace sim
