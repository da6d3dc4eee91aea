// A sanitizer report in any program of the sanitizer tree must fail the run,
// also in a child whose exit status its test never looks at: each kind of
// report, made on purpose in a child, ends it with the status of its own and
// leaves the mark that the test script looks for.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace {

volatile int eight = 8;
volatile int big = INT_MAX;
void* volatile kept;

void overrun_the_heap() {
  char* bytes = new char[8];
  bytes[eight] = 1;
  delete[] bytes;
}

void overflow_an_int() { big = big + eight; }

void leak_at_exit() {
  for (int i = 0; i < 4; ++i) kept = std::malloc(64 + i);
  kept = nullptr;
  std::exit(0);  // the leak check runs at a normal exit
}

struct Case {
  const char* name;
  void (*make_report)();
};

TEST(SanitizerReports, EachKindEndsAChildWithItsStatusAndLeavesAMark) {
  const Case cases[] = {
      {"heap overrun (AddressSanitizer)", overrun_the_heap},
      {"signed overflow (UndefinedBehaviorSanitizer)", overflow_an_int},
      {"leak (LeakSanitizer)", leak_at_exit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      c.make_report();
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 86);
    const std::filesystem::path mark =
        std::filesystem::path(ZAMREL_SANITIZER_MARKS) / ("test_sanitizer_reports." + std::to_string(child));
    EXPECT_TRUE(std::filesystem::exists(mark)) << mark;
    // This report was made on purpose: its mark must not fail the run.
    std::filesystem::remove(mark);
  }
}

}  // namespace
