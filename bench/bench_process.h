// What the benches measure of the process rather than of one call: a "cold"
// process without transparent huge pages, and the peak resident memory of a
// piece of work, taken in a child.
#pragma once

#include <malloc.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace bench {

// Whether `name` is among the arguments; it is taken out of them, so that the
// positional arguments keep their places.
inline bool takeSwitch(int& argc, char** argv, const char* name) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], name) != 0) continue;
    for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
    --argc;
    return true;
  }
  return false;
}

// Transparent huge pages off for this process alone (the system's setting is
// not touched): every page of a fresh mapping then faults on its own, as on a
// system without them or once their memory is fragmented. False when the
// kernel refuses.
inline bool disableHugePages() { return prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0) == 0; }

// A "VmRSS" or "VmHWM" figure of /proc/self/status in KiB (the resident size
// now, its peak), or -1.
inline long statusKb(const char* field) {
  FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return -1;
  char line[256];
  long kb = -1;
  const size_t length = std::strlen(field);
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::strncmp(line, field, length) == 0 && line[length] == ':') kb = std::strtol(line + length + 1, nullptr, 10);
  }
  std::fclose(status);
  return kb;
}

// The peak resident size set back to the resident size now (Linux 4.0 on).
inline bool resetPeakResident() {
  FILE* refs = std::fopen("/proc/self/clear_refs", "w");
  if (refs == nullptr) return false;
  const bool ok = std::fputs("5", refs) >= 0;
  return std::fclose(refs) == 0 && ok;
}

// How far the peak resident size of a child grows past its resident size, in
// KiB, while it runs `work`, or -1 when that cannot be measured. The child first
// gives the free memory of the heap it inherits back to the system, so that
// what the work takes from the heap counts as it would in a process's first
// call, and sets its peak back to its size.
template <typename Work>
long childPeakKb(Work work) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipeEnds[0]);
    malloc_trim(0);
    const long before = resetPeakResident() ? statusKb("VmRSS") : -1;
    work();
    const long growth = before < 0 ? -1 : statusKb("VmHWM") - before;
    const bool sent = write(pipeEnds[1], &growth, sizeof growth) == static_cast<ssize_t>(sizeof growth);
    _exit(sent ? 0 : 1);
  }
  close(pipeEnds[1]);
  long growth = -1;
  if (pid < 0 || read(pipeEnds[0], &growth, sizeof growth) != static_cast<ssize_t>(sizeof growth)) growth = -1;
  close(pipeEnds[0]);
  if (pid > 0) waitpid(pid, nullptr, 0);
  return growth;
}

}  // namespace bench
