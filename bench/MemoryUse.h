// What a benchmark process holds in memory now, for peak-memory bars.
#pragma once

#include <malloc.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>

// Resident memory of the process, in bytes (0 when /proc cannot be read).
inline std::size_t ResidentBytes() {
  std::FILE* F = std::fopen("/proc/self/statm", "r");
  if (!F) return 0;
  long Size = 0;
  long Resident = 0;
  const int Read = std::fscanf(F, "%ld %ld", &Size, &Resident);
  std::fclose(F);
  return Read == 2 ? static_cast<std::size_t>(Resident) * sysconf(_SC_PAGESIZE) : 0;
}

// Bytes the allocator has handed out and not got back.
inline std::size_t HeapBytes() {
  const struct mallinfo2 M = mallinfo2();
  return M.uordblks + M.hblkhd;
}
