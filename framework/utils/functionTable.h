#pragma once
// Loading a library of the framework's own on first use: a heavy dependency (FFmpeg) is mapped
// only by programs that need it. Such a library hands over its functions in one table, returned
// by one exported function `const void* symbol()`, whose first member is the table's version.
// The build says where each library is (cmake/lumetraOnDemandLibrary.cmake).
#include <initializer_list>
#include <string>

// A library's table of functions: null, with why, when the library could not be loaded.
template <typename Table>
struct ofFunctionTable {
  const Table* functions = nullptr;
  std::string why;  // what is not available, and the reason
};

// The table `symbol` returns from the first of `paths` that loads and whose table has `version`;
// when none does, why holds `unavailable` followed by the reason. The library stays loaded until
// the process ends.
ofFunctionTable<void> ofLoadFunctionTable(std::initializer_list<const char*> paths, const char* symbol, int version,
                                          const char* unavailable);
// The same, typed.
template <typename Table>
ofFunctionTable<Table> ofLoadFunctionTable(std::initializer_list<const char*> paths, const char* symbol,
                                           int version, const char* unavailable) {
  const ofFunctionTable<void> table = ofLoadFunctionTable(paths, symbol, version, unavailable);
  return {static_cast<const Table*>(table.functions), table.why};
}
