// Exits 0 only when the leak checker survives a dynamic TLS block that lies 16 bytes past a page
// boundary. The sanitizer runtime reads that block's 16 leading bytes as a glibc 2.19 TLS header
// unless its __tls_get_addr watch is off (scripts/test.sh says why); with the watch on, the leak
// check at exit dies with "Tracer caught signal 11" and the sanitizer's exit code.
//
// The block is placed by steering the allocator: glibc mallocs a thread's block for a dlopened
// library on the thread's first use of it, and 40-byte requests come from consecutive 64-byte
// chunks, so the chunk after one at 4048 (mod 4096) is at 16.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int, char** argv) {
  void* module = dlopen(argv[1], RTLD_NOW);
  if (!module) {
    std::fprintf(stderr, "%s\n", dlerror());
    return 2;
  }
  auto touchBlock = reinterpret_cast<char* (*)()>(dlsym(module, "touchBlock"));
  std::vector<void*> kept;
  kept.reserve(4096);
  for (int i = 0; i < 4096; ++i) {
    void* p = std::malloc(40);
    kept.push_back(p);
    if (reinterpret_cast<std::uintptr_t>(p) % 4096 == 4096 - 64 + 16) break;
  }
  const auto block = reinterpret_cast<std::uintptr_t>(touchBlock());
  std::printf("TLS block at %#lx (%lu past a page boundary)\n", static_cast<unsigned long>(block),
              static_cast<unsigned long>(block % 4096));
  for (void* p : kept) std::free(p);
  return block % 4096 == 16 ? 0 : 3;  // 3: the allocator no longer places it; adjust the steering
}
