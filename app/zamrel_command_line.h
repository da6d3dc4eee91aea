#pragma once

#include <cstdio>
#include <string>

// What the program's arguments ask for. Read before any Qt object exists, so
// that --help, --version and a mistyped option answer on a machine without a
// display and never open a window. Qt's own one-dash options (-platform,
// -style, ...) are left for Qt.
struct ZamrelCommandLine {
  enum class Action { run, help, version, error };
  Action action = Action::run;
  bool demo = false;
  std::string open_path;  // --open: a recorded run to show once the window is up
  std::string error;  // what is wrong, when action is error

  static ZamrelCommandLine parse(int argc, const char* const* argv);

  // Prints what the action asks for (the usage, the version, or the error and
  // the usage on `err`) and gives the exit status: 0, or 2 for an error.
  int answer(std::FILE* out, std::FILE* err) const;
};

// The options and the environment variables the program reads.
std::string zamrel_usage();
