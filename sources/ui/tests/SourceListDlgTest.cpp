#include <gtest/gtest.h>
TEST(SourceListDlg, Placeholder) {}
