// Which reply lines answer which commands, as the session's opening tells its own answers
// from what is left on the line.
#include "link/answer_shape.h"

#include <gtest/gtest.h>

namespace {

struct ShapeCase {
  const char* command;
  const char* reply;
  bool answers;
};

constexpr ShapeCase kCases[] = {
    {"#RE?\r", "RE=0\r\n", true},
    {"#RE?\r", "RE=4:51\r\n", true},  // checksum mode
    {"#RI?\r", "RI=HVC740,V2.30\r\n", true},
    {"#SN?\r", "SN=74012345\r\n", true},
    {"#FC=0\r", "RE=0\r\n", true},
    {"#KM=R:88\r", "RE=0:63\r\n", true},
    {"*9900FA=0\r", "RE=0\r\n", true},
    // An earlier exchange's answer where this one's is due.
    {"#RI?\r", "RE=0\r\n", false},
    {"#SN?\r", "RI=HVC740,V2.30\r\n", false},
    {"#KM=R\r", "SN=74012345\r\n", false},
    {"#RE?\r", "ML=3\r\n", false},
    {"#RE?\r", "PT-101\t512\tPROC\t15/03/2024 09:30 \r\n", false},
    {"#RE?\r", "\r\n", false},  // the empty line that ends a listing
    // The tail of a line before the answer, or an answer without its end.
    {"#RE?\r", "xxRE=0\r\n", false},
    {"#RE?\r", "E=0\r\n", false},
    {"#RE?\r", "RE=0", false},
    {"#RE?\r", "RE=0\r\nRE=0\r\n", false},
    {"#RE?\r", "RE\r\n", false},
    {"#RE?\r", "", false},
    // Commands of no known form.
    {"", "RE=0\r\n", false},
    {"RE?\r", "RE=0\r\n", false},
    {"#?\r", "RE=0\r\n", false},
    {"#RE", "RE=0\r\n", false},
    {"*99\r", "RE=0\r\n", false},
};

TEST(AnswerShapeTest, ATableOfCommandsAndReplies) {
  for (const ShapeCase& c : kCases) {
    EXPECT_EQ(AnswersCommand(c.command, c.reply), c.answers) << c.command << " / " << c.reply;
  }
}

}  // namespace
