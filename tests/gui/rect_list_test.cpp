#include "gui/rect_list.h"
#include <gtest/gtest.h>
TEST(RectList, Builds) {}
