// Tests of the identity short strings and the printed lines.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "plugin/core/Identity.h"
#include "plugin/core/TextFields.h"

namespace kv::identity {
namespace {

// Checks two helpers by their exact output. The length-prefixed string goes into a buffer filled
// beforehand, so that a stray write shows, and the printed line is chosen by an index, with an
// empty text outside 0 and 1.
struct ShortCase {
  uint8_t capacity;
  const char* text;
  const char* want;
};

TEST(ShortString, LengthByteThenTheCharactersCutToCapacity) {
  for (const ShortCase& c : {ShortCase{255, "Mesure Courant", "Mesure Courant"}, ShortCase{14, "Mesure Courant", "Mesure Courant"},
                             ShortCase{3, "Mesure Courant", "Mes"}, ShortCase{0, "Ovk", ""},
                             ShortCase{10, "", ""}}) {
    // Holds the length byte plus the largest capacity, 255, and still leaves filler behind them.
    uint8_t buffer[300];
    std::memset(buffer, 0xEE, sizeof buffer);
    copyShortString(buffer, c.capacity, c.text);
    const std::string want = c.want;
    EXPECT_EQ(buffer[0], want.size()) << c.capacity;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer + 1), buffer[0]), want);
    // Capacity 3 puts the length in byte 0 and "Mes" in bytes 1 to 3, so byte 4 must keep the
    // filler.
    EXPECT_EQ(buffer[1 + want.size()], 0xEE);  // nothing beyond
  }
  copyShortString(nullptr, 10, "Ovk");  // a null buffer is left alone
}

TEST(PrintLine, TheTwoLinesAndNothingAfter) {
  EXPECT_EQ(narrow(printLine(0, u"Mesure de courant")), "Components Kavorel: Mesure de courant:");
  EXPECT_EQ(narrow(printLine(1, u"ignored")), "Kavorel Ovk V16.1 www.kavorel.works Mesure Courant");
  EXPECT_TRUE(printLine(2, u"x").empty());
  EXPECT_TRUE(printLine(-1, u"x").empty());
}

}  // namespace
}  // namespace kv::identity
