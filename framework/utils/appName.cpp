#include "utils/appName.h"

#include <errno.h>  // program_invocation_short_name

namespace {
// Never destroyed: exit handlers (a render finishing its file) still name the program.
std::string& chosenName() {
  static std::string* name = new std::string;
  return *name;
}
}  // namespace

void ofSetAppName(const std::string& name) { chosenName() = name; }

const std::string& ofGetAppName() {
  static const std::string* programName = new std::string(
      program_invocation_short_name && *program_invocation_short_name ? program_invocation_short_name : "sketch");
  return chosenName().empty() ? *programName : chosenName();
}
