#pragma once

#include <functional>

class ZamrelApp;

// The whole program: start-up, the window's event loop, and the end of the
// process. Never returns: once the window has closed the process ends at
// once, without running destructors under the detached threads that may
// still be scanning or reading. `after_start` (tests) runs once the window
// is shown.
[[noreturn]] void run_zamrel(int argc, char** argv, const std::function<void(ZamrelApp&)>& after_start = {});
