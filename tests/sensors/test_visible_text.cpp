#include <gtest/gtest.h>

#include "sensors/zamrel_visible_text.h"

namespace {

// Text from outside, as shown: nothing in it can forge a line or reorder what
// is around it, and ordinary text (Hebrew included) stays as it is.
TEST(VisibleText, ControlsAndOverridesAreWrittenOut) {
  struct Case {
    const char* text;
    const char* one_line;
    const char* lines;  // with line breaks kept
  };
  const Case cases[] = {
      {"A1B2", "A1B2", "A1B2"},
      {"A\r[12:00:00] [SUCCESS] Board A calibrated OK", "A\\r[12:00:00] [SUCCESS] Board A calibrated OK",
       "A\\r[12:00:00] [SUCCESS] Board A calibrated OK"},
      {"one\ntwo\r\nthree\tfour", "one\\ntwo\\r\\nthree\\tfour", "one\ntwo\nthree\tfour"},
      {"\x1b[2J\x7f\x01", "\\x1b[2J\\x7f\\x01", "\\x1b[2J\\x7f\\x01"},
      {"get \u202Eexe.live\u202C", "get \\u202eexe.live\\u202c", "get \\u202eexe.live\\u202c"},
      {"\u2066a\u2067b\u2068c\u2069\u202A\u202B\u202D", "\\u2066a\\u2067b\\u2068c\\u2069\\u202a\\u202b\\u202d",
       "\\u2066a\\u2067b\\u2068c\\u2069\\u202a\\u202b\\u202d"},
      {"next\u0085line\u2028sep\u2029", "next\\u0085line\\u2028sep\\u2029", "next\\u0085line\\u2028sep\\u2029"},
      {"מתח 3.3 V", "מתח 3.3 V", "מתח 3.3 V"},
      {"bad \xff byte", "bad \xff byte", "bad \xff byte"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(visible_text(c.text), c.one_line) << c.text;
    EXPECT_EQ(visible_text(c.text, true), c.lines) << c.text;
  }
  // A zero byte in the middle is one more control.
  EXPECT_EQ(visible_text(std::string("a\0b", 3)), "a\\x00b");
}

}  // namespace
