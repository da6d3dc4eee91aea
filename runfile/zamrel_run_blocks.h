#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runfile/zamrel_run_source.h"

// The records of a run file of version 2 or 3, block by block, from a file
// descriptor or from bytes in memory, through a buffer of a fixed size: what
// it holds never grows with the file. Every block's check is verified before
// its record is given; the first block that is torn (runs past the end of the
// file) or damaged (a bad length, check, sequence or content) ends the
// reading there, and cut() says where and why. A block of a kind this reader
// does not know is passed over. Counting without decoding (next() with
// `decode_samples` false) reads only the headers of samples blocks, except
// in the last kVerifiedTail bytes of the file, where a crash may have left a
// write half done: there every block is checked in full. An extent of
// version 3 gives its samples as one record, read with pread where they lie
// and checked against the newest commit whose samples hold their checks (or,
// when counting, the newest commit whose samples lie inside the file); asked
// to keep samples in place, it gives where they lie instead (a map of the
// file reads them there).
class ZamrelRunBlocks : public ZamrelRunSource {
 public:
  static constexpr std::size_t kBufferSize = std::size_t{2} << 20;
  static constexpr std::uint64_t kVerifiedTail = std::uint64_t{4} << 20;

  // Reads the header from the start of `fd` (a regular file the caller keeps
  // open while this lives); `stop` is asked before each read of it. Throws
  // std::runtime_error with the reason when the file is no run file of
  // version 2 (a newer version is named as such) or a read fails.
  explicit ZamrelRunBlocks(int fd, std::function<bool()> stop = {});
  // The same over bytes in memory, which must outlive this.
  explicit ZamrelRunBlocks(std::string_view bytes);
  // Bytes that would be gone before the reading: refused when compiled.
  explicit ZamrelRunBlocks(std::string&& bytes) = delete;

  // True when `prefix` (the first bytes of a file) begins as a run file of
  // version 2 or later does.
  static bool has_magic(std::string_view prefix);
  // Whether the file's last block is an end block: a look at its last few
  // KiB, not a read of the file.
  static bool ends_cleanly(int fd, std::uint64_t size);

  const Header& header() const override { return header_; }
  Next next(ZamrelRunRecord& record, bool decode_samples) override;
  const std::optional<ZamrelRunCut>& cut() const override { return cut_; }
  int read_error() const override { return read_error_; }
  // The offset of the next block.
  std::uint64_t position() const { return offset_; }
  // Extents give where their samples lie (record.in_place), not the samples.
  void keep_in_place(bool keep) { in_place_ = keep; }

 private:
  enum class Fill { ok, short_of_bytes, stopped, failed };
  // At least `n` bytes from the current offset at data(), or as many as
  // the file still has (available()).
  Fill ensure(std::size_t n);
  const unsigned char* data() const;
  std::size_t available() const;
  void advance(std::size_t n);
  // Passes over `n` bytes without reading them where it can.
  Fill skip(std::uint64_t n);
  void read_header();
  // Decodes a checked block into `record`; false when it does not read as one.
  bool decode(unsigned kind, std::size_t sensor, const unsigned char* payload, std::size_t length,
              ZamrelRunRecord& record, bool& known);
  Next stop_at(const char* reason);
  // An extent block whose header and payload are checked: its record.
  Next extent(std::size_t sensor, const unsigned char* payload, ZamrelRunRecord& record, bool decode_samples,
              bool& given);
  // The n doubles at `offset` of the file; false when they are not all there.
  bool read_doubles(std::uint64_t offset, std::size_t n, std::vector<double>& out);

  int fd_ = -1;
  std::function<bool()> stop_;
  std::string_view bytes_;
  std::vector<unsigned char> buffer_;
  std::size_t begin_ = 0;  // the unread buffered bytes are [begin_, end_)
  std::size_t end_ = 0;
  std::uint64_t offset_ = 0;  // of data() in the file
  std::uint64_t size_ = 0;    // of the file when opened
  Header header_;
  std::uint32_t sequence_ = 0;  // of the next block
  // The sensors declared so far, by number: their ids, which a later
  // declaration of the same number must repeat.
  std::vector<std::string> sensors_;
  std::vector<std::uint64_t> counts_;  // samples given so far, by sensor number
  bool in_place_ = false;
  std::optional<ZamrelRunCut> cut_;
  bool done_ = false;
  int read_error_ = 0;
};
