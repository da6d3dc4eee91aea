#pragma once

#include <string>

// The program's resource folder joined with `relative_path`. The folder is
// ZAMREL_RESOURCE_DIR when set, else "resources" beside the executable.
std::string get_resource_path(const std::string& relative_path);
