// Any bytes as the settings file, through the start-up read and the
// settings dialog's save. The loader gives the file's object exactly as the
// JSON reader reads it, or the defaults for anything that is not an object
// or nests deeper than a hundred levels; the language is Hebrew only for
// "he"; and a language saved over whatever was read comes back, with every
// other member as it was.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz_check.h"
#include "support/temp_settings.h"
#include "texts/zamrel_json_depth.h"
#include "texts/zamrel_settings.h"
#include "texts/zamrel_texts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Every save syncs the file: in memory, where the machine has a memory
  // file system, that costs nothing.
  static TempSettings settings_folder(std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp");
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  settings_folder.write(bytes);

  const Settings loaded = load_settings();
  check(loaded.is_object());
  bool too_deep = false;
  const Settings read = Settings::parse(bytes, json_depth_limit(too_deep), false);
  if (!too_deep && !read.is_discarded() && read.is_object()) {
    check(loaded == read);
  } else {
    check(loaded == Settings({{"language", "en"}}));
  }
  // Reading never rewrites the file.
  check(settings_folder.read() == bytes);

  current_language = "en";
  load_startup_language();
  const auto language = loaded.find("language");
  const bool hebrew = language != loaded.end() && *language == "he";
  check(get_language() == (hebrew ? "he" : "en"));

  Settings changed = loaded;
  changed["language"] = hebrew ? "en" : "he";
  save_settings(changed);
  check(load_settings() == changed);
  current_language = "en";
  return 0;
}
