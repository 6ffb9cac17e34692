/*
 * Checks what ofLogMessage prints to stdout. Levels below the threshold print nothing, the named
 * levels get their name as a prefix, other levels print the bare text, and a newline is always
 * appended.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "utils/log.h"
#include "utils/random.h"

namespace {
// Runs write while gtest captures stdout and returns everything it printed.
std::string captured(const std::function<void()>& write) {
  testing::internal::CaptureStdout();
  write();
  return testing::internal::GetCapturedStdout();
}
}  // namespace

// The starting threshold is OF_WARNING, so notice and verbose stay silent, as does -1, while the
// unnamed level 7 prints without a prefix.
TEST(Log, LinesAtTheInitialThreshold) {
  struct Case {
    int level;
    std::string expected;
  } cases[] = {
      {OF_VERBOSE, ""},
      {OF_NOTICE, ""},
      {OF_WARNING, "OF_WARNING: x=7\n"},
      {OF_ERROR, "OF_ERROR: x=7\n"},
      {OF_FATAL_ERROR, "OF_FATAL_ERROR: x=7\n"},
      {7, "x=7\n"},
      {-1, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(captured([&] { ofLogMessage(c.level, "x=%i", 7); }), c.expected) << c.level;
}

TEST(Log, StringFormIsLiteralAndFormattedFormInterprets) {
  // A std::string message is not treated as a format, so %s and %i print as written.
  EXPECT_EQ(captured([] { ofLogMessage(OF_ERROR, std::string("100%s done %i")); }),
            "OF_ERROR: 100%s done %i\n");
  EXPECT_EQ(captured([] { ofLogMessage(OF_ERROR, "load %s: %i%%", "a.mp3", 50); }),
            "OF_ERROR: load a.mp3: 50%\n");
  // The newline is appended even when the message already ends with one.
  EXPECT_EQ(captured([] { ofLogMessage(OF_WARNING, "ends\n"); }), "OF_WARNING: ends\n\n");
}

TEST(Log, ThresholdAboveNamedLevels) {
  ofSetLogThreshold(5);
  EXPECT_EQ(captured([] {
              for (int level = OF_VERBOSE; level <= OF_FATAL_ERROR; ++level) ofLogMessage(level, "no");
              ofLogMessage(5, "five");
              ofLogMessage(9, std::string("nine"));
            }),
            "five\nnine\n");
  ofSetLogThreshold(-3);
  EXPECT_EQ(captured([] { ofLogMessage(-2, "low"); }), "low\n");
  // Puts the threshold back to OF_WARNING, which the first test assumes.
  ofSetLogThreshold(OF_WARNING);
}

// ofMap with equal input bounds warns through the log and returns the output minimum, here 10.
TEST(Log, MapWarningIsFollowedByAnEmptyLine) {
  float result = 0;
  EXPECT_EQ(captured([&] { result = ofMap(4, 3, 3, 10, 20, true); }),
            "OF_WARNING: ofMap: avoiding possible divide by zero, check inputMin and inputMax\n\n");
  EXPECT_EQ(result, 10.0f);
}
