/* Preloaded into a program to see when its first frame is shown: the first glutSwapBuffers
   call, once it has returned, writes the CLOCK_MONOTONIC time in nanoseconds to the file named
   by BENCH_FIRST_FRAME_FILE, followed by the process's CPU time so far (user + system, all
   threads) in microseconds. Unless BENCH_FIRST_FRAME_KEEP is set the process then ends at once
   (_exit, without the exit hooks), since only the start-up is measured. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <sys/resource.h>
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
      struct rusage ru;
      getrusage(RUSAGE_SELF, &ru);
      const long long cpu = (long long)(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1000000LL +
                            ru.ru_utime.tv_usec + ru.ru_stime.tv_usec;
      fprintf(f, "%lld %lld\n", (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec, cpu);
      fclose(f);
    }
  }
  if (!getenv("BENCH_FIRST_FRAME_KEEP")) _exit(0);
}
