// Tests of the structured-exception guard of the foreign calls: what it catches, what it
// leaves to others, and that the thread goes on working after it caught something.
#include "engine/SehGuard.h"

#include "plugin/WinSupport.h"

#include <gtest/gtest.h>

#include <cstddef>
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
// A frame larger than the whole stack (a library's huge local array): its probes reach the
// guard page while the stack pointer is still high. (A deep recursion ends wherever in a
// page its last frame happens to fall, and may leave the dispatcher less than the four
// kilobytes or so wine's own needs before any handler is called: then nothing in the
// process can catch it, and whether a test of it passed would depend on the layout.)
volatile std::size_t g_hugeFrame = std::size_t{256} << 20;
__attribute__((noinline)) void hugeFrame() {
  volatile char* p = static_cast<volatile char*>(__builtin_alloca(g_hugeFrame));
  p[0] = 1;
}
void stackOverflow(void*) { hugeFrame(); }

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
  // Thrown by the suite's own code: the suite is the culprit.
  EXPECT_EQ(faultText("Newton", f), u"0101;Kavorel.dll;Newton failed: boom (C++ exception in kvtest_win_guard.exe)");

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

// Tests the one text form of a fault, with what is known of its culprit.
TEST(SehGuard, FaultText) {
  struct Row {
    CallFault fault;
    const char16_t* text;
  };
  const Row rows[] = {
      {CallFault{0x0EEDFADE, 0x7B013D7E, {}}, u"0101;Kavorel.dll;CycMat failed: exception 0x0EEDFADE at 0x000000007B013D7E"},
      {CallFault{0xE0465043, 0x7B013D7E, {}, u"resistor.dll", 0x1E94, u"resistor.dll"},
       u"0101;Kavorel.dll;CycMat failed: exception 0xE0465043 in resistor.dll at resistor.dll+0x1E94"},
      {CallFault{0xE0465043, 0x7B013D7E, {}, u"resistor.dll", 0x1E94, u"telquard.dll", u"R1"},
       u"0101;Kavorel.dll;CycMat failed: exception 0xE0465043 in resistor.dll at resistor.dll+0x1E94, through "
       u"telquard.dll, element R1"},
      {CallFault{0, 0, "boom", u"resistor.dll", 0x10, u"", u"R1"},
       u"0101;Kavorel.dll;CycMat failed: boom (C++ exception in resistor.dll), element R1"},
  };
  for (const Row& row : rows) EXPECT_EQ(faultText("CycMat", row.fault), row.text);
}

// The library of the culprit tests, loaded beside the suite.
HMODULE library(const wchar_t* name) {
  static HMODULE raiser = LoadLibraryW(L"kvtest_raiser.dll"), relay = LoadLibraryW(L"kvtest_relay.dll");
  return std::wstring(name) == L"raiser" ? raiser : relay;
}
template <class F>
F exported(const wchar_t* lib, const char* name) {
  return reinterpret_cast<F>(GetProcAddress(library(lib), name));
}
using Plain = void (*)();

struct Culprit {
  const char* name;
  void (*body)(void*);
  uint32_t code;
  const char16_t* called;  // the library entered, when it is not the culprit
};

void raisePascal(void*) { exported<Plain>(L"raiser", "RaisePascal")(); }
void throwCxx(void*) { exported<Plain>(L"raiser", "ThrowCxx")(); }
void relayPascal(void*) { exported<void (*)(Plain)>(L"relay", "Relay")(exported<Plain>(L"raiser", "RaisePascal")); }
void relayCxx(void*) { exported<void (*)(Plain)>(L"relay", "Relay")(exported<Plain>(L"raiser", "ThrowCxx")); }

class SehGuardNames : public ::testing::TestWithParam<Culprit> {};

// Tests that an exception raised with RaiseException (whose address is the system's) or
// thrown in C++ is blamed on the library that raised it, at a place inside it, and that a
// call entered through another library names that one too.
TEST_P(SehGuardNames, TheLibraryThatRaised) {
  const Culprit& c = GetParam();
  ASSERT_NE(library(L"raiser"), nullptr);
  ASSERT_NE(library(L"relay"), nullptr);
  CallFault f;
  ASSERT_FALSE(sehGuard(c.body, nullptr, f));
  EXPECT_EQ(f.code, c.code);
  EXPECT_EQ(f.culprit, u"kvtest_raiser.dll");
  const auto base = reinterpret_cast<uintptr_t>(library(L"raiser"));
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
  EXPECT_GT(f.culpritOffset, 0u);
  EXPECT_LT(f.culpritOffset, nt->OptionalHeader.SizeOfImage);
  EXPECT_EQ(f.called, c.called);
  const std::u16string text = faultText("FuncCompo", f);
  const std::u16string head = c.code ? u"0101;Kavorel.dll;FuncCompo failed: exception 0xE0465043 in kvtest_raiser.dll at kvtest_raiser.dll+0x"
                                     : u"0101;Kavorel.dll;FuncCompo failed: thrown in the raiser (C++ exception in kvtest_raiser.dll)";
  EXPECT_EQ(text.rfind(head, 0), 0u) << std::string(text.begin(), text.end());
}

INSTANTIATE_TEST_SUITE_P(Raised, SehGuardNames, ::testing::Values(
    Culprit{"Pascal", raisePascal, 0xE0465043, u"kvtest_raiser.dll"},
    Culprit{"Cxx", throwCxx, 0, u"kvtest_raiser.dll"},
    Culprit{"PascalThroughRelay", relayPascal, 0xE0465043, u"kvtest_relay.dll"},
    Culprit{"CxxThroughRelay", relayCxx, 0, u"kvtest_relay.dll"}),
    [](const auto& i) { return std::string(i.param.name); });

// Tests that what a library raises and handles itself is never reported: the call returns.
TEST(SehGuard, ALibraryThatHandlesWhatItRaisesIsNotReported) {
  ASSERT_NE(library(L"raiser"), nullptr);
  int handled = 0;
  CallFault f;
  EXPECT_TRUE(sehGuard([](void* p) { *static_cast<int*>(p) = exported<int (*)()>(L"raiser", "RaiseAndHandle")(); },
                       &handled, f));
  EXPECT_EQ(handled, 2);
  EXPECT_EQ(f.code, 0u);
  EXPECT_TRUE(f.culprit.empty());
}

}  // namespace
}  // namespace kv
