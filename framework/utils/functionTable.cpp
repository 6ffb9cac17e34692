#include "utils/functionTable.h"

#include <dlfcn.h>

ofFunctionTable<void> ofLoadFunctionTable(std::initializer_list<const char*> paths, const char* symbol, int version,
                                          const char* unavailable) {
  std::string tried;
  for (const char* path : paths) {
    if (!path || !*path) continue;
    void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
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
