// Tests of the host window's answers to the host messages, sent as the meters send them.
#include "bench/kvhost/HostWindows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

namespace {

using namespace kv::host;

class HostWindowsTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(host.create(false, error)) << error;
  }
  // The three-message exchange of a meter sending a text, cut to the buffer as a sender
  // that respects the 10000 bytes does.
  void send(const std::u16string& text, LPARAM kind) {
    const LRESULT buf = SendMessageW(host.main(), kMsgLendBuffer, kTextBufferBytes, 0);
    ASSERT_NE(buf, 0);
    auto* p = reinterpret_cast<char16_t*>(buf);
    const std::size_t n = std::min(text.size(), kTextBufferBytes / 2);
    std::memcpy(p, text.data(), n * 2);
    if (n < kTextBufferBytes / 2) p[n] = 0;
    SendMessageW(host.main(), kMsgDeliverText, static_cast<WPARAM>(buf), kind);
    SendMessageW(host.main(), kMsgReturnBuffer, static_cast<WPARAM>(buf), 0);
  }
  HostWindows host;
};

struct TextCase {
  const char* name;
  std::u16string text;
  LPARAM kind;
  std::u16string journaled;
};

class HostTextExchange : public HostWindowsTest, public testing::WithParamInterface<TextCase> {};

// Tests that a text sent through 0x405/0x404/0x406 is journaled with its kind and the
// buffer is taken back.
TEST_P(HostTextExchange, JournalsTextAndKind) {
  send(GetParam().text, GetParam().kind);
  ASSERT_EQ(host.journal().size(), 1u);
  EXPECT_EQ(host.journal().entries()[0].kind, GetParam().kind);
  EXPECT_EQ(host.journal().entries()[0].text, GetParam().journaled);
  EXPECT_EQ(host.buffersLent(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, HostTextExchange, testing::ValuesIn(std::vector<TextCase>{
  {"StartNotice", u"0101;Kavorel.dll;Start 01/02/2024 time 10:00:00", 3, u"0101;Kavorel.dll;Start 01/02/2024 time 10:00:00"},
  {"ErrorKind0", u"0101;Kavorel.dll;CalCirLin=nil, error = 16", 0, u"0101;Kavorel.dll;CalCirLin=nil, error = 16"},
  {"NonAscii", u"0101;Kavorel.dll;D\u00E9but le \u00B5", 3, u"0101;Kavorel.dll;D\u00E9but le \u00B5"},
  {"Empty", u"", 0, u""},
  {"LongestWithItsZero", std::u16string(4999, u'x'), 0, std::u16string(4999, u'x')},
  // 5000 units fill the buffer without a 0: the text ends with the buffer
  {"FillsTheBuffer", std::u16string(5000, u'y'), 0, std::u16string(5000, u'y')},
}), [](const testing::TestParamInfo<TextCase>& i) { return std::string(i.param.name); });

// Tests that an engine thread's exchange is handled on the window's thread, as the
// meters' engines send their notices.
TEST_F(HostWindowsTest, ExchangeFromAnotherThread) {
  std::atomic<bool> done{false};
  std::thread engine([&] {
    for (int i = 0; i < 3; ++i) send(u"line " + std::u16string(1, static_cast<char16_t>(u'0' + i)), i);
    done = true;
  });
  while (!done) HostWindows::pump(10);
  engine.join();
  ASSERT_EQ(host.journal().size(), 3u);
  EXPECT_EQ(host.journal().entries()[2].text, u"line 2");
  EXPECT_EQ(host.journal().entries()[2].kind, 2);
}

// Tests that two buffers lent at once stay apart (two engines may interleave exchanges).
TEST_F(HostWindowsTest, InterleavedBuffers) {
  const LRESULT a = SendMessageW(host.main(), kMsgLendBuffer, kTextBufferBytes, 0);
  const LRESULT b = SendMessageW(host.main(), kMsgLendBuffer, kTextBufferBytes, 0);
  ASSERT_NE(a, 0);
  ASSERT_NE(a, b);
  std::memcpy(reinterpret_cast<char16_t*>(a), u"A", 4);
  std::memcpy(reinterpret_cast<char16_t*>(b), u"B", 4);
  SendMessageW(host.main(), kMsgDeliverText, static_cast<WPARAM>(b), 0);
  SendMessageW(host.main(), kMsgReturnBuffer, static_cast<WPARAM>(b), 0);
  SendMessageW(host.main(), kMsgDeliverText, static_cast<WPARAM>(a), 3);
  SendMessageW(host.main(), kMsgReturnBuffer, static_cast<WPARAM>(a), 0);
  ASSERT_EQ(host.journal().size(), 2u);
  EXPECT_EQ(host.journal().entries()[0].text, u"B");
  EXPECT_EQ(host.journal().entries()[1].text, u"A");
  EXPECT_EQ(host.buffersLent(), 0u);
}

// Tests that the host reads no memory it did not lend: an unknown buffer is journaled as
// an error instead, and an absurd request gets no buffer.
TEST_F(HostWindowsTest, UnknownBuffersAreRefused) {
  char16_t foreign[8] = u"secret";
  SendMessageW(host.main(), kMsgDeliverText, reinterpret_cast<WPARAM>(foreign), 0);
  SendMessageW(host.main(), kMsgReturnBuffer, reinterpret_cast<WPARAM>(foreign), 0);
  ASSERT_EQ(host.journal().size(), 2u);
  EXPECT_EQ(host.journal().entries()[0].text, u"kvhost: a text was delivered in a buffer the host did not lend");
  EXPECT_EQ(host.journal().entries()[1].text, u"kvhost: a buffer the host did not lend was given back");
  EXPECT_EQ(SendMessageW(host.main(), kMsgLendBuffer, static_cast<WPARAM>(1) << 40, 0), 0);
}

// Tests the single-message notices: windows opened and closed, external time base, help.
TEST_F(HostWindowsTest, Notices) {
  SendMessageW(host.main(), kMsgWindow, 27, 0);
  SendMessageW(host.main(), kMsgWindow, 27, 0);
  SendMessageW(host.main(), kMsgWindow, 27, 1);
  SendMessageW(host.main(), kMsgWindow, 5, 0);  // not a window notice
  SendMessageW(host.main(), kMsgExternalRun, 1, 0);
  SendMessageW(host.main(), kMsgHelp, 2, 4);
  EXPECT_EQ(host.events().windowsOpened, 2);
  EXPECT_EQ(host.events().windowsClosed, 1);
  EXPECT_EQ(host.events().externalRunning, 1);
  ASSERT_EQ(host.events().helpRequests.size(), 1u);
  EXPECT_EQ(host.events().helpRequests[0], (std::pair<WPARAM, LPARAM>{2, 4}));
  EXPECT_EQ(host.journal().size(), 0u);  // notices are not texts
}

// Tests the journal file: one "kind<TAB>text" line per text, UTF-8, no line breaks inside.
TEST_F(HostWindowsTest, JournalFile) {
  send(u"a\nb", 0);
  send(u"\u00B5", 3);
  EXPECT_EQ(host.journal().fileText(), "0\ta b\n3\t\xC2\xB5\n");
}

}  // namespace
