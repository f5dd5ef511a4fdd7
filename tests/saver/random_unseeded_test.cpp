// Runs alone in its process: the generator before any seeding.
#include <gtest/gtest.h>

#include "display/display.h"

TEST(RandomUnseededTest, FirstResultIs41) { EXPECT_EQ(NextRandom(), 41); }
