/*
 * Turns numbers, texts and commits into little-endian bytes and back. The put functions append to
 * a growing string; the get functions read from a bare pointer and check no length, so their
 * caller must know the bytes are there. PayloadCursor makes that check for a payload, in one place
 * that all its reads pass through.
 */
#include "runfile/zamrel_run_file_format.h"

#include <zlib.h>

#include <cstring>

namespace zamrel_run_file {

// Feeding a result back in as `crc` gives the same value as one call over the joined bytes, so a
// check can grow piece by piece.
std::uint32_t crc32(std::uint32_t crc, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const Bytef*>(data);
  // zlib takes at most a uInt at a time.
  while (size > 0) {
    const uInt n = size > (1u << 30) ? (1u << 30) : static_cast<uInt>(size);
    crc = static_cast<std::uint32_t>(::crc32(crc, bytes, n));
    bytes += n;
    size -= n;
  }
  return crc;
}

std::string cut_text(const std::string& text, std::size_t limit) {
  if (text.size() <= limit) return text;
  // With limit 4 and "abc" plus a two-byte character, text[4] is that character's second byte, so
  // `end` steps back to 3 and the character is dropped whole.
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

void put_u16(std::string& out, std::uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}

void put_u32(std::string& out, std::uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((v >> shift) & 0xFF);
}

void put_u64(std::string& out, std::uint64_t v) {
  for (int shift = 0; shift < 64; shift += 8) out += static_cast<char>((v >> shift) & 0xFF);
}

void put_f64(std::string& out, double v) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  for (int shift = 0; shift < 64; shift += 8) out += static_cast<char>((bits >> shift) & 0xFF);
}

void put_text(std::string& out, const std::string& text) {
  put_u32(out, static_cast<std::uint32_t>(text.size()));
  out += text;
}

void put_doubles(std::string& out, const double* values, std::size_t count) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  out.append(reinterpret_cast<const char*>(values), count * sizeof(double));
#else
  for (std::size_t i = 0; i < count; ++i) put_f64(out, values[i]);
#endif
}

std::uint16_t get_u16(const unsigned char* at) { return static_cast<std::uint16_t>(at[0] | (at[1] << 8)); }

std::uint32_t get_u32(const unsigned char* at) {
  // Each byte is widened before its shift: left as an int, a top byte of 0x80 or more would be
  // shifted into the sign bit.
  return static_cast<std::uint32_t>(at[0]) | (static_cast<std::uint32_t>(at[1]) << 8) |
         (static_cast<std::uint32_t>(at[2]) << 16) | (static_cast<std::uint32_t>(at[3]) << 24);
}

std::uint64_t get_u64(const unsigned char* at) {
  return static_cast<std::uint64_t>(get_u32(at)) | (static_cast<std::uint64_t>(get_u32(at + 4)) << 32);
}

std::string encode_commit(const Commit& commit) {
  std::string out;
  put_u64(out, commit.generation);
  put_u32(out, commit.count);
  put_u32(out, commit.time_check);
  put_u32(out, commit.value_check);
  out.append(8, '\0');
  // Covers the 28 bytes before it, 20 of fields and 8 zeros; with the check itself that makes
  // kCommitSize.
  put_u32(out, crc32(0, out.data(), out.size()));
  return out;
}

// Fills `commit` even when the result is false, so its fields count only after true.
bool decode_commit(const unsigned char* at, Commit& commit) {
  commit.generation = get_u64(at);
  commit.count = get_u32(at + 8);
  commit.time_check = get_u32(at + 12);
  commit.value_check = get_u32(at + 16);
  return commit.generation != 0 && get_u32(at + kCommitSize - 4) == crc32(0, at, kCommitSize - 4);
}

double get_f64(const unsigned char* at) {
  std::uint64_t bits = 0;
  for (int k = 7; k >= 0; --k) bits = (bits << 8) | at[k];
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

const unsigned char* PayloadCursor::take(std::size_t n) {
  // Compares with what is left, since at_ + n could wrap for a huge length. With size 10 and at_
  // 8, a take of 4 fails and leaves at_ at 8.
  if (!ok_ || size_ - at_ < n) {
    ok_ = false;
    return nullptr;
  }
  const unsigned char* at = data_ + at_;
  at_ += n;
  return at;
}

double PayloadCursor::f64() {
  const unsigned char* at = take(8);
  return at ? get_f64(at) : 0.0;
}

std::uint64_t PayloadCursor::u64() {
  const unsigned char* at = take(8);
  return at ? get_u64(at) : 0;
}

std::string PayloadCursor::text() {
  const unsigned char* length = take(4);
  if (!length) return {};
  const unsigned char* bytes = take(get_u32(length));
  return bytes ? std::string(reinterpret_cast<const char*>(bytes), get_u32(length)) : std::string();
}

}  // namespace zamrel_run_file
