#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "texts/zamrel_texts.h"

// A fresh folder for the settings of one test, in `base`: APPDATA points at
// it while the object lives; APPDATA, HOME, the working folder and the
// language are put back afterwards.
class TempSettings {
 public:
  explicit TempSettings(const std::string& base = "/tmp") {
    std::string pattern = base + "/zamrel-settings-XXXXXX";
    folder = ::mkdtemp(pattern.data());
    saved_appdata_ = read_env("APPDATA");
    saved_home_ = read_env("HOME");
    saved_cwd_ = std::filesystem::current_path();
    ::setenv("APPDATA", folder.c_str(), 1);
  }
  ~TempSettings() {
    std::filesystem::current_path(saved_cwd_);
    restore_env("APPDATA", saved_appdata_);
    restore_env("HOME", saved_home_);
    current_language = "en";
    std::error_code ignored;
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(folder, ignored);
  }
  TempSettings(const TempSettings&) = delete;
  TempSettings& operator=(const TempSettings&) = delete;

  std::filesystem::path file() const { return std::filesystem::path(folder) / "ZamrelApp" / "settings.json"; }

  void write(const std::string& bytes) const {
    std::filesystem::create_directories(file().parent_path());
    std::ofstream(file(), std::ios::binary) << bytes;
  }
  // The file's bytes, or nullopt when there is no file.
  std::optional<std::string> read() const {
    std::ifstream in(file(), std::ios::binary);
    if (!in) return std::nullopt;
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  std::string folder;

 private:
  static std::optional<std::string> read_env(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  }
  static void restore_env(const char* name, const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  std::optional<std::string> saved_appdata_;
  std::optional<std::string> saved_home_;
  std::filesystem::path saved_cwd_;
};
