/*
 * Checks the identity the instrument reports against the calibrators' model table, and its
 * firmware revision against their minimum.
 */
#include "link/instrument_acceptance.h"

#include <string_view>

#include "link/calibrator_identity.h"

namespace {

// Folds ASCII letters alone, so the locale has no influence.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

// A fixed identity field as text, never reading past the field.
std::string_view FieldText(const char (&field)[CalibratorIdentity::kFieldSize]) {
  // A field filled to its last byte has no NUL, so the size bounds the scan.
  std::size_t length = 0;
  while (length < sizeof field && field[length] != '\0') ++length;
  return {field, length};
}

}  // namespace

bool IsAcceptedModel(const CalibratorIdentity& identity) {
  const std::string_view manufacturer = FieldText(identity.manufacturer);
  const std::string_view model = FieldText(identity.model);
  for (const calibrators::TakenModel& row : calibrators::kTakenModels) {
    // The manufacturer must match whole, in either case; the model need only contain the row's
    // part, in exact case.
    if (EqualIgnoringCase(manufacturer, row.manufacturer) && model.find(row.model_part) != std::string_view::npos) {
      return true;
    }
  }
  return false;
}

Revision ReadRevision(const char* version) {
  if (version == nullptr) return {0, 0, 0};
  return calibrators::ReadRevision(version);
}

// The minimum revision itself passes, as the comparison is strict.
bool IsBelowMinimumRevision(const char* version) { return ReadRevision(version) < calibrators::kMinimumFirmware; }
