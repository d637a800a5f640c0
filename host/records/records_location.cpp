/*
 * Decides where the records are kept and keeps passwords out of what is shown of that place. The
 * helpers find a password as a half-open range of positions in the URL, either in the user
 * information or in the query, and the public functions cut that range out or copy it. Positions
 * hold only for the string they were found in, so they are looked up again after each removal.
 * Texts that are not PostgreSQL URLs pass through without being parsed.
 */
#include "host/records/records_location.h"

#include <cstdlib>
#include <filesystem>

namespace host {
namespace {

// Where the part of a URL between "://" and the path or the query lies: [begin, end).
struct Authority {
  std::size_t begin = std::string::npos, end = std::string::npos;
};

Authority AuthorityOf(const std::string& url) {
  Authority authority;
  const std::size_t scheme = url.find("://");
  if (scheme == std::string::npos) return authority;
  authority.begin = scheme + 3;
  // The authority ends at the first slash or question mark, or at the end of the URL when it has
  // neither.
  authority.end = url.find_first_of("/?", authority.begin);
  if (authority.end == std::string::npos) authority.end = url.size();
  return authority;
}

// The user information's password: [begin, end) within the URL, or npos.
std::pair<std::size_t, std::size_t> UserPassword(const std::string& url) {
  const Authority authority = AuthorityOf(url);
  if (authority.begin == std::string::npos) return {std::string::npos, std::string::npos};
  // Searches backwards from the last character of the authority, so an @ in the path or query is
  // not taken for the end of the user information.
  const std::size_t at = url.rfind('@', authority.end == 0 ? 0 : authority.end - 1);
  if (at == std::string::npos || at < authority.begin) return {std::string::npos, std::string::npos};
  const std::size_t colon = url.find(':', authority.begin);
  if (colon == std::string::npos || colon > at) return {std::string::npos, std::string::npos};
  return {colon + 1, at};
}

// The value of the query parameter `password`: [begin, end), or npos.
std::pair<std::size_t, std::size_t> ParameterPassword(const std::string& url, std::size_t from = 0) {
  const std::size_t query = url.find('?', from);
  if (query == std::string::npos) return {std::string::npos, std::string::npos};
  std::size_t at = query + 1;
  while (at < url.size()) {
    std::size_t end = url.find('&', at);
    if (end == std::string::npos) end = url.size();
    // The compare is made at the start of each parameter; the 9 is the length of "password=", and
    // the value runs up to the next & or the end.
    if (url.compare(at, 9, "password=") == 0) return {at + 9, end};
    at = end + 1;
  }
  return {std::string::npos, std::string::npos};
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string PercentDecoded(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Decodes only a % followed by two hex digits, so %40 becomes @. An incomplete or malformed
    // escape is copied as it stands.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = HexDigit(text[i + 1]), low = HexDigit(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

void ReplaceAll(std::string& text, const std::string& secret) {
  if (secret.empty()) return;
  // The search goes on behind the three stars just written; otherwise a secret of "*" would be
  // found in its own replacement and the loop would not end.
  for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3)) {
    text.replace(at, secret.size(), "***");
  }
}

}  // namespace

std::string DefaultRecordsFile() {
  namespace fs = std::filesystem;
  // A relative XDG_DATA_HOME is invalid by the base-directory rules and is ignored.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg == '/') {
    return (fs::path(xdg) / "fci" / "records.sqlite").string();
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    return (fs::path(home) / ".local" / "share" / "fci" / "records.sqlite").string();
  }
  return {};
}

std::string ResolveRecordsLocation(const std::string& option) {
  if (!option.empty()) return option;
  if (const char* variable = std::getenv("FCI_RECORDS"); variable != nullptr && *variable != '\0') return variable;
  return DefaultRecordsFile();
}

bool IsPostgresUrl(const std::string& location) {
  return location.rfind("postgresql://", 0) == 0 || location.rfind("postgres://", 0) == 0;
}

std::string ShownLocation(const std::string& location) {
  if (!IsPostgresUrl(location)) return location;
  std::string shown = location;
  // The parameter first: removing the user's password moves what follows it.
  for (auto [begin, end] = ParameterPassword(shown); begin != std::string::npos;
       std::tie(begin, end) = ParameterPassword(shown)) {
    std::size_t from = begin - 9;  // "password="
    // One separator has to go with the parameter: "?password=x&a=1" becomes "?a=1", and
    // "?a=1&password=x" becomes "?a=1".
    if (end < shown.size()) {
      ++end;  // and its '&'
    } else if (from > 0 && (shown[from - 1] == '&' || shown[from - 1] == '?')) {
      --from;  // the last parameter: its separator goes with it
    }
    shown.erase(from, end - from);
  }
  const auto [begin, end] = UserPassword(shown);
  if (begin != std::string::npos) shown.erase(begin - 1, end - begin + 1);  // ":password"
  return shown;
}

std::string UrlPassword(const std::string& url) {
  if (!IsPostgresUrl(url)) return {};
  // The password after the user name wins when a URL carries both.
  if (const auto [begin, end] = UserPassword(url); begin != std::string::npos) return url.substr(begin, end - begin);
  if (const auto [begin, end] = ParameterPassword(url); begin != std::string::npos) {
    return url.substr(begin, end - begin);
  }
  return {};
}

std::string WithoutSecret(std::string text, const std::string& secret) {
  ReplaceAll(text, secret);
  // A message may quote the password in its decoded form, so for a%40b the text a@b is replaced as
  // well.
  ReplaceAll(text, PercentDecoded(secret));
  return text;
}

}  // namespace host
