// The CPU time of a child process, as wait4 reports it: what a benchmark
// compares when the machine is busy, where wall times stretch with the load.
#pragma once

#include <sys/resource.h>

inline double ChildCpuSeconds(const rusage& usage) {
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}
