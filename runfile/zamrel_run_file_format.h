#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The bytes of a run file of versions 2 and 3 (docs/run-file.md says it for
// a person who writes a reader). Every number is little-endian; every block
// starts at a multiple of 8 bytes from the start of the file, so that the
// raw doubles of a samples block lie aligned where a map of the file puts them.
namespace zamrel_run_file {

// "\x89ZAMRUN\n": a byte above 127 and a line feed, so that a transfer that
// strips the eighth bit or rewrites line ends shows at the first bytes.
constexpr char kMagic[8] = {'\x89', 'Z', 'A', 'M', 'R', 'U', 'N', '\n'};
// The version written; version 2 files are still read.
constexpr std::uint32_t kVersion = 3;
constexpr std::uint32_t kOldestVersion = 2;
// The name a run file ends in: no spreadsheet takes it for a CSV file.
constexpr const char* kExtension = ".zrun";
// The file header's fixed part: magic, version, header length.
constexpr std::size_t kHeaderPrefix = 16;
// A header longer than this is no header of ours.
constexpr std::size_t kMaxHeader = std::size_t{64} << 10;
// kind, reserved, sensor, payload length, sequence, check.
constexpr std::size_t kBlockHeader = 16;
// A block's payload is at most this long; a longer length is no block of ours.
constexpr std::uint32_t kMaxPayload = std::uint32_t{1} << 20;
// A samples block holds at most this many samples, and never crosses a
// multiple of it in its sensor's count, so that a history block of 64 Ki
// samples is always a whole number of file blocks.
constexpr std::size_t kSamplesPerBlock = 4096;
// A text in a block is cut to this many bytes (at a character's start).
constexpr std::size_t kMaxText = std::size_t{16} << 10;

enum class Kind : std::uint8_t {
  sensor = 1,
  samples = 2,
  board_unit = 3,
  resolution = 4,
  lost = 5,
  found = 6,
  capture = 7,
  mark = 8,
  end = 9,
  totals = 10,
  extent = 11,  // version 3: a sensor's room for kExtentSamples samples, written in place
};

// Version 3 keeps each sensor's samples in extents: a block that reserves
// room for a history block's worth of raw doubles, times then values, which
// fill as the run goes and say how far in a pair of commits beside the
// block's header. The room starts at a multiple of kExtentAlign from the
// start of the file, so that a full extent maps as the history's own block.
constexpr std::size_t kExtentSamples = std::size_t{1} << 16;
constexpr std::uint64_t kExtentAlign = 4096;
// capacity (u32), reserved (u32), the sensor's index of its first sample (u64).
constexpr std::uint32_t kExtentPayload = 16;
// generation (u64), count, time check, value check (u32 each), 8 zero bytes, check (u32).
constexpr std::size_t kCommitSize = 32;
constexpr std::size_t kExtentHead = kBlockHeader + kExtentPayload + 2 * kCommitSize;
// Where the room of an extent block that starts at `at` begins.
constexpr std::uint64_t extent_room(std::uint64_t at) {
  return (at + kExtentHead + kExtentAlign - 1) / kExtentAlign * kExtentAlign;
}
// Where the first block after that extent starts.
constexpr std::uint64_t extent_end(std::uint64_t at, std::uint64_t capacity) {
  return extent_room(at) + 16 * capacity;
}

// How far an extent is filled: the first `count` times and values, with the
// CRC-32 of each run of doubles. Two slots take turns, so that a commit torn
// by a power cut leaves the one before it whole.
struct Commit {
  std::uint64_t generation = 0;  // 0: never written
  std::uint32_t count = 0;
  std::uint32_t time_check = 0;
  std::uint32_t value_check = 0;
};
std::string encode_commit(const Commit& commit);
// False when the slot was never written or fails its check.
bool decode_commit(const unsigned char* at, Commit& commit);

constexpr std::size_t padded(std::size_t n) { return (n + 7) & ~std::size_t{7}; }

// CRC-32 (the one of zlib, gzip and PNG) of `data`, continuing from `crc`.
std::uint32_t crc32(std::uint32_t crc, const void* data, std::size_t size);

// `text` cut to at most `limit` bytes without splitting a UTF-8 sequence.
std::string cut_text(const std::string& text, std::size_t limit = kMaxText);

// Appends numbers and texts to a payload as the format lays them out.
void put_u16(std::string& out, std::uint16_t v);
void put_u32(std::string& out, std::uint32_t v);
void put_u64(std::string& out, std::uint64_t v);
void put_f64(std::string& out, double v);
// A text: its length (u32), then its bytes.
void put_text(std::string& out, const std::string& text);
// `count` doubles as they lie in memory, little-endian on any machine.
void put_doubles(std::string& out, const double* values, std::size_t count);

std::uint16_t get_u16(const unsigned char* at);
std::uint32_t get_u32(const unsigned char* at);
std::uint64_t get_u64(const unsigned char* at);
double get_f64(const unsigned char* at);

// Takes a payload apart from the front. A read past its end fails the
// cursor (ok() false) and gives zeros and empty texts from then on.
class PayloadCursor {
 public:
  PayloadCursor(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}
  double f64();
  std::uint64_t u64();
  std::string text();
  bool ok() const { return ok_; }
  // All of it read, and nothing read past it.
  bool done() const { return ok_ && at_ == size_; }

 private:
  const unsigned char* take(std::size_t n);
  const unsigned char* data_;
  std::size_t size_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

}  // namespace zamrel_run_file
