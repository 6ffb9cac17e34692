/* Preloaded into a program to see when its first frame is shown: the first glutSwapBuffers
   call, once it has returned, writes the CLOCK_MONOTONIC time in nanoseconds to the file named
   by BENCH_FIRST_FRAME_FILE. Unless BENCH_FIRST_FRAME_KEEP is set the process then ends at once
   (_exit, without the exit hooks), since only the start-up is measured. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

void glutSwapBuffers(void) {
  static void (*real)(void) = NULL;
  static int shown = 0;
  if (!real) real = (void (*)(void))dlsym(RTLD_NEXT, "glutSwapBuffers");
  if (real) real();
  if (shown) return;
  shown = 1;
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  const char* path = getenv("BENCH_FIRST_FRAME_FILE");
  if (path) {
    FILE* f = fopen(path, "w");
    if (f) {
      fprintf(f, "%lld\n", (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec);
      fclose(f);
    }
  }
  if (!getenv("BENCH_FIRST_FRAME_KEEP")) _exit(0);
}
