// Tests of the structured-exception guard of the foreign calls: what it catches, what it
// leaves to others, and that the thread goes on working after it caught something.
#include "engine/SehGuard.h"

#include "plugin/WinSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace kv {
namespace {

volatile int g_zero = 0;
volatile int* volatile g_nowhere = reinterpret_cast<int*>(static_cast<uintptr_t>(16));

void accessViolation(void*) { *g_nowhere = 1; }
void delphiException(void*) {
  const ULONG_PTR args[7] = {};
  RaiseException(0x0EEDFADE, EXCEPTION_NONCONTINUABLE, 7, args);
}
void integerDivide(void*) { g_zero = 5 / g_zero; }
void cxxException(void*) { throw std::runtime_error("boom"); }
volatile int g_depthLimit = 1 << 30;  // never reached: the stack ends first
__attribute__((noinline)) int recurse(int n) {
  volatile char frame[4096];
  frame[0] = static_cast<char>(n);
  if (n >= g_depthLimit) return frame[0];
  return recurse(n + 1) + frame[0];
}
void stackOverflow(void*) { recurse(0); }

struct Case {
  const char* name;
  void (*body)(void*);
  uint32_t code;
};

class SehGuardCatches : public ::testing::TestWithParam<Case> {};

// Tests that each kind of fault is caught with its code and address, twice in a row (the
// second time shows the thread is sound again: for a stack overflow, that the guard page
// was put back).
TEST_P(SehGuardCatches, CodeAndAddressTwice) {
  const Case& c = GetParam();
  for (int round = 0; round < 2; ++round) {
    CallFault f;
    EXPECT_FALSE(sehGuard(c.body, nullptr, f)) << round;
    EXPECT_EQ(f.code, c.code) << round;
    EXPECT_NE(f.address, 0u) << round;
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, SehGuardCatches, ::testing::Values(
    Case{"AccessViolation", accessViolation, 0xC0000005},
    Case{"Delphi", delphiException, 0x0EEDFADE},
    Case{"IntegerDivide", integerDivide, 0xC0000094},
    Case{"StackOverflow", stackOverflow, 0xC00000FD}),
    [](const auto& i) { return std::string(i.param.name); });

// Tests that a C++ exception is caught by the C++ side with its message, and that a call
// that returns gives true with its effect.
TEST(SehGuard, CxxExceptionAndNormalReturn) {
  CallFault f;
  EXPECT_FALSE(sehGuard(cxxException, nullptr, f));
  EXPECT_EQ(f.code, 0u);
  EXPECT_EQ(f.what, "boom");
  EXPECT_EQ(faultText("Newton", f), u"0101;Kavorel.dll;Newton failed: boom");

  int out = 0;
  EXPECT_TRUE(sehGuard([](void* p) { *static_cast<int*>(p) = 42; }, &out, f));
  EXPECT_EQ(out, 42);
}

// Tests that exceptions a library raises and handles itself never reach the guard: its
// own C++ catch, and the guard of an inner call, see them first.
TEST(SehGuard, ExceptionsHandledInsideStayInside) {
  int handled = 0;
  CallFault f;
  EXPECT_TRUE(sehGuard(
      [](void* p) {
        try {
          throw std::runtime_error("inner");
        } catch (const std::exception&) {
          ++*static_cast<int*>(p);
        }
        CallFault inner;
        if (!sehGuard(accessViolation, nullptr, inner) && inner.code == 0xC0000005) ++*static_cast<int*>(p);
      },
      &handled, f));
  EXPECT_EQ(handled, 2);
}

// Tests the text of a structured fault.
TEST(SehGuard, FaultText) {
  EXPECT_EQ(faultText("CycMat", CallFault{0x0EEDFADE, 0x7B013D7E, {}}),
            u"0101;Kavorel.dll;CycMat failed: exception 0x0EEDFADE at 0x000000007B013D7E");
}

}  // namespace
}  // namespace kv
