/*
 * Answers help, version and faulty arguments straight from the command line, and starts the
 * application only for a run.
 */
#include <cstdio>

#include "app/zamrel_command_line.h"
#include "app/zamrel_main.h"

int main(int argc, char** argv) {
  const ZamrelCommandLine command_line = ZamrelCommandLine::parse(argc, argv);
  if (command_line.action != ZamrelCommandLine::Action::run) return command_line.answer(stdout, stderr);
  run_zamrel(argc, argv);
}
