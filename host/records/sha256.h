// SHA-256 (FIPS 180-4) of a text, as 64 lower-case hex digits: the content hashes of the
// records and the links of their audit chain.
#pragma once

#include <string>
#include <string_view>

namespace host {

std::string Sha256Hex(std::string_view data);

}  // namespace host
