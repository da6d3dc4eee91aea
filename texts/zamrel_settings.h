#pragma once

#include <nlohmann/json.hpp>
#include <string>

// The settings object: the JSON object of the settings file, members in
// file order. Only "language" is used; other members are carried along.
using Settings = nlohmann::ordered_json;

// The settings file: "ZamrelApp/settings.json" under APPDATA when that
// variable exists (even empty), else under the home folder. Creates the
// folder on every call; a folder that cannot be made is not reported.
std::string get_settings_path();

// The object read from the file; the defaults ({"language": "en"}) when
// there is no file, it cannot be read, or it does not hold a JSON object
// (nested more than 100 levels deep counts as none). Never rewrites the file.
// Reads only a regular file of at most 1 MB, and never waits for one: what
// is no regular file (a FIFO, a device, a folder), a larger file and a read
// that fails give the defaults with one line on standard error.
Settings load_settings();
// The same, with that line's reason in `problem` instead of on standard error.
Settings load_settings(std::string& problem);

// Writes the object, two-space indented and ASCII only. The file is replaced
// whole or not at all, where a symbolic link in its place points, keeping
// its permission bits; only a regular file (or none) is replaced. False,
// with the reason in `error`, when it was not written.
bool save_settings(const Settings& settings, std::string* error = nullptr);

// The start-up step: the language of the settings file becomes the current
// language ("en" unless the file says "en" or "he").
void load_startup_language();
