/*
 * Builds resource paths from the environment or the executable's location, without checking that
 * the result exists.
 */
#include "app/zamrel_resources.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

std::string get_resource_path(const std::string& relative_path) {
  namespace fs = std::filesystem;
  fs::path folder;
  if (const char* dir = std::getenv("ZAMREL_RESOURCE_DIR"); dir && *dir) {
    folder = dir;
  } else {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    // If the link cannot be read, the working directory stands in for the executable's folder.
    folder = (ec ? fs::current_path() : exe.parent_path()) / "resources";
  }
  return (folder / relative_path).string();
}
