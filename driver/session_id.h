// Session ids: a 15-bit pseudo-random value, plus one, from a generator seeded with the
// current time in seconds at every session opening.
#pragma once

#include <cstdint>

// The id for a session opened at `seconds`: 1 to 32768.
std::int32_t NextSessionId(std::uint64_t seconds);
