#pragma once
// Loading a library of the framework's own on first use: a heavy dependency (FFmpeg) is mapped
// only by programs that need it. Such a library hands over its functions in one table, returned
// by one exported function `const void* symbol()`, whose first member is the table's version.
#include <initializer_list>
#include <string>

// The table `symbol` returns from the first of `paths` that loads and whose table has `version`;
// null, with why in *why, when none does. The library stays loaded until the process ends.
const void* ofLoadFunctionTable(std::initializer_list<const char*> paths, const char* symbol, int version,
                                std::string* why);
