// Whatever mode text a port is given: the parser reads it without going past its end, and a
// text it refuses leaves the settings it was handed exactly as they were.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/serial_device.h"

namespace {

bool Same(const platform::LineSettings& a, const platform::LineSettings& b) {
  return a.baud_rate == b.baud_rate && a.data_bits == b.data_bits && a.parity == b.parity &&
         a.stop_bits == b.stop_bits && a.binary == b.binary && a.parity_check == b.parity_check &&
         a.outx_cts_flow == b.outx_cts_flow && a.outx_dsr_flow == b.outx_dsr_flow && a.dtr_control == b.dtr_control &&
         a.dsr_sensitivity == b.dsr_sensitivity && a.tx_continue_on_xoff == b.tx_continue_on_xoff && a.outx == b.outx &&
         a.inx == b.inx && a.error_char == b.error_char && a.null_strip == b.null_strip &&
         a.rts_control == b.rts_control && a.abort_on_error == b.abort_on_error;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The parser takes a terminated text; the copy ends where the input does.
  const std::string text(reinterpret_cast<const char*>(data), size);
  platform::LineSettings settings;
  settings.baud_rate = 1234;
  settings.rts_control = platform::RtsControl::Toggle;
  const platform::LineSettings before = settings;
  if (!platform::ParseModeText(text.c_str(), settings) && !Same(settings, before)) __builtin_trap();
  return 0;
}
