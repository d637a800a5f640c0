#include "host/results/reference_standards.h"

#include <charconv>
#include <cmath>

namespace host {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

// An expanded uncertainty as it is stated: two significant digits, rounded up so that it is
// never stated smaller than it is.
double RoundedUp(double u) {
  if (!(u > 0) || !std::isfinite(u)) return u;
  const int exponent = static_cast<int>(std::floor(std::log10(u))) - 1;
  const double scale = std::pow(10.0, std::abs(exponent));
  const double digits = exponent < 0 ? u * scale : u / scale;
  // A value with two digits already (0.05 read from the register) stays as it is.
  const double whole = std::ceil(digits * (1 - 1e-12));
  return exponent < 0 ? whole / scale : whole * scale;
}

}  // namespace

std::optional<double> UncertaintyPctSpan(const std::string& text) {
  std::string_view rest = Trimmed(text);
  double value = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
  if (error != std::errc() || end == rest.data() || !std::isfinite(value) || value < 0) return std::nullopt;
  rest = Trimmed(rest.substr(static_cast<std::size_t>(end - rest.data())));
  if (rest.empty() || rest.front() != '%') return std::nullopt;
  rest = Trimmed(rest.substr(1));
  if (!rest.empty() && rest != "of span") return std::nullopt;
  return value;
}

DecisionRule RuleWithStandards(DecisionRule::Kind kind, const std::vector<StandardUsed>& standards) {
  DecisionRule rule;
  rule.kind = kind;
  if (standards.empty()) return rule;
  double squares = 0;
  for (const StandardUsed& standard : standards) {
    const std::optional<double> u = standard.entry ? UncertaintyPctSpan(standard.entry->uncertainty) : std::nullopt;
    if (!u) return rule;  // one contribution unknown: the uncertainty is not evaluated
    squares += *u * *u;
  }
  rule.uncertainty = RoundedUp(std::sqrt(squares));
  return rule;
}

std::string MethodText(const MethodUsed& method) {
  if (method.source == "download") {
    std::string text = "as downloaded";
    if (method.downloaded_at) text += " " + *method.downloaded_at;
    if (method.definition_sha256) text += " (SHA-256 " + method.definition_sha256->substr(0, 16) + ")";
    return text;
  }
  if (method.source == "tags file") {
    return "as in the tags file" + (method.tags_file ? " " + *method.tags_file : std::string()) +
           " (no download of it recorded)";
  }
  return {};
}

}  // namespace host
