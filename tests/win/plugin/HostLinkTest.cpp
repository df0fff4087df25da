// Tests of the text exchange with the host's main window as Kavorel.dll makes it: the
// three messages in their order, a host that lends no buffer, no host at all, and a host
// window that changes while a text is on its way. The texts are the refusals of the
// exports (a component index outside the host's array), so that the library's own state
// is what is driven. The single-message notifications are tested with the windows that
// send them (the meter suites); the cut of a text to the buffer is TextFields' own.
#include "PluginHarness.h"

#include <string>

namespace kvtest {
namespace {

using kv::AComposant;
using kv::TabLibDll;

const wchar_t kRefusal[] = L"0101;Kavorel.dll;MakeCompo: component index 7 outside 0..2";

class HostLinkTest : public ::testing::Test {
 protected:
  void SetUp() override { announce(host.hwnd()); }
  void TearDown() override { announce(nullptr); }
  void announce(HWND h) { exportOf<PElectroFn>("PElectro")(h, h, 9, table.var()); }
  // MakeCompo for component 7 of a 3-element array: refused, with a text to the host.
  void refusedCall() {
    EXPECT_EQ(exportOf<MakeCompoFn>("MakeCompo")(0, 7, components.var(), 0, 0, 0, 9), 0);
  }

  FakeHost host;
  HostArray<TabLibDll> table{1};
  HostArray<AComposant> components{3};
};

TEST_F(HostLinkTest, TextTravelsInTheHostsBuffer) {
  refusedCall();
  ASSERT_EQ(host.messages.size(), 3u);
  const WPARAM buffer = reinterpret_cast<WPARAM>(host.buffer());
  EXPECT_EQ(host.messages[0].message, 0x405u);
  EXPECT_EQ(host.messages[0].w, 10000u);
  EXPECT_EQ(host.messages[0].l, 0);
  EXPECT_EQ(host.messages[1].message, 0x404u);
  EXPECT_EQ(host.messages[1].w, buffer);
  EXPECT_EQ(host.messages[1].l, 0);
  EXPECT_EQ(host.messages[1].text, kRefusal);
  EXPECT_EQ(host.messages[2].message, 0x406u);
  EXPECT_EQ(host.messages[2].w, buffer);
  EXPECT_EQ(host.messages[2].l, 0);
  EXPECT_EQ(host.outstanding(), 0);
  EXPECT_TRUE(host.guardIntact());
  EXPECT_TRUE(host.faults().empty());
}

TEST_F(HostLinkTest, NoBufferNoText) {
  host.lendBuffer = false;
  refusedCall();
  ASSERT_EQ(host.messages.size(), 1u);  // the request only
  EXPECT_EQ(host.messages[0].message, 0x405u);
}

TEST_F(HostLinkTest, NoHostWindowNothingIsSent) {
  announce(nullptr);
  refusedCall();
  EXPECT_TRUE(host.messages.empty());
}

// Tests that the host window is taken once per exchange: a host that announces another
// main window while it lends the buffer still gets the text and the buffer back itself,
// and the other window hears nothing of this text.
TEST_F(HostLinkTest, HostWindowIsTakenOncePerExchange) {
  FakeHost other;
  host.onMessage = [&](const HostMessage& m) {
    if (m.message == 0x405) announce(other.hwnd());
  };
  refusedCall();
  host.onMessage = nullptr;
  ASSERT_EQ(host.messages.size(), 3u);
  EXPECT_EQ(host.messages[1].message, 0x404u);
  EXPECT_EQ(host.messages[1].text, kRefusal);
  EXPECT_EQ(host.messages[2].message, 0x406u);
  EXPECT_EQ(host.outstanding(), 0);
  EXPECT_TRUE(other.messages.empty());
  EXPECT_TRUE(host.faults().empty());

  // The next text goes to the window announced last.
  host.clear();
  refusedCall();
  EXPECT_TRUE(host.messages.empty());
  EXPECT_EQ(other.texts(0), std::vector<std::wstring>{kRefusal});
}

}  // namespace
}  // namespace kvtest
