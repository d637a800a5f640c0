/*
 * Checks the parser that turns a mode text such as "9600,N,8,1" into serial line settings. The
 * tests begin with settings filled with unusual values, parse a text over them and compare the
 * outcome, so they catch a wrong value as well as a field changed without being named. On Windows
 * only the driver's own text is tested, as the other tables skip themselves there.
 */
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "platform/serial_device.h"

namespace {

using platform::DtrControl;
using platform::LineSettings;
using platform::Parity;
using platform::RtsControl;
using platform::StopBits;

// Puts the settings into one line of text, so that a single comparison covers them all and a
// failure prints both sides in full. A field added to LineSettings is compared only once it is
// added here too.
std::string Show(const LineSettings& s) {
  std::ostringstream out;
  out << s.baud_rate << ',' << int(s.parity) << ',' << int(s.data_bits) << ',' << int(s.stop_bits)
      << " cts=" << s.outx_cts_flow << " dsr=" << s.outx_dsr_flow << " dtr=" << int(s.dtr_control)
      << " idsr=" << s.dsr_sensitivity << " outx=" << s.outx << " inx=" << s.inx << " rts=" << int(s.rts_control)
      << " bin=" << s.binary << " par=" << s.parity_check << " null=" << s.null_strip << " abort=" << s.abort_on_error
      << " txc=" << s.tx_continue_on_xoff << " err=" << s.error_char;
  return out.str();
}

// Settings unlike anything a case produces, so a field the text does not name shows if it moves.
LineSettings Start() {
  LineSettings s;
  s.baud_rate = 300;
  s.parity = Parity::Space;
  s.data_bits = 5;
  s.stop_bits = StopBits::OnePointFive;
  s.dtr_control = DtrControl::Disable;
  s.rts_control = RtsControl::Toggle;
  // Both kinds of flow control start switched on, so a text that chooses one has to be seen
  // switching the other off.
  s.outx = s.inx = true;
  s.outx_cts_flow = s.outx_dsr_flow = true;
  s.dsr_sensitivity = true;
  s.parity_check = true;
  return s;
}

// The one text the driver passes, on every backend: the four line settings it names.
TEST(ModeText, TheDriversTextGivesItsFourSettings) {
  LineSettings got = Start();
  ASSERT_TRUE(platform::ParseModeText("9600,N,8,1", got));
  EXPECT_EQ(got.baud_rate, 9600u);
  EXPECT_EQ(got.parity, Parity::None);
  EXPECT_EQ(got.data_bits, 8);
  EXPECT_EQ(got.stop_bits, StopBits::One);
}

// The Windows backend hands the text to the system's parser (BuildCommDCBA), whose rules are
// the system's: it turns flow control off unless the text names it, and Wine's refuses the
// short forms and takes a few texts ours refuses. The tables below are those of our parser.
constexpr const char* kSystemParser = "mode texts beyond the driver's own are the system parser's (BuildCommDCBA)";

TEST(ModeText, ReadsWhatTheTextNamesAndNothingElse) {
#if defined(_WIN32)
  GTEST_SKIP() << kSystemParser;
#endif
  // The change is applied to a second copy of Start() to build the expected settings. Whatever it
  // does not set is therefore expected to stay as it was.
  struct Case {
    const char* text;
    std::function<void(LineSettings&)> change;
  };
  // Some entries rest on details. "96" is short for 9600, and its 1.5 stop bits are not in the
  // change because Start() already has them. Fields may be left off the end, blanks around them
  // are ignored, and a leading "COM3:" is skipped. Four fields without a fifth leave flow control
  // untouched.
  const Case cases[] = {
      {"9600,N,8,1",
       [](LineSettings& s) {
         s.baud_rate = 9600, s.parity = Parity::None, s.data_bits = 8, s.stop_bits = StopBits::One;
       }},
      {"19200,e,7,2",
       [](LineSettings& s) {
         s.baud_rate = 19200, s.parity = Parity::Even, s.data_bits = 7, s.stop_bits = StopBits::Two;
       }},
      {"96,O,6,1.5", [](LineSettings& s) { s.baud_rate = 9600, s.parity = Parity::Odd, s.data_bits = 6; }},
      {"1200", [](LineSettings& s) { s.baud_rate = 1200; }},
      {" 2400 , m ", [](LineSettings& s) { s.baud_rate = 2400, s.parity = Parity::Mark; }},
      {"COM3:4800,N,8,1",
       [](LineSettings& s) {
         s.baud_rate = 4800, s.parity = Parity::None, s.data_bits = 8, s.stop_bits = StopBits::One;
       }},
      {"9600,n,8,1,x",
       [](LineSettings& s) {
         s.baud_rate = 9600, s.parity = Parity::None, s.data_bits = 8, s.stop_bits = StopBits::One;
         // A fifth field "x" selects XON/XOFF: the CTS and DSR flow goes off, and DTR and RTS are
         // simply held enabled.
         s.outx = s.inx = true, s.outx_cts_flow = s.outx_dsr_flow = false;
         s.dtr_control = DtrControl::Enable, s.rts_control = RtsControl::Enable;
       }},
      {"9600,n,8,1,P",
       [](LineSettings& s) {
         s.baud_rate = 9600, s.parity = Parity::None, s.data_bits = 8, s.stop_bits = StopBits::One;
         // "P" is the reverse of "x": XON/XOFF goes off, CTS and DSR flow comes on, and DTR and
         // RTS do the handshake.
         s.outx = s.inx = false, s.outx_cts_flow = s.outx_dsr_flow = true;
         s.dtr_control = DtrControl::Handshake, s.rts_control = RtsControl::Handshake;
       }},
      {"baud=9600 parity=N data=8 stop=1",
       [](LineSettings& s) {
         s.baud_rate = 9600, s.parity = Parity::None, s.data_bits = 8, s.stop_bits = StopBits::One;
       }},
      {"COM1: BAUD=115200  Stop=2 to=on xon=off odsr=off octs=off idsr=off dtr=hs rts=hs",
       [](LineSettings& s) {
         // Keywords may come in either case and with extra blanks between them. Parity and data
         // bits are not named, so they stay at Space and 5.
         s.baud_rate = 115200, s.stop_bits = StopBits::Two, s.outx = s.inx = false;
         s.outx_dsr_flow = s.outx_cts_flow = s.dsr_sensitivity = false;
         s.dtr_control = DtrControl::Handshake, s.rts_control = RtsControl::Handshake;
       }},
      {"dtr=off rts=on",
       [](LineSettings& s) { s.dtr_control = DtrControl::Disable, s.rts_control = RtsControl::Enable; }},
      {"parity=e data=7", [](LineSettings& s) { s.parity = Parity::Even, s.data_bits = 7; }},
  };
  for (const Case& c : cases) {
    LineSettings got = Start();
    LineSettings want = Start();
    c.change(want);
    EXPECT_TRUE(platform::ParseModeText(c.text, got)) << c.text;
    EXPECT_EQ(Show(got), Show(want)) << c.text;
  }
}

TEST(ModeText, RefusesMalformedTextAndLeavesSettingsAlone) {
#if defined(_WIN32)
  GTEST_SKIP() << kSystemParser;
#endif
  // Besides empty texts and bad values, the list holds texts that go wrong late: a field too many,
  // a trailing comma, a keyword without a value, or commas between keyword pairs. A port name
  // without its colon is refused too.
  const char* const bad[] = {
      "",
      "   ",
      "COM1:",
      "fast",
      "9600,N,9,1",
      "9600,Q,8,1",
      "9600,N,8,3",
      "9600,N,8,1,z",
      "9600,N,8,1,x,1",
      "0,N,8,1",
      "9600,,8,1",
      "9600;N;8;1",
      "-9600",
      "99999999999",
      "9600,N,8,1.5.",
      "baud=",
      "baud=96x0",
      "baud=9600 foo=1",
      "baud=9600,parity=N",
      "xon=maybe",
      "parity=NN",
      "stop=1,5",
      "=9600",
      "baud=9600 parity",
      "dtr=tg",
      "data=4",
      "9600,N,8,1,",
      "COM1 9600,N,8,1",
  };
  for (const char* text : bad) {
    LineSettings got = Start();
    EXPECT_FALSE(platform::ParseModeText(text, got)) << '"' << text << '"';
    // "9600,N,8,3" has three good fields before the bad one, yet the baud rate must still be 300.
    // The parser may store its results only when the whole text is good.
    EXPECT_EQ(Show(got), Show(Start())) << '"' << text << '"';
  }
  LineSettings got = Start();
  // A null text is refused like a malformed one.
  EXPECT_FALSE(platform::ParseModeText(nullptr, got));
}

}  // namespace
