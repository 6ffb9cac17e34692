#include "utils/appName.h"

#include <errno.h>  // program_invocation_short_name

namespace {
std::string chosenName;
}  // namespace

void ofSetAppName(const std::string& name) { chosenName = name; }

const std::string& ofGetAppName() {
  static const std::string programName =
      program_invocation_short_name && *program_invocation_short_name ? program_invocation_short_name
                                                                      : "sketch";
  return chosenName.empty() ? programName : chosenName;
}
