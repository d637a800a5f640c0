/*
 * Carries values between C++ optionals and the SqlValue variant: the Sql... functions prepare
 * values for binding, and the SqlRow readers take columns out again. The readers answer a wrong
 * column or kind with an empty result instead of throwing.
 */
#include "host/records/sql_connection.h"

namespace host {

SqlValue SqlText(const std::optional<std::string>& text) {
  // Only an absent text becomes NULL; a present but empty one is bound as an empty string.
  if (!text) return std::monostate{};
  return *text;
}

SqlValue SqlReal(const std::optional<double>& value) {
  if (!value) return std::monostate{};
  return *value;
}

SqlValue SqlInteger(const std::optional<std::int64_t>& value) {
  if (!value) return std::monostate{};
  return *value;
}

bool SqlRow::IsNull(std::size_t column) const {
  // The range test must come first, as it keeps values_ from being indexed past its end.
  return column >= values_.size() || std::holds_alternative<std::monostate>(values_[column]);
}

std::optional<std::string> SqlRow::Text(std::size_t column) const {
  if (column >= values_.size()) return std::nullopt;
  if (const auto* text = std::get_if<std::string>(&values_[column])) return *text;
  return std::nullopt;
}

std::optional<std::int64_t> SqlRow::Integer(std::size_t column) const {
  if (column >= values_.size()) return std::nullopt;
  if (const auto* number = std::get_if<std::int64_t>(&values_[column])) return *number;
  return std::nullopt;
}

std::optional<double> SqlRow::Real(std::size_t column) const {
  if (column >= values_.size()) return std::nullopt;
  if (const auto* number = std::get_if<double>(&values_[column])) return *number;
  // Whole numbers beyond 2^53 may be rounded here.
  if (const auto* number = std::get_if<std::int64_t>(&values_[column])) return static_cast<double>(*number);
  return std::nullopt;
}

std::string SqlRow::TextOr(std::size_t column, const std::string& otherwise) const {
  return Text(column).value_or(otherwise);
}

std::int64_t SqlRow::IntegerOr(std::size_t column, std::int64_t otherwise) const {
  // NULL, a missing column and a value of another kind all give `otherwise`, so with the default
  // they look like a stored 0.
  return Integer(column).value_or(otherwise);
}

}  // namespace host
