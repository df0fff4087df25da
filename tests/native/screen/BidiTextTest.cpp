// The right-to-left lines checked with GNU FriBidi's command line (Debian's libfribidi-bin,
// which ./kv installs): its visual-to-logical map gives the order a display shows.
#include "screen/core/BidiText.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace kv {
namespace {

std::string utf8(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) {  // the texts here are all in the BMP
    if (c < 0x80) out += static_cast<char>(c);
    else if (c < 0x800) out += static_cast<char>(0xC0 | (c >> 6)), out += static_cast<char>(0x80 | (c & 0x3F));
    else
      out += static_cast<char>(0xE0 | (c >> 12)), out += static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
          out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

bool isMark(char16_t c) { return c == kRle || c == kPdf || c == kLre; }

// The line as displayed from left to right (directional marks left out), in a paragraph
// of base direction `base` ("--ltr" or "--rtl").
std::u16string displayed(const std::u16string& line, const char* base) {
  // A file of this run's own: suites of other builds run beside this one.
  std::string file = testing::TempDir() + "kv-bidi-XXXXXX";
  const int fd = mkstemp(file.data());
  if (fd < 0) return u"(cannot make " + std::u16string(file.begin(), file.end()) + u")";
  const std::string text = utf8(line) + "\n";
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  std::string map;
  int status = -1;
  if (written) {
    const std::string cmd = std::string("fribidi ") + base + " --nopad --nobreak --novisual --vtol " + file;
    if (FILE* p = popen(cmd.c_str(), "r")) {
      char buf[4096];
      while (size_t n = std::fread(buf, 1, sizeof buf, p)) map.append(buf, n);
      status = pclose(p);
    }
  }
  unlink(file.c_str());
  if (!written) return u"(cannot write " + std::u16string(file.begin(), file.end()) + u")";
  if (status != 0) return u"(fribidi failed: is libfribidi-bin installed?)";
  std::istringstream in(map);
  std::u16string out;
  for (size_t i; in >> i;)
    if (i < line.size() && !isMark(line[i])) out += line[i];
  return out;
}

std::u16string reversed(std::u16string s) { return std::u16string(s.rbegin(), s.rend()); }

// Tests that a measurement line reads value, colon, caption from the left — the value's
// sign before its digits and its unit after them — whatever the control's own direction.
TEST(BidiText, MeasurementLinesReadRightToLeft) {
  const std::u16string arabic = u"\u0627\u0644\u062D\u062F \u0627\u0644\u0623\u062F\u0646\u0649";  // الحد الأدنى
  const std::u16string hebrew = u"\u05DE\u05D9\u05E0\u05D9\u05DE\u05D5\u05DD";                      // מינימום
  for (const std::u16string& caption : {arabic, hebrew}) {
    const std::u16string logical = caption + u": -1,234mA";
    EXPECT_EQ(displayed(logical, "--ltr"), u"1,234- :" + reversed(caption) + u"mA");  // the fault as it was
    const std::u16string text = rightToLeftLines(logical + u"\r\n" + caption + u": 12\u00B5A");
    const size_t cut = text.find(u"\r\n");
    ASSERT_NE(cut, std::u16string::npos);
    for (const char* base : {"--ltr", "--rtl"}) {
      EXPECT_EQ(displayed(text.substr(0, cut), base), u"-1,234mA :" + reversed(caption)) << base;
      EXPECT_EQ(displayed(text.substr(cut + 2), base), u"12\u00B5A :" + reversed(caption)) << base;
    }
  }
  EXPECT_EQ(rightToLeftLines(arabic), std::u16string{kRle} + arabic + kPdf);  // a line without a value
  // A line of values alone reads left to right, in either paragraph direction.
  const std::u16string row = u"100.0 Hz  8.489 mA  -41.4 dB";
  for (const char* base : {"--ltr", "--rtl"}) EXPECT_EQ(displayed(rightToLeftLines(row), base), row) << base;
}

TEST(BidiText, AccessKeysLeftOutOfCaptions) {
  EXPECT_EQ(withoutAccessKey(u"&Measurements"), u"Measurements");
  EXPECT_EQ(withoutAccessKey(u"\u30C7\u30FC\u30BF\u3092\u30B3\u30D4\u30FC(&C)"), u"\u30C7\u30FC\u30BF\u3092\u30B3\u30D4\u30FC");
  EXPECT_EQ(withoutAccessKey(u"&Spectrum\u2026"), u"Spectrum");
  EXPECT_EQ(withoutAccessKey(u"R&&D"), u"R&D");
  EXPECT_TRUE(rightToLeftLanguage(1) && rightToLeftLanguage(13) && !rightToLeftLanguage(9));
}

}  // namespace
}  // namespace kv
