#include <gtest/gtest.h>

#include "platform/keys.h"

TEST(Placeholder, Builds) { SUCCEED(); }
