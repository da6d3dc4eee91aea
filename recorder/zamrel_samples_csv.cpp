/*
 * Writes the samples of several sensors as CSV text to a temporary file, which is committed to the
 * target only after every write and the close have succeeded. Each failure comes back as a failed
 * outcome with a message.
 */
#include "recorder/zamrel_samples_csv.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "recorder/zamrel_journal_format.h"
#include "export/zamrel_replacing_file.h"

ZamrelWriteOutcome write_samples_csv(const std::vector<ZamrelCsvSeries>& series, const std::string& target) {
  using zamrel_journal::field;
  using zamrel_journal::number;
  ZamrelReplacingFile file(target);
  std::string error;
  if (!file.create(error)) return {ZamrelWriteOutcome::Status::failed, error};
  std::FILE* out = std::fopen(file.temp_path().c_str(), "wb");
  if (!out) return {ZamrelWriteOutcome::Status::failed, "Cannot write " + target + ": " + std::strerror(errno)};
  std::string text = "Sensor,Time (s),Value,Unit\n";
  bool ok = true;
  for (const ZamrelCsvSeries& s : series) {
    const std::string id = field(s.id) + ',';
    const std::string unit = ',' + field(s.unit) + '\n';
    for (std::size_t i = 0; i < s.history.time.size(); ++i) {
      text += id + number(s.history.time[i]) + ',' + number(s.history.value[i]) + unit;
      // Writes out once more than 65536 bytes are gathered. After a failed write the text is still
      // cleared, so memory stays bounded.
      if (text.size() > (1 << 16)) {
        ok = ok && std::fwrite(text.data(), 1, text.size(), out) == text.size();
        text.clear();
      }
    }
  }
  ok = ok && std::fwrite(text.data(), 1, text.size(), out) == text.size();
  const int err = errno;
  // The close stands first so that it runs even after a failed write, and its own failure to flush
  // buffered bytes counts too.
  ok = (std::fclose(out) == 0) && ok;
  if (!ok) return {ZamrelWriteOutcome::Status::failed, "Cannot write " + target + ": " + std::strerror(err ? err : EIO)};
  if (!file.commit(error)) return {ZamrelWriteOutcome::Status::failed, error};
  return {ZamrelWriteOutcome::Status::written, {}};
}
