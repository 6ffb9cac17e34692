#include "app/glDriver.h"

#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <string>
#include <vector>

// Mesa unloads its driver when freeglut closes the display at exit, and the driver's caches,
// referenced from its own globals until then, are left behind in a module that no longer
// exists, where leak checkers cannot tell them from leaks of the program. The driver stays
// mapped to the end of the process instead (once a context exists, it is loaded).
void ofKeepGlDriverMapped() {
  std::vector<std::string> drivers;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* found) {
        const char* name = info->dlpi_name;
        if (name && (std::strstr(name, "_dri.so") || std::strstr(name, "libgallium")))
          static_cast<std::vector<std::string>*>(found)->push_back(name);
        return 0;
      },
      &drivers);
  // Pinned after the walk: a dlopen from inside it does not take.
  for (const std::string& name : drivers) dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}
