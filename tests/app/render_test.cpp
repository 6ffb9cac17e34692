// Render mode, run as a separate process (the render probe) and judged by the decoded video.
#include <gtest/gtest.h>
TEST(Render, Placeholder) {}
