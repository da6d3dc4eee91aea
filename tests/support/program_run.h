#pragma once

#include <string>
#include <vector>

// One run of a program of the build in a child process, its output captured.
struct ProgramRun {
  int status = -1;  // the exit status, or 128 + the signal that ended it
  std::string out;
  std::string err;
  bool timed_out = false;
};

// Runs `argv` (argv[0] is the program's path) with the environment of this
// process less the variables named in `unset`, and waits at most `timeout_s`;
// a program still running then is killed.
ProgramRun run_program(const std::vector<std::string>& argv, const std::vector<std::string>& unset,
                       double timeout_s = 20);
