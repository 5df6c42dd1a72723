// The run-time header before the generator's: both name FAC_SHIFT and
// OFFSET_MASK, and this order must compile and agree with the other.
#include <gtest/gtest.h>

#include "ErrFac.h"
#include "errors.h"

namespace {

TEST(IncludeOrder, RunTimeHeaderFirstGivesTheSameCodes) {
  const long code = 3L * (1L << FAC_SHIFT) + 5;
  EXPECT_EQ(code, 12293);
  EXPECT_EQ(code >> FAC_SHIFT, 3);
  EXPECT_EQ(code & OFFSET_MASK, 5);
}

}  // namespace
