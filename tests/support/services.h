#pragma once
// What a test does when a service it needs (Xvfb, PulseAudio, an OpenGL context) cannot start:
// in CI (CI=true) it fails, so that a green run means every test ran; elsewhere it is skipped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

// Whether the tests run in CI.
inline bool inCi() {
  const char* ci = std::getenv("CI");
  return ci && std::string(ci) == "true";
}

// Ends the test (from the test body or SetUp) saying which service is missing.
#define SERVICE_MISSING(why)                    \
  do {                                          \
    if (inCi()) FAIL() << (why);                \
    GTEST_SKIP() << (why);                      \
  } while (0)
