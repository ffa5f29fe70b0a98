#include "platform/core/free_memory.h"

#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

namespace plr::core {
namespace {

// The process's anonymous memory in memory (resident less file-backed), in bytes; -1 unknown.
long long AnonymousBytes() {
  std::FILE* f = std::fopen("/proc/self/statm", "re");
  if (f == nullptr) return -1;
  long long size = 0, resident = 0, shared = 0;
  const bool read = std::fscanf(f, "%lld %lld %lld", &size, &resident, &shared) == 3;
  std::fclose(f);
  if (!read) return -1;
  return (resident - shared) * static_cast<long long>(sysconf(_SC_PAGESIZE));
}

// Anonymous memory the heap's blocks in use do not account for: free heap memory still held, and
// what is not the heap's (thread stacks, libraries' own mappings); -1 unknown.
long long HeldBesideUse() {
  const long long anonymous = AnonymousBytes();
  if (anonymous < 0) return -1;
  const struct mallinfo2 m = mallinfo2();
  return anonymous - static_cast<long long>(m.uordblks + m.hblkhd);
}

std::atomic<long long> afterLast{-1};  // HeldBesideUse() just after the last hand-back

}  // namespace

bool HandBackFreeMemory(std::size_t worth) {
  const long long last = afterLast.load();
  const long long held = HeldBesideUse();
  if (last >= 0 && held >= 0 && held - last < static_cast<long long>(worth)) return false;
  malloc_trim(0);
  afterLast = HeldBesideUse();
  return true;
}

}  // namespace plr::core
