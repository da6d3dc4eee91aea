#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// "ZamrelApp/runs" beside the settings file: where every run's journal goes.
std::string runs_folder();

// A command line a user can paste into a shell to write the workbook of a
// journal; the path is quoted for the shell, as $'...' with \x escapes when
// it holds characters that a log line shows written out.
std::string journal_export_command(const std::string& journal_path);

// The start-up look at the runs folder, at its run files (".zrun") and its
// CSV journals of version 1 (".csv") alike. Each journal whose run did not end
// cleanly and that no live program is writing is named once, at the first
// start that finds it, by its visible name (sensors/zamrel_visible_text.h),
// with its sample count and the command that exports it (the folder's
// ".reported" file remembers which were named). When the journals together
// pass `size_limit` bytes, one more line says so with the folder's path.
// Nothing is ever deleted. An entry that is no regular file (a FIFO, a link
// to a device) is never opened or read: one line names it. Walks every
// journal it names as a stream, keeping none of its samples (a run file is
// counted from its block headers), so that its memory stays the same
// whatever their size; it belongs on a background thread. `stop` is asked between reads: when it says true the scan ends at
// once, says nothing and marks nothing as named.
constexpr std::uint64_t kJournalFolderSizeLimit = std::uint64_t(1) << 30;
std::vector<std::string> check_journal_folder(const std::string& folder,
                                              std::uint64_t size_limit = kJournalFolderSizeLimit,
                                              const std::function<bool()>& stop = {});
