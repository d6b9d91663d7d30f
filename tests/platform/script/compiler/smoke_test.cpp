/*
 * Passes unconditionally, showing only that the test program builds and runs.
 */
#include <gtest/gtest.h>
TEST(ScriptCompilerSmoke, Builds) { SUCCEED(); }
