#pragma once

#include <string>

// A board of the run that left or came back, at a run time. Lost: its port
// hung up or kept failing, a scan closed it, or it had no port when the run
// started. Found: it registered again during the run, on that port or
// another. Between the two the link reads nothing of the board, so every
// sample of it lies at or before a lost event or at or after the found event
// that follows.
struct ZamrelBoardEvent {
  enum class Kind { lost, found };
  Kind kind = Kind::lost;
  double time = 0;   // seconds since the start of the run
  std::string uuid;  // as its INIT line gave it
  std::string port;  // where it was lost, or where it was found
};
