// Tests of the dynamic-array layout and its checked accessor.
#include <gtest/gtest.h>

#include "plugin/DynArray.h"
#include "plugin/HostRecords.h"

namespace kv {
namespace {

// Tests that an owned array carries its count at −8 and reference count at −16, and that
// a resize keeps the old elements and zero-fills the new ones.
TEST(DynOwned, HostLayoutAndResize) {
  DynOwned<double> a;
  ASSERT_TRUE(a.resize(3));
  a[0] = 1.5; a[2] = -2.0;
  const char* first = reinterpret_cast<const char*>(a.data());
  int64_t count; int32_t ref;
  std::memcpy(&count, first - 8, 8);
  std::memcpy(&ref, first - 16, 4);
  EXPECT_EQ(count, 3); EXPECT_EQ(ref, 1);
  ASSERT_TRUE(a.resize(5));
  EXPECT_EQ(a[0], 1.5); EXPECT_EQ(a[2], -2.0); EXPECT_EQ(a[3], 0.0); EXPECT_EQ(a[4], 0.0);
  ASSERT_TRUE(a.resize(0));
  EXPECT_EQ(a.data(), nullptr);
}

// Tests that every access through DynVar is checked against the stored count.
TEST(DynVar, ChecksEveryIndex) {
  DynOwned<int32_t> a;
  ASSERT_TRUE(a.resize(2));
  DynVar<int32_t> v(a.var());
  EXPECT_TRUE(v.write(1, 7));
  EXPECT_FALSE(v.write(2, 7));
  EXPECT_FALSE(v.write(-1, 7));
  EXPECT_EQ(v.at(2), nullptr);
  int32_t x = 0;
  EXPECT_TRUE(v.read(1, x));
  EXPECT_EQ(x, 7);
  DynVar<int32_t> nil;
  EXPECT_EQ(nil.size(), 0);
  EXPECT_EQ(nil.at(0), nullptr);
  int32_t* nilVar = nullptr;
  EXPECT_EQ(DynVar<int32_t>(&nilVar).at(0), nullptr);
}

// Tests that sizes whose byte count cannot be represented fail instead of wrapping.
TEST(DynOwned, HugeSizesFail) {
  DynOwned<RComposant> a;
  EXPECT_FALSE(a.resize(INT64_MAX / 2));
  EXPECT_FALSE(a.resize(-1));
  EXPECT_EQ(a.size(), 0);
}

TEST(DynMatrix, RowsOfDynamicArrays) {
  DynMatrix m;
  ASSERT_TRUE(m.allocate(3, 4));
  MatrixVar v(m.var());
  ASSERT_EQ(v.rows(), 3);
  EXPECT_EQ(v.row(2).size(), 4);
  EXPECT_TRUE(v.row(1).write(3, 1.0));
  EXPECT_FALSE(v.row(1).write(4, 1.0));
  EXPECT_FALSE(v.row(3).valid());
}

}  // namespace
}  // namespace kv
