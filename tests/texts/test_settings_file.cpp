/*
 * Checks how the settings file is found, read and written, using real files in a temporary folder.
 * A test arranges the folder, calls the load, start-up or save function, and then looks at the
 * resulting language, the returned object or the bytes on disk. The current language is a global,
 * so tests set it to a known value before a start-up. Input that cannot be used leads to the
 * defaults, and a failed save must not throw.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "support/temp_settings.h"
#include "texts/zamrel_settings.h"
#include "texts/zamrel_texts.h"

namespace fs = std::filesystem;

namespace {

// The start-up language for every shape of settings folder and file; a
// start-up never changes what is on disk.
TEST(SettingsFile, StartUpLanguageForEveryKindOfFile) {
  struct Case {
    const char* name;
    std::function<void(TempSettings&)> arrange;
    const char* language;
    // Where the file is looked for, relative to the test's folder.
    const char* settings_file = "ZamrelApp/settings.json";
  };
  // The inner lambda holds its own copy of the bytes, because it runs later, when the parameter of
  // the outer one is gone.
  const auto file_with = [](std::string bytes) { return [bytes](TempSettings& t) { t.write(bytes); }; };
  const Case cases[] = {
      {"no folder", [](TempSettings&) {}, "en"},
      {"folder, no file", [](TempSettings& t) { fs::create_directories(t.file().parent_path()); }, "en"},
      {"Hebrew", file_with("{\"language\": \"he\"}"), "he"},
      {"English", file_with("{\"language\": \"en\"}"), "en"},
      {"unreadable (a folder in its place)", [](TempSettings& t) { fs::create_directories(t.file()); }, "en"},
      {"empty", file_with(""), "en"},
      {"a list", file_with("[\"he\"]"), "en"},
      {"not JSON", file_with("language = he"), "en"},
      {"truncated JSON", file_with("{\"language\": \"he\""), "en"},
      {"no language", file_with("{\"theme\": \"dark\"}"), "en"},
      {"a code without a table", file_with("{\"language\": \"fr\"}"), "en"},
      {"the code in capitals", file_with("{\"language\": \"HE\"}"), "en"},
      {"a number", file_with("{\"language\": 1}"), "en"},
      {"null", file_with("{\"language\": null}"), "en"},
      {"another member before", file_with("{\"theme\": \"dark\", \"language\": \"he\"}"), "he"},
      {"APPDATA unset: the home folder",
       [](TempSettings& t) {
         ::unsetenv("APPDATA");
         ::setenv("HOME", t.folder.c_str(), 1);
         // HOME is the test's folder here, so the file lands on the same watched path as in the
         // cases that use APPDATA.
         t.write("{\"language\": \"he\"}");
       },
       "he"},
      {"APPDATA empty: the working folder",
       [](TempSettings& t) {
         ::setenv("APPDATA", "", 1);
         // An empty APPDATA leaves a path relative to the working folder. Making that the test's
         // folder keeps the watched path the same.
         fs::current_path(t.folder);
         t.write("{\"language\": \"he\"}");
       },
       "he"},
      {"a file where the folder should be",
       [](TempSettings& t) { std::ofstream(t.file().parent_path()) << "{\"language\": \"he\"}"; }, "en", "ZamrelApp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempSettings settings;
    c.arrange(settings);
    // The last case watches ZamrelApp itself: a regular file stands there, so no settings.json can
    // exist below it.
    const fs::path watched = fs::path(settings.folder) / c.settings_file;
    const bool existed = fs::exists(watched);
    // A folder in the file's place exists but has no bytes to compare, so the contents are kept
    // only for a regular file.
    const bool was_file = fs::is_regular_file(watched);
    std::optional<std::string> before;
    if (was_file) before = std::string((std::istreambuf_iterator<char>(std::ifstream(watched).rdbuf())), {});

    // The previous case may have left Hebrew behind, which would hide a start-up that fails to
    // choose a language.
    current_language = "en";
    load_startup_language();
    EXPECT_EQ(get_language(), c.language);

    // Compared with the state before, so it catches a settings file that start-up creates as well
    // as one that it removes.
    EXPECT_EQ(fs::exists(watched), existed);
    if (was_file) {
      EXPECT_EQ(std::string((std::istreambuf_iterator<char>(std::ifstream(watched).rdbuf())), {}), *before);
    }
    // Any start-up leaves the settings folder behind, when it can be made.
    if (std::string(c.settings_file) != "ZamrelApp") EXPECT_TRUE(fs::is_directory(settings.file().parent_path()));
  }
}

TEST(SettingsFile, LoadGivesTheWholeObjectOrTheDefaults) {
  TempSettings settings;
  EXPECT_EQ(load_settings().dump(), "{\"language\":\"en\"}");
  settings.write("{\"z\": [1, 2], \"language\": \"fr\", \"a\": {\"b\": true}}");
  // Loading keeps a language code that has no table, and members stay in file order, with z before
  // a. Only start-up turns such a code into English.
  EXPECT_EQ(load_settings().dump(), "{\"z\":[1,2],\"language\":\"fr\",\"a\":{\"b\":true}}");
  settings.write("\"he\"");
  // A lone string is valid JSON but not an object, so the defaults take its place.
  EXPECT_EQ(load_settings().dump(), "{\"language\":\"en\"}");

  // Nesting that a settings file may plausibly hold is kept; a file nested a
  // million levels deep, which writing it back would overflow the stack on,
  // counts as unreadable.
  const std::string kept = "{\"language\":\"he\",\"x\":" + std::string(99, '[') + std::string(99, ']') + "}";
  // The outer object is one level and the arrays add 99, so this text nests 100 levels deep and
  // must come back unchanged.
  settings.write(kept);
  EXPECT_EQ(load_settings().dump(), kept);
  settings.write("{\"language\":\"he\",\"x\":" + std::string(1000000, '[') + std::string(1000000, ']') + "}");
  EXPECT_EQ(load_settings().dump(), "{\"language\":\"en\"}");
  current_language = "en";
  load_startup_language();
  EXPECT_EQ(get_language(), "en");
  // The deep file is still on disk, so this object is the defaults. Saving it replaces the whole
  // file with the single language member.
  Settings object = load_settings();
  object["language"] = "he";
  save_settings(object);
  EXPECT_EQ(settings.read().value_or("<no file>"), "{\n  \"language\": \"he\"\n}");
}

TEST(SettingsFile, SavedBytesAreIndentedAsciiInMemberOrder) {
  struct Case {
    const char* name;
    const char* before;  // nullptr: no file
    const char* language;
    const char* expected;
  };
  // Characters outside ASCII are written as escapes. The Hebrew letters need one each, while
  // U+1F600 lies past U+FFFF and becomes the surrogate pair d83d, de00.
  const Case cases[] = {
      {"no file", nullptr, "he", "{\n  \"language\": \"he\"\n}"},
      {"members before and after", "{\"theme\":\"dark\",\"language\":\"en\",\"size\":[1,2.5]}", "he",
       "{\n  \"theme\": \"dark\",\n  \"language\": \"he\",\n  \"size\": [\n    1,\n    2.5\n  ]\n}"},
      {"language added at the end", "{\"theme\": \"dark\"}", "en",
       "{\n  \"theme\": \"dark\",\n  \"language\": \"en\"\n}"},
      {"outside ASCII and outside the BMP", "{\"name\": \"\xd7\x90\xd7\x91 caf\xc3\xa9 \xf0\x9f\x98\x80\"}", "he",
       "{\n  \"name\": \"\\u05d0\\u05d1 caf\\u00e9 \\ud83d\\ude00\",\n  \"language\": \"he\"\n}"},
      {"not JSON is replaced", "garbage", "he", "{\n  \"language\": \"he\"\n}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempSettings settings;
    if (c.before) settings.write(c.before);
    Settings object = load_settings();
    // Assigning to an existing member keeps its position, and a new member goes to the end. The
    // expected texts rely on both.
    object["language"] = c.language;
    save_settings(object);
    EXPECT_EQ(settings.read().value_or("<no file>"), c.expected);
    // Nothing is left beside the file.
    int entries = 0;
    // Each existing entry adds 1, so a temporary file left over from saving would make the sum 2.
    for (const auto& entry : fs::directory_iterator(settings.file().parent_path())) entries += entry.exists();
    EXPECT_EQ(entries, 1);
  }
}

TEST(SettingsFile, AFailedSaveKeepsTheOldFileAndSaysNothing) {
  if (::geteuid() == 0) {
    // Root writes through permissions; a file in the folder's place fails for everyone.
    TempSettings settings;
    // With a regular file in its place the folder cannot be created, so the save fails whatever
    // the user's permissions are.
    std::ofstream(settings.file().parent_path()) << "x";
    EXPECT_NO_THROW(save_settings(Settings{{"language", "he"}}));
    EXPECT_TRUE(fs::is_regular_file(settings.file().parent_path()));
    current_language = "en";
    load_startup_language();
    EXPECT_EQ(get_language(), "en");
    return;
  }
  TempSettings settings;
  settings.write("{\"language\": \"en\"}");
  // Without write permission no entry can be created or renamed in the folder, while the old file
  // can still be read.
  fs::permissions(settings.file().parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_NO_THROW(save_settings(Settings{{"language", "he"}}));
  // Write access comes back before the checks, so that the temporary folder can be removed even if
  // the comparison fails.
  fs::permissions(settings.file().parent_path(), fs::perms::owner_all);
  EXPECT_EQ(settings.read(), "{\"language\": \"en\"}");
}

}  // namespace
