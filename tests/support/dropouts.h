#pragma once
// A program that plays through a sound server logs a dropout whenever a busy machine starves the
// server. A test that checks what else was logged reads the log without those lines: they speak
// of the machine, not of the behaviour under test.
#include <string>

inline std::string withoutDropouts(std::string log) {
  const std::string dropout = "OF_WARNING: sound output: dropout:";
  for (size_t at; (at = log.find(dropout)) != std::string::npos;) {
    const size_t end = log.find('\n', at);
    log.erase(at, end == std::string::npos ? std::string::npos : end + 1 - at);
  }
  return log;
}
