// The terminal backend's key decoding: typed keys pass as keys, a bracketed paste becomes one
// paste request with its text, however it is interleaved with keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/terminal_keys.h"

namespace {

using platform::Key;
using platform::KeyCode;
using platform::TerminalKeyDecoder;

// Codes above those curses gives for its own keys, as the backend binds the two marks.
constexpr int kBegin = 0x7F01;
constexpr int kEnd = 0x7F02;

// What the decoder makes of `codes`: one entry per key, "paste:TEXT" for a paste request.
std::vector<std::string> Decode(TerminalKeyDecoder& decoder, const std::vector<int>& codes) {
  std::vector<std::string> out;
  for (int code : codes) {
    Key key{KeyCode::Escape};
    switch (decoder.Feed(code, &key)) {
      case TerminalKeyDecoder::Decoded::Nothing: break;
      case TerminalKeyDecoder::Decoded::Paste:
        EXPECT_EQ(key.code, KeyCode::Paste);
        out.push_back("paste:" + decoder.Pasted());
        break;
      case TerminalKeyDecoder::Decoded::Key:
        out.push_back(key.code == KeyCode::Char    ? std::string("char:") + key.ch
                      : key.code == KeyCode::Tab   ? "tab"
                      : key.code == KeyCode::Enter ? "enter"
                      : key.code == KeyCode::Paste ? "paste"
                                                   : "other");
        break;
    }
  }
  return out;
}

std::vector<int> Codes(const std::string& text) { return {text.begin(), text.end()}; }

std::vector<int> Bracketed(const std::string& text) {
  std::vector<int> codes = {kBegin};
  for (char c : text) codes.push_back(static_cast<unsigned char>(c));
  codes.push_back(kEnd);
  return codes;
}

TEST(TerminalKeyDecoder, ABracketedPasteIsOnePasteRequest) {
  const struct {
    const char* what;
    std::vector<int> codes;
    std::vector<std::string> expected;
  } cases[] = {
      {"typed digits stay keys", Codes("45"), {"char:4", "char:5"}},
      {"pasted digits are one paste", Bracketed("45"), {"paste:45"}},
      // Inside a paste a tab or CR is text, not a move or an OK.
      {"a paste holding a tab and a CR", Bracketed("4\t5\r"), {"paste:4\t5\r"}},
      {"keys on either side",
       [] {
         std::vector<int> codes = Codes("1");
         for (int code : Bracketed("23")) codes.push_back(code);
         codes.push_back('\t');
         return codes;
       }(),
       {"char:1", "paste:23", "tab"}},
      {"an empty paste", Bracketed(""), {"paste:"}},
      {"an end mark without a beginning", {kEnd, '7'}, {"char:7"}},
      {"a paste begun again starts afresh", {kBegin, '1', kBegin, '2', kEnd}, {"paste:2"}},
      {"control keys outside a paste", Codes("\t\r"), {"tab", "enter"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TerminalKeyDecoder decoder(kBegin, kEnd);
    EXPECT_EQ(Decode(decoder, c.codes), c.expected);
  }
}

TEST(TerminalKeyDecoder, APasteLongerThanItKeepsIsCutNotOverrun) {
  TerminalKeyDecoder decoder(kBegin, kEnd);
  const std::vector<std::string> out =
      Decode(decoder, Bracketed(std::string(TerminalKeyDecoder::kMaxPaste + 100, '9')));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0], "paste:" + std::string(TerminalKeyDecoder::kMaxPaste, '9'));
}

TEST(TerminalKeyDecoder, WithoutMarksEveryByteIsAKey) {
  TerminalKeyDecoder decoder(TerminalKeyDecoder::kNoCode, TerminalKeyDecoder::kNoCode);
  EXPECT_EQ(Decode(decoder, {-1, '4', '5'}), (std::vector<std::string>{"char:4", "char:5"}));
}

}  // namespace
