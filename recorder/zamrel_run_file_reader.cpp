/*
 * Reads a recorded run through one interface, choosing the decoder by the first bytes:
 * ZamrelRunBlocks when they hold its magic, otherwise a ZamrelJournalStream with
 * ZamrelJournalRecords on top. The constructors and from_bytes set the input and then call
 * open_source, which builds the decoder that next() and summarize() draw from. Both move the same
 * source forward, so summarize() opens it again when its walk is done.
 */
#include "recorder/zamrel_run_file_reader.h"

#include <unistd.h>

#include <cstring>
#include <stdexcept>

#include "recorder/zamrel_journal_records.h"
#include "recorder/zamrel_journal_stream.h"
#include "runfile/zamrel_run_blocks.h"

ZamrelRunFileReader::ZamrelRunFileReader(const std::string& path, std::function<bool()> stop)
    : ZamrelRunFileReader(ZamrelRegularFile(path), path, std::move(stop)) {}

ZamrelRunFileReader::ZamrelRunFileReader(ZamrelRegularFile&& file, const std::string& path, std::function<bool()> stop)
    : path_(path), stop_(std::move(stop)) {
  file_ = std::make_unique<ZamrelRegularFile>(std::move(file));
  if (!file_->is_open()) {
    if (file_->status() == ZamrelRegularFile::Status::not_regular) {
      throw std::runtime_error(file_->error() + "; a journal is read from a regular file only");
    }
    throw std::runtime_error("Cannot open the journal " + file_->error());
  }
  open_source();
}

std::unique_ptr<ZamrelRunFileReader> ZamrelRunFileReader::from_bytes(std::string bytes) {
  std::unique_ptr<ZamrelRunFileReader> reader(new ZamrelRunFileReader);
  reader->bytes_ = std::move(bytes);
  reader->open_source();
  return reader;
}

// Defined here because the header only declares ZamrelJournalStream, and its unique_ptr needs the
// full type to delete it.
ZamrelRunFileReader::~ZamrelRunFileReader() = default;

void ZamrelRunFileReader::fail_reading(const std::string& what) const {
  if (path_.empty()) throw std::runtime_error(what);
  throw std::runtime_error("Cannot read the journal " + path_ + ": " + what);
}

void ZamrelRunFileReader::open_source() {
  // The records are built on *stream_, so they go before it; blocks_ points into the old source_
  // and must not outlive it.
  source_.reset();
  stream_.reset();
  blocks_ = nullptr;
  std::string prefix(8, '\0');
  if (file_) {
    const ssize_t got = ::pread(file_->fd(), prefix.data(), prefix.size(), 0);
    if (got < 0) fail_reading(std::strerror(errno));
    // A file shorter than 8 bytes gives a shorter prefix, not an error.
    prefix.resize(static_cast<std::size_t>(got));
  } else {
    prefix = bytes_.substr(0, 8);
  }
  try {
    if (ZamrelRunBlocks::has_magic(prefix)) {
      auto blocks = file_ ? std::make_unique<ZamrelRunBlocks>(file_->fd(), stop_) : std::make_unique<ZamrelRunBlocks>(bytes_);
      blocks_ = blocks.get();
      // The new decoder knows nothing of an earlier keep_in_place(), so the choice is passed on
      // again after summarize() reopens the file.
      blocks_->keep_in_place(in_place_);
      source_ = std::move(blocks);
    } else {
      if (file_ && ::lseek(file_->fd(), 0, SEEK_SET) != 0) fail_reading(std::strerror(errno));
      stream_ = file_ ? std::make_unique<ZamrelJournalStream>(file_->fd(), stop_)
                      : std::make_unique<ZamrelJournalStream>(bytes_);
      source_ = std::make_unique<ZamrelJournalRecords>(*stream_);
    }
  } catch (const std::runtime_error& e) {
    // Tells a journal that could not be read from one whose content was refused.
    const int error = stream_ ? stream_->read_error() : 0;
    if (error != 0) fail_reading(std::strerror(error));
    if (path_.empty()) throw;
    throw std::runtime_error(path_ + " is not a run journal (" + e.what() + ")");
  }
}

ZamrelRunFileReader::Next ZamrelRunFileReader::next(ZamrelRunRecord& record) { return source_->next(record, true); }

bool ZamrelRunFileReader::keep_in_place() {
  if (!file_ || !blocks_ || version() < 3) return false;
  in_place_ = true;
  blocks_->keep_in_place(true);
  return true;
}

int ZamrelRunFileReader::fd() const { return file_ ? file_->fd() : -1; }

std::optional<ZamrelRunSummary> ZamrelRunFileReader::summarize() {
  ZamrelRunSummary summary;
  ZamrelRunRecord record;
  while (true) {
    const Next next = source_->next(record, false);
    if (next == Next::stopped) return std::nullopt;
    if (next == Next::failed) fail_reading(std::strerror(source_->read_error()));
    if (next == Next::end) break;
    summary.add(record);
  }
  // `h` refers into source_, so everything wanted from it is copied before open_source() replaces
  // it.
  const ZamrelRunSource::Header& h = source_->header();
  summary.version = h.version;
  summary.start = h.start;
  summary.program = h.program;
  summary.program_version = h.program_version;
  summary.cut = source_->cut();
  summary.skipped_lines = source_->skipped_lines();
  open_source();
  return summary;
}

bool ZamrelRunFileReader::ends_cleanly(const ZamrelRegularFile& file) {
  const std::uint64_t size = file.size();
  if (size == 0) return false;
  char prefix[8] = {};
  // A short read is accepted only when the file itself is under 8 bytes; the rest of `prefix` then
  // stays zero.
  if (::pread(file.fd(), prefix, sizeof prefix, 0) != static_cast<ssize_t>(sizeof prefix) && size >= sizeof prefix) {
    return false;
  }
  if (ZamrelRunBlocks::has_magic(std::string_view(prefix, sizeof prefix))) return ZamrelRunBlocks::ends_cleanly(file.fd(), size);
  // A journal whose last complete line is its end line.
  const std::uint64_t tail = std::min<std::uint64_t>(size, 256);
  std::string text(static_cast<std::size_t>(tail), '\0');
  if (::pread(file.fd(), text.data(), text.size(), static_cast<off_t>(size - tail)) != static_cast<ssize_t>(tail)) {
    return false;
  }
  if (text.back() != '\n') return false;
  // The search starts before the final newline to find the one that ends the previous line. With
  // "mark,1\nend,x\n" (13 bytes) it starts at 11, finds 6 and compares from 7. With no earlier
  // newline the comparison starts at 0.
  const std::size_t start = text.rfind('\n', text.size() - 2);
  return text.compare(start == std::string::npos ? 0 : start + 1, 4, "end,") == 0;
}
