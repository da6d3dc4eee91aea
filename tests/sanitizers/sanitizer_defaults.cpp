// Built into every program of the AddressSanitizer tree (the application, the
// simulator, the tests and the benchmarks), so that a program run by hand,
// the test listing at build time and a child that a test starts behave as
// the test script's run does. Environment variables still override each
// option.
#include <dlfcn.h>
#include <fcntl.h>
#include <sanitizer/common_interface_defs.h>
#include <unistd.h>

#include <cerrno>  // program_invocation_short_name
#include <cstddef>
#include <cstdio>

extern "C" {

// Every report ends the program with one status of its own, so that it
// never passes for a result of the program itself.
const char* __asan_default_options() {
  return "exitcode=86:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:"
         "strict_init_order=1";
}

const char* __ubsan_default_options() { return "exitcode=86:halt_on_error=1:print_stacktrace=1"; }

const char* __lsan_default_options() { return "exitcode=86:suppressions=" ZAMREL_LSAN_SUPPRESSIONS; }

}  // extern "C"

namespace {

// A child whose exit status its test does not judge (a simulator ended by a
// signal, a program whose output is read through a pipe) must still fail the
// run: each report leaves a mark file that the test script looks for. The
// report itself stays on the program's standard error. Nothing here
// allocates: the program is dying, and its heap may be what broke.
void leave_mark() {
  char path[4096];
  const int length = std::snprintf(path, sizeof path, "%s/%s.%ld", ZAMREL_SANITIZER_MARKS,
                                   program_invocation_short_name, static_cast<long>(::getpid()));
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof path) return;
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  char line[256];
  const int said =
      std::snprintf(line, sizeof line, "a sanitizer report ended %s (pid %ld); it is on its standard error\n",
                    program_invocation_short_name, static_cast<long>(::getpid()));
  if (said > 0) {
    [[maybe_unused]] const ssize_t written = ::write(fd, line, static_cast<std::size_t>(said));
  }
  ::close(fd);
}

// g++ links UndefinedBehaviorSanitizer as a run-time library of its own,
// with its own copy of the death callback; clang has one run-time for both.
struct MarkOnReport {
  MarkOnReport() {
    __sanitizer_set_death_callback(leave_mark);
    if (void* ubsan = ::dlopen("libubsan.so.1", RTLD_NOW | RTLD_NOLOAD)) {
      using SetDeathCallback = void (*)(void (*)());
      if (auto set = reinterpret_cast<SetDeathCallback>(::dlsym(ubsan, "__sanitizer_set_death_callback"))) {
        set(leave_mark);
      }
    }
  }
};
const MarkOnReport mark_on_report;

}  // namespace
