#pragma once

#include <cstdio>
#include <cstdlib>

// A fuzz target's assertion: it holds in every build, and a failing one
// names its line before the abort that libFuzzer reports.
inline void check(bool ok, int line = __builtin_LINE(), const char* file = __builtin_FILE()) {
  if (ok) return;
  std::fprintf(stderr, "check failed at %s:%d\n", file, line);
  std::abort();
}
