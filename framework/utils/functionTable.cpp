#include "utils/functionTable.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <string>

namespace {
// "$ORIGIN" at the start of a path is the program's folder, as the loader reads it for the
// program itself. It is expanded here: where a sanitizer's runtime intercepts dlopen, the loader
// would take the runtime's folder for it.
std::string expanded(const char* path) {
  const std::string origin = "$ORIGIN", text = path;
  if (text.compare(0, origin.size(), origin) != 0) return text;
  char program[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", program, sizeof program - 1);
  if (n <= 0) return text;
  const std::string folder(program, static_cast<size_t>(n));
  return folder.substr(0, folder.rfind('/')) + text.substr(origin.size());
}
}  // namespace

ofFunctionTable<void> ofLoadFunctionTable(std::initializer_list<const char*> paths, const char* symbol, int version,
                                          const char* unavailable) {
  std::string tried;
  for (const char* path : paths) {
    if (!path || !*path) continue;
    void* handle = dlopen(expanded(path).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      tried = dlerror();
      continue;
    }
    using Get = const void* (*)();
    const Get get = reinterpret_cast<Get>(dlsym(handle, symbol));
    const void* table = get ? get() : nullptr;
    if (table && *static_cast<const int*>(table) == version) return {table, ""};
    tried = std::string(path) + ": not this framework's library";
    dlclose(handle);
  }
  return {nullptr, unavailable + (tried.empty() ? std::string("no library") : tried)};
}
