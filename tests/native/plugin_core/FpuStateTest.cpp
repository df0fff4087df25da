// Tests of the guard that masks floating-point exceptions for our code and gives the
// caller its state back. The traps are really enabled here: a guard that failed to mask
// would end the suite with SIGFPE.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "plugin/core/FpuState.h"

namespace kv {
namespace {

#ifdef KV_FPU_STATE_X86

constexpr uint32_t kDelphiMxcsr = 0x1920;    // invalid, zero-divide, overflow unmasked; PE flag set
constexpr uint16_t kDelphiX87 = 0x1332;      // the same three unmasked
constexpr uint16_t kX87Flags = 0x3F;
constexpr uint16_t kX87Precision = 0x20;

// Everything that would trap under the caller's state: 0/0, x/0, overflow, a NaN
// compared and converted, in SSE and x87 arithmetic.
double signallingWork() {
  volatile double zero = 0, big = 1e308, nan = std::numeric_limits<double>::quiet_NaN();
  volatile double r = zero / zero;
  r = 1 / zero;
  r = big * 10;
  volatile bool less = nan < 1.0;  // comisd: invalid on a quiet NaN
  long long n;
  __asm__ __volatile__("cvttsd2si %1, %0" : "=r"(n) : "x"(static_cast<double>(nan)));  // invalid: out of range
  volatile long double lz = 0;
  volatile long double lr = lz / lz;
  lr = std::log(static_cast<long double>(lz));
  return r + static_cast<double>(lr) + (less ? 1 : 0) + static_cast<double>(n);
}

class FpuStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A masked inexact x87 operation leaves the caller's own sticky precision flag.
    writeX87Control(kDelphiX87);
    volatile long double third = 1.0L;
    third = third / 3.0L;
    writeMxcsr(kDelphiMxcsr);
    callerX87_ = readX87Control();  // the reserved bit 6 reads back as 1
    ASSERT_EQ(callerX87_ & 0x3F, kDelphiX87 & 0x3F);
  }
  void TearDown() override {
    writeMxcsr(kMaskedMxcsr);
    writeX87Control(kMaskedX87);
  }
  uint16_t callerX87_ = 0;
};

// Tests that the caller gets back its MXCSR and x87 control and status words bit for bit,
// its own flags kept and ours dropped.
TEST_F(FpuStateTest, CallerStateComesBackExactly) {
  ASSERT_EQ(readX87Status() & kX87Flags, kX87Precision);
  {
    const MaskedFpu fpu;
    EXPECT_EQ(fpu.callerMxcsr(), kDelphiMxcsr);
    EXPECT_EQ(fpu.callerX87Control(), callerX87_);
    signallingWork();
  }
  EXPECT_EQ(readMxcsr(), kDelphiMxcsr);
  EXPECT_EQ(readX87Control(), callerX87_);
  EXPECT_EQ(readX87Status() & kX87Flags, kX87Precision);
}

// Tests that our code runs with every exception masked and no flag of the caller's set,
// and that guards nest (an entry of ours called from another).
TEST_F(FpuStateTest, OurCodeRunsMaskedAndGuardsNest) {
  {
    const MaskedFpu outer;
    EXPECT_EQ(readMxcsr(), kMaskedMxcsr);
    EXPECT_EQ(readX87Control() & 0x3F, 0x3F);
    EXPECT_EQ(readX87Status() & kX87Flags, 0);
    signallingWork();
    const uint32_t flagsOfOurs = readMxcsr();
    EXPECT_NE(flagsOfOurs & 0x3F, 0u);
    {
      const MaskedFpu inner;
      EXPECT_EQ(inner.callerMxcsr(), flagsOfOurs);
    }
    EXPECT_EQ(readMxcsr(), flagsOfOurs);
  }
  EXPECT_EQ(readMxcsr(), kDelphiMxcsr);
}

#endif

}  // namespace
}  // namespace kv
