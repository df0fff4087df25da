// Tests of the messages to the host's main window: the three-message text exchange in its
// order, the cut to the host's buffer, a host that lends no buffer, no host at all, and
// the single-message notifications.
#include "PluginHarness.h"

#include <string>

#include "plugin/HostLink.h"
#include "plugin/ModuleState.h"

namespace kvtest {
namespace {

class HostLinkTest : public ::testing::Test {
 protected:
  void SetUp() override { kv::module::setHostWindow(host.hwnd()); }
  void TearDown() override { kv::module::setHostWindow(nullptr); }
  FakeHost host;
};

TEST_F(HostLinkTest, TextTravelsInTheHostsBuffer) {
  for (int kind : {0, 3}) {
    host.clear();
    kv::sendTextToHost(std::wstring_view(L"0101;Kavorel.dll;Fin normal"), kind);
    ASSERT_EQ(host.messages.size(), 3u);
    const WPARAM buffer = reinterpret_cast<WPARAM>(host.buffer());
    EXPECT_EQ(host.messages[0].message, 0x405u);
    EXPECT_EQ(host.messages[0].w, 10000u);
    EXPECT_EQ(host.messages[0].l, 0);
    EXPECT_EQ(host.messages[1].message, 0x404u);
    EXPECT_EQ(host.messages[1].w, buffer);
    EXPECT_EQ(host.messages[1].l, kind);
    EXPECT_EQ(host.messages[1].text, L"0101;Kavorel.dll;Fin normal");
    EXPECT_EQ(host.messages[2].message, 0x406u);
    EXPECT_EQ(host.messages[2].w, buffer);
    EXPECT_EQ(host.messages[2].l, 0);
  }
}

TEST_F(HostLinkTest, PortableTextsTravelTheSameWay) {
  kv::sendTextToHost(std::u16string_view(u"0132;Kavorel.dll;Début le "), 0);
  EXPECT_EQ(host.texts(), std::vector<std::wstring>{L"0132;Kavorel.dll;Début le "});
}

// Tests that a text is cut to the 5000 units (10000 bytes) that the host lends, its
// terminating 0 included.
TEST_F(HostLinkTest, LongTextsAreCutToTheBuffer) {
  for (std::size_t length : {4998u, 4999u, 5000u, 20000u}) {
    host.clear();
    const std::wstring text(length, L'a');
    kv::sendTextToHost(text, 0);
    const std::size_t kept = std::min<std::size_t>(length, 4999);
    ASSERT_EQ(host.texts().size(), 1u);
    EXPECT_EQ(host.texts()[0].size(), kept) << length;
    EXPECT_EQ(host.buffer()[kept], L'\0');
    EXPECT_TRUE(host.guardIntact()) << length;
  }
}

TEST_F(HostLinkTest, NoBufferNoText) {
  host.lendBuffer = false;
  kv::sendTextToHost(std::wstring_view(L"lost"), 0);
  ASSERT_EQ(host.messages.size(), 1u);  // the request only
  EXPECT_EQ(host.messages[0].message, 0x405u);
}

TEST_F(HostLinkTest, NoHostWindowNothingIsSent) {
  kv::module::setHostWindow(nullptr);
  kv::sendTextToHost(std::wstring_view(L"nobody"), 0);
  kv::hostWindowOpened();
  kv::hostHelp(0, 3);
  EXPECT_TRUE(host.messages.empty());
}

struct Notification {
  const char* name;
  void (*send)();
  UINT message;
  WPARAM w;
  LPARAM l;
};

TEST_F(HostLinkTest, SingleMessageNotifications) {
  const Notification kCases[] = {
      {"opened", [] { kv::hostWindowOpened(); }, 0x400, 27, 0},
      {"closed", [] { kv::hostWindowClosed(); }, 0x400, 27, 1},
      {"external on", [] { kv::hostExternalTimeBase(true); }, 0x402, 1, 0},
      {"external off", [] { kv::hostExternalTimeBase(false); }, 0x402, 0, 0},
      {"time help", [] { kv::hostHelp(0, 4); }, 0x40A, 0, 4},
      {"freq help", [] { kv::hostHelp(2, 7); }, 0x40A, 2, 7},
  };
  for (const Notification& c : kCases) {
    host.clear();
    c.send();
    ASSERT_EQ(host.messages.size(), 1u) << c.name;
    EXPECT_EQ(host.messages[0].message, c.message) << c.name;
    EXPECT_EQ(host.messages[0].w, c.w) << c.name;
    EXPECT_EQ(host.messages[0].l, c.l) << c.name;
  }
}

}  // namespace
}  // namespace kvtest
