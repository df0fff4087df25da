// Tests of the look-up of other libraries' functions by name. (The look-up in the handle
// that PElectro found is tested with the windows that use it: the meter suites' read-outs.)
#include "PluginHarness.h"

#include "plugin/Library.h"

namespace kvtest {
namespace {

TEST(Lookup, FindsExportsByNameAndNothingElse) {
  const HMODULE h = kavorel();
  const auto typOp = kv::lookup<GetTypOpFn>(h, "GetTypOp");
  ASSERT_NE(typOp, nullptr);
  EXPECT_EQ(typOp(), 132);
  EXPECT_EQ(kv::lookup<GetTypOpFn>(reinterpret_cast<uint64_t>(h), "GetTypOp"), typOp);
  EXPECT_EQ(kv::lookup<GetTypOpFn>(h, "NoSuchFunction"), nullptr);
  EXPECT_EQ(kv::lookup<GetTypOpFn>(HMODULE{nullptr}, "GetTypOp"), nullptr);
  EXPECT_EQ(kv::lookup<GetTypOpFn>(uint64_t{0}, "GetTypOp"), nullptr);
}

}  // namespace
}  // namespace kvtest
