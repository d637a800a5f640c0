// How the link paces its exchanges with the instrument. By default every exchange waits the
// protocol's fixed times before it reads, and the cursor pulses keep their 100 ms each. With
// the ReplyDriven setting on, a fixed wait becomes the upper bound of a wait that ends as soon
// as the awaited reply is there, and pulses that do no I/O are dropped. Read-time-outs and
// retries keep their lengths in both modes, so an instrument that stays silent costs the same.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "link/serial_port.h"
#include "platform/bulk_block.h"

// The one place that decides the mode: the ReplyDriven setting as last loaded.
bool ReplyDrivenPacing();

// How long WaitWithCursor(ms) lasts, its cursor pulses included.
std::uint32_t CursorWaitLength(std::uint32_t ms);

// ReadLine with its pause before the first byte replaced by a wait of at most `lead_ms` that
// takes the reply's bytes as they come and ends with the line feed. When the lead passes
// without a whole line, the read goes on as ReadLine does after its pause: one read time-out,
// then up to the port's retry count of retry waits, each ended early by an arriving byte.
// Same results as ReadLine.
[[nodiscard]] PortResult ReadLineAsItArrives(CSerialPort& port, char* buffer, std::uint16_t capacity,
                                             std::uint32_t lead_ms);

// Reads and drops whatever arrives until `quiet_ms` pass without a byte, or until the clock
// reaches `until`, whichever comes first; returns at once when `until` has passed.
void DiscardUntilQuiet(CSerialPort& port, std::uint32_t quiet_ms, std::uint64_t until);

// Says whether the text received so far is a whole transfer.
using TransferComplete = std::function<bool(std::string_view text)>;
// The fewest bytes that must still come after the text received so far before it can be a
// whole transfer (0 or 1 when that is not known).
using TransferStillToCome = std::function<std::uint32_t(std::string_view text)>;

// ReadBulk for a transfer whose end can be recognised: the text is complete as soon as
// `complete` says so; otherwise, as ReadBulk, when `quiet_ms` pass without a byte after some
// text came. Fails when nothing comes within `first_byte_ms`, and, as ReadBulk, when more than
// kLargestTransfer bytes come or the transfer goes on past `longest_ms` (LongestTransferMs when
// not given) after `first_byte_ms`. With `expected_bytes`, the size the transfer should have,
// the read sleeps through most of it in long waits, and a text that is complete still takes
// what comes until the line has been quiet for a settle sized by the line: twice the longest
// gap between the deliveries of its last bytes, at least four bytes' time, at most `quiet_ms`
// (a transfer that holds more than its end said, such as bytes added on the way, is not cut
// short and leaves nothing for the next reply). NUL bytes become spaces. The block is
// allocated only for text received (the caller owns and frees it). BulkDone or BulkFailed as
// ReadBulk. The read wakes for bytes no more often than they must come: for the whole rest of
// a transfer of known size, taken as it comes only once it came later than the line carries
// it, or, without `expected_bytes`, for what `still_to_come` says the text still needs.
[[nodiscard]] BulkResult ReadBulkAsItArrives(CSerialPort& port, platform::BulkHandle& block, std::uint32_t& total,
                                             std::uint32_t first_byte_ms, std::uint32_t quiet_ms,
                                             const TransferComplete& complete, std::uint32_t expected_bytes = 0,
                                             std::uint64_t longest_ms = 0,
                                             const TransferStillToCome& still_to_come = {});
