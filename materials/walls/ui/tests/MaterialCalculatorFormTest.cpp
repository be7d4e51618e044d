#include "materials/walls/ui/MaterialCalculatorForm.h"

#include <gtest/gtest.h>

#include "core/ui/tests/UiTestSupport.h"

namespace telvo {
namespace {
TEST(MaterialCalculatorForm, Creates) {
  testing::EnsureApplication();
  TMaterialCalculatorForm F;
  EXPECT_EQ(F.GetNumberOfLayers(), 0);
}
}  // namespace
}  // namespace telvo
