// Tests of the look-up of other libraries' functions by name.
#include "PluginHarness.h"

#include "plugin/Library.h"
#include "plugin/ModuleState.h"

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

TEST(Lookup, TelquardFunctionsFollowTheModuleHandle) {
  kv::module::setTelquard(nullptr);
  EXPECT_EQ(kv::telquardFunction<kv::api::MathLockFn>(kv::api::kMathLock), nullptr);
  kv::module::setTelquard(kavorel());  // any loaded module will do
  EXPECT_NE(kv::telquardFunction<GetTypOpFn>("GetTypOp"), nullptr);
  EXPECT_EQ(kv::telquardFunction<kv::api::MathLockFn>(kv::api::kMathLock), nullptr);
  kv::module::setTelquard(nullptr);
}

}  // namespace
}  // namespace kvtest
