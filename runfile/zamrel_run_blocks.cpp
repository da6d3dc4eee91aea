/*
 * Walks a run file from its header to its last whole block and turns the blocks into records. A
 * window of bytes, ensure() to fill it and advance() or skip() to leave it, hides whether they
 * come from a descriptor or from memory. next() checks a block's header, its place in the sequence
 * and, where it reads the payload, its check, then hands it to decode() or, for samples stored in
 * extents, to extent(). The sensors and sample counts gathered on the way are what later blocks
 * are judged against, so blocks can only be read in order.
 */
#include "runfile/zamrel_run_blocks.h"

#include <cmath>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "runfile/zamrel_run_file_format.h"

using namespace zamrel_run_file;

// Reading uses the descriptor's own position, hence the seek to 0. The size is taken once: samples
// added to the file later lie outside what extents may claim.
ZamrelRunBlocks::ZamrelRunBlocks(int fd, std::function<bool()> stop)
    : fd_(fd), stop_(std::move(stop)), buffer_(kBufferSize) {
  struct stat status {};
  if (::fstat(fd_, &status) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0) {
    throw std::runtime_error(std::strerror(errno));
  }
  size_ = static_cast<std::uint64_t>(status.st_size);
  read_header();
}

// fd_ stays at -1, which is how the other methods know to use bytes_ and leave the buffer alone.
ZamrelRunBlocks::ZamrelRunBlocks(std::string_view bytes) : bytes_(bytes), size_(bytes.size()) { read_header(); }

bool ZamrelRunBlocks::has_magic(std::string_view prefix) {
  return prefix.size() >= sizeof kMagic && std::memcmp(prefix.data(), kMagic, sizeof kMagic) == 0;
}

// The pointer holds only until the next ensure() or skip(), which may move or drop the buffered
// bytes. Callers therefore take it again after each ensure().
const unsigned char* ZamrelRunBlocks::data() const {
  if (fd_ < 0) return reinterpret_cast<const unsigned char*>(bytes_.data()) + offset_;
  return buffer_.data() + begin_;
}

std::size_t ZamrelRunBlocks::available() const {
  if (fd_ < 0) return static_cast<std::size_t>(bytes_.size() - offset_);
  return end_ - begin_;
}

// n must not exceed available(): nothing here checks it, and begin_ would pass end_.
void ZamrelRunBlocks::advance(std::size_t n) {
  offset_ += n;
  if (fd_ >= 0) begin_ += n;
}

// n must fit in the buffer. The unread bytes are first moved to its front, so that the whole of it
// is open to the read.
ZamrelRunBlocks::Fill ZamrelRunBlocks::ensure(std::size_t n) {
  if (fd_ < 0) return available() >= n ? Fill::ok : Fill::short_of_bytes;
  while (end_ - begin_ < n) {
    if (begin_ > 0) {
      std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
      end_ -= begin_;
      begin_ = 0;
    }
    if (stop_ && stop_()) return Fill::stopped;
    // Version 3 keeps its samples in extents, read where they lie: its
    // blocks are small and far apart, and a read ahead would read the rooms
    // passed over. (So is the header, before the version is known.)
    const std::size_t want =
        header_.version != 2 ? std::min(buffer_.size() - end_, std::max<std::size_t>(n - (end_ - begin_), 4096))
                             : buffer_.size() - end_;
    const ssize_t got = ::read(fd_, buffer_.data() + end_, want);
    // Going round the loop also asks stop_ again, so a signal that interrupts a read can end the
    // reading.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      read_error_ = errno;
      return Fill::failed;
    }
    // What was buffered before the end stays there: callers look at available() to tell a clean
    // end from a torn block.
    if (got == 0) return Fill::short_of_bytes;
    end_ += static_cast<std::size_t>(got);
  }
  return Fill::ok;
}

// A skip that comes up short or fails leaves offset_ where it was, so a cut is reported at the
// block's start and not inside it.
ZamrelRunBlocks::Fill ZamrelRunBlocks::skip(std::uint64_t n) {
  if (n <= available()) {
    advance(static_cast<std::size_t>(n));
    return Fill::ok;
  }
  if (fd_ < 0) return Fill::short_of_bytes;
  // Past what is buffered: the descriptor moves on without reading.
  const std::uint64_t target = offset_ + n;
  struct stat status {};
  if (::fstat(fd_, &status) != 0) {
    read_error_ = errno;
    return Fill::failed;
  }
  // A seek past the end of a file succeeds, so only the size, asked afresh, shows that the bytes
  // are missing.
  if (static_cast<std::uint64_t>(status.st_size) < target) return Fill::short_of_bytes;
  // The seek is absolute because the descriptor runs ahead of offset_: at offset 1000 with 200
  // bytes buffered it stands at 1200, and a skip of 5000 must lead to 6000.
  if (::lseek(fd_, static_cast<off_t>(target), SEEK_SET) < 0) {
    read_error_ = errno;
    return Fill::failed;
  }
  offset_ = target;
  begin_ = end_ = 0;
  return Fill::ok;
}

// Read in two steps: the fixed prefix gives the version and the length, and only a plausible
// length is then asked for in full.
void ZamrelRunBlocks::read_header() {
  const auto fail = [](const std::string& why) { throw std::runtime_error(why); };
  Fill fill = ensure(kHeaderPrefix);
  if (fill == Fill::failed) fail(std::strerror(read_error_));
  if (fill == Fill::stopped) fail("stopped");
  // Comes before the test for a short file, so that a tiny file of another kind is called no run
  // file and not one cut short.
  if (!has_magic(std::string_view(reinterpret_cast<const char*>(data()), std::min(available(), sizeof kMagic)))) {
    fail("no run file");
  }
  if (fill != Fill::ok) fail("cut short in its header");
  const std::uint32_t version = get_u32(data() + 8);
  if (version > kVersion) {
    fail("a run file of version " + std::to_string(version) + ", newer than this program reads (" +
         std::to_string(kVersion) + ")");
  }
  if (version < kOldestVersion) fail("a run file of an unknown version " + std::to_string(version));
  const std::uint32_t length = get_u32(data() + 12);
  // The least length leaves 16 bytes after the prefix: 4 for each of three empty texts and 4 for
  // the check.
  if (length < kHeaderPrefix + 16 || length > kMaxHeader || length % 8 != 0) fail("its header is damaged");
  fill = ensure(length);
  if (fill == Fill::failed) fail(std::strerror(read_error_));
  if (fill == Fill::stopped) fail("stopped");
  if (fill != Fill::ok) fail("cut short in its header");
  PayloadCursor texts(data() + kHeaderPrefix, length - kHeaderPrefix - 4);
  header_.version = static_cast<int>(version);
  header_.start = texts.text();
  header_.program = texts.text();
  header_.program_version = texts.text();
  // Each text takes 4 bytes besides its characters. Texts of 20, 6 and 5 characters put the check
  // 43 bytes after the prefix, and what follows it up to length is not checked.
  const std::size_t checked = kHeaderPrefix + (header_.start.size() + header_.program.size() +
                                               header_.program_version.size() + 12);
  if (!texts.ok() || checked + 4 > length || get_u32(data() + checked) != zamrel_run_file::crc32(0, data(), checked)) {
    fail("its header is damaged");
  }
  advance(length);
}

// Called before the bad block is passed, so offset_ is its start and everything before it was
// accepted. The caller sees an ordinary end, and cut() alone tells the difference.
ZamrelRunSource::Next ZamrelRunBlocks::stop_at(const char* reason) {
  cut_ = ZamrelRunCut{offset_, reason};
  done_ = true;
  return Next::end;
}

// Loops past blocks that give no record: unknown kinds and extents without usable samples.
ZamrelRunSource::Next ZamrelRunBlocks::next(ZamrelRunRecord& record, bool decode_samples) {
  while (!done_) {
    Fill fill = ensure(kBlockHeader);
    // Nothing of the block is consumed yet, so a later call begins at the same header.
    if (fill == Fill::stopped) return Next::stopped;
    if (fill == Fill::failed) return Next::failed;
    if (fill == Fill::short_of_bytes) {
      // No byte left means that the file ends between blocks, which is no cut. A few bytes, too
      // few for a header, are a torn one.
      if (available() == 0) {
        done_ = true;
        return Next::end;
      }
      return stop_at("torn");
    }
    const unsigned char* h = data();
    const unsigned kind = h[0];
    const std::size_t sensor = get_u16(h + 2);
    const std::uint32_t length = get_u32(h + 4);
    // A header of zeros is a write that never reached the disk.
    if (std::all_of(h, h + kBlockHeader, [](unsigned char b) { return b == 0; })) return stop_at("torn");
    // Blocks are numbered from 0 without a gap: after three blocks the next must carry 3. An
    // intact block in the wrong place is refused by this.
    if (kind == 0 || length > kMaxPayload || get_u32(h + 8) != sequence_) return stop_at("damaged");
    // In a version 2 file this kind goes on to decode() and is passed over as unknown.
    if (kind == static_cast<unsigned>(Kind::extent) && header_.version >= 3) {
      if (length != kExtentPayload || sensor >= sensors_.size()) return stop_at("damaged");
      fill = ensure(kExtentHead);
      if (fill == Fill::stopped) return Next::stopped;
      if (fill == Fill::failed) return Next::failed;
      if (fill == Fill::short_of_bytes) return stop_at("torn");
      h = data();
      // Covers the first 12 header bytes and the payload. The two commits behind them are outside
      // this check, and extent() judges each separately.
      if (zamrel_run_file::crc32(zamrel_run_file::crc32(0, h, 12), h + kBlockHeader, length) != get_u32(h + 12)) {
        return stop_at("damaged");
      }
      bool given = false;
      const Next next = extent(sensor, h + kBlockHeader, record, decode_samples, given);
      // Next::record without given is an extent that held no samples. It has been passed already,
      // so the loop goes on with the next block.
      if (next != Next::record || given) return next;
      continue;
    }
    const std::size_t pad = padded(length) - length;
    // In a file of 100 MiB, blocks that start at 96 MiB or later are read and checked even when
    // only counting.
    const bool in_tail = offset_ + kVerifiedTail >= size_;
    if (!decode_samples && kind == static_cast<unsigned>(Kind::samples) && !in_tail) {
      if (length == 0 || length % 16 != 0 || sensor >= sensors_.size()) return stop_at("damaged");
      fill = skip(kBlockHeader + std::uint64_t{length});
      if (fill == Fill::failed) return Next::failed;
      if (fill == Fill::short_of_bytes) return stop_at("torn");
      // A file cut inside this padding ends at the next header's read.
      skip(pad);
      ++sequence_;
      record.kind = ZamrelRunRecord::Kind::samples;
      record.sensor = sensor;
      record.count = length / 16;
      record.in_place.capacity = 0;
      counts_[sensor] += record.count;
      record.time.clear();
      record.value.clear();
      return Next::record;
    }
    fill = ensure(kBlockHeader + length);
    if (fill == Fill::stopped) return Next::stopped;
    if (fill == Fill::failed) return Next::failed;
    if (fill == Fill::short_of_bytes) return stop_at("torn");
    h = data();
    // The sum runs over the header up to byte 12 and then over the payload, leaving out the stored
    // check itself.
    const std::uint32_t check = zamrel_run_file::crc32(zamrel_run_file::crc32(0, h, 12), h + kBlockHeader, length);
    if (check != get_u32(h + 12)) return stop_at("damaged");
    bool known = true;
    // Decoded before advance(), so that a block whose content is wrong is cut off at its start.
    if (!decode(kind, sensor, h + kBlockHeader, length, record, known)) return stop_at("damaged");
    advance(kBlockHeader + length);
    // A file cut inside the padding after its last block still holds that block whole.
    ensure(pad);
    advance(std::min(pad, available()));
    ++sequence_;
    if (known) return Next::record;
  }
  return Next::end;
}

// pread leaves the descriptor's position alone, so the buffered reading of blocks goes on
// undisturbed. False with read_error_ still 0 means a stop or missing bytes, not a failed read.
bool ZamrelRunBlocks::read_doubles(std::uint64_t offset, std::size_t n, std::vector<double>& out) {
  out.resize(n);
  if (offset + 8 * std::uint64_t{n} > size_) return false;
  if (n == 0) return true;
  if (fd_ < 0) {
    const auto* at = reinterpret_cast<const unsigned char*>(bytes_.data()) + offset;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    std::memcpy(out.data(), at, n * 8);
#else
    for (std::size_t i = 0; i < n; ++i) out[i] = get_f64(at + 8 * i);
#endif
    return true;
  }
  auto* into = reinterpret_cast<unsigned char*>(out.data());
  std::size_t got = 0;
  while (got < n * 8) {
    if (stop_ && stop_()) return false;
    const ssize_t r = ::pread(fd_, into + got, n * 8 - got, static_cast<off_t>(offset + got));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) read_error_ = errno;
    // Zero bytes here means that the file has become shorter than it was when opened.
    if (r <= 0) return false;
    got += static_cast<std::size_t>(r);
  }
#if !(defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__)
  // Converted in place: each value is read from the same 8 bytes that it then overwrites.
  for (std::size_t i = 0; i < n; ++i) out[i] = get_f64(into + 8 * i);
#endif
  return true;
}

// The room holds capacity times and then capacity values, of which a commit vouches for the first
// count of each. Two commits are kept, so when the newer one's samples do not hold, the older can
// still give its own.
ZamrelRunSource::Next ZamrelRunBlocks::extent(std::size_t sensor, const unsigned char* payload,
                                              ZamrelRunRecord& record, bool decode_samples, bool& given) {
  const std::uint64_t at = offset_;
  const std::uint32_t capacity = get_u32(payload);
  const std::uint64_t first = get_u64(payload + 8);
  // Every extent of a sensor but its last is full: one that starts anywhere
  // else follows samples that are not there.
  if (capacity != kExtentSamples || get_u32(payload + 4) != 0 || first != counts_[sensor]) return stop_at("damaged");
  Commit commits[2];
  std::vector<ZamrelRunRecord::InPlace::Fill> fills;
  const unsigned char* slots = payload + kExtentPayload;
  // Everything needed from the payload is copied out here, before skip() further down may drop the
  // buffer it points into.
  bool ok[2] = {decode_commit(slots, commits[0]), decode_commit(slots + kCommitSize, commits[1])};
  const std::uint64_t room = extent_room(at);
  const std::uint64_t next_block = extent_end(at, capacity);
  for (int k : {0, 1}) {
    // A commit whose samples would not all lie inside the file was torn from them.
    if (ok[k] && (commits[k].count > capacity || commits[k].count == 0 ||
                  room + 8 * std::uint64_t{capacity} + 8 * std::uint64_t{commits[k].count} > size_)) {
      ok[k] = false;
    }
  }
  // The newest goes first: generations 7 and 8 become 8 and 7. A single usable commit is then
  // moved to the front, so that fills starts with the best candidate.
  if (ok[0] && ok[1] && commits[1].generation > commits[0].generation) std::swap(commits[0], commits[1]);
  if (!ok[0] && ok[1]) {
    commits[0] = commits[1];
    ok[0] = true;
    ok[1] = false;
  }
  for (int k : {0, 1}) {
    if (ok[k]) fills.push_back({commits[k].count, commits[k].time_check, commits[k].value_check});
  }
  // The room is passed over; a file that ends inside it has nothing after it.
  ++sequence_;
  if (next_block <= size_) {
    const Fill fill = skip(next_block - offset_);
    if (fill == Fill::failed) return Next::failed;
    if (fill != Fill::ok) done_ = true;
  } else {
    // The samples may still be whole although the room is not, so this extent is given and the
    // reading ends after it without a cut.
    offset_ = size_;
    begin_ = end_ = 0;
    done_ = true;
  }
  // Measured from the extent's end, so one that starts earlier but reaches into the last 4 MiB is
  // verified as well.
  const bool in_tail = next_block + kVerifiedTail >= size_;
  std::size_t count = fills.empty() ? 0 : fills.front().count;
  record.in_place.capacity = 0;
  record.time.clear();
  record.value.clear();
  // The samples stay unread here: count is what the newest commit claims, and the reader of the
  // room gets both fills with their checks to verify it.
  if (in_place_) {
    record.in_place.room = room;
    record.in_place.capacity = capacity;
    record.in_place.first = first;
    record.in_place.fills = fills;
  } else if (decode_samples || in_tail) {
    // Starts at 0 and is set only by a commit whose times and values both match their checks.
    count = 0;
    for (const auto& f : fills) {
      if (!read_doubles(room, f.count, record.time) ||
          !read_doubles(room + 8 * std::uint64_t{capacity}, f.count, record.value)) {
        if (read_error_ != 0) return Next::failed;
        if (stop_ && stop_()) return Next::stopped;
        // The samples are not all there any more: an older, perhaps shorter commit may still fit.
        continue;
      }
      if (zamrel_run_file::crc32(0, record.time.data(), f.count * 8) == f.time_check &&
          zamrel_run_file::crc32(0, record.value.data(), f.count * 8) == f.value_check) {
        count = f.count;
        break;
      }
    }
    // With no commit accepted, count is 0 and this empties what the failed tries left behind.
    record.time.resize(count);
    record.value.resize(count);
    if (!decode_samples) {
      record.time.clear();
      record.value.clear();
    }
  }
  // An empty extent leaves counts_ as it was, so the sensor's next extent must start at the same
  // sample number.
  if (count == 0) return Next::record;
  record.kind = ZamrelRunRecord::Kind::samples;
  record.sensor = sensor;
  record.count = count;
  counts_[sensor] += count;
  given = true;
  return Next::record;
}

// False means damage and ends the reading. True with known false means a sound block of a kind not
// handled here, which next() passes over. Most cases fill a local first and move it into the
// record only when in.done() holds.
bool ZamrelRunBlocks::decode(unsigned kind, std::size_t sensor, const unsigned char* payload, std::size_t length,
                             ZamrelRunRecord& record, bool& known) {
  using RK = ZamrelRunRecord::Kind;
  PayloadCursor in(payload, length);
  switch (static_cast<Kind>(kind)) {
    case Kind::sensor: {
      ZamrelRunSensor s;
      s.uuid = in.text();
      s.type = in.text();
      s.port = in.text();
      s.unit = in.text();
      s.board_unit = in.text();
      record.has_from = header_.version >= 3;
      // The record is reused between calls, so without has_from its from may be left from an
      // earlier block.
      if (record.has_from) record.from = in.u64();
      // Numbers are given out without gaps: with two sensors declared, 0 and 1 must repeat their
      // ids, 2 is new and 3 is damage.
      if (!in.done() || sensor > sensors_.size()) return false;
      if (sensor == sensors_.size()) {
        sensors_.push_back(s.id());
        // Grows together with sensors_, so a number checked against one is valid for both.
        counts_.push_back(0);
      } else if (sensors_[sensor] != s.id()) {
        return false;
      }
      record.kind = RK::sensor;
      record.sensor = sensor;
      record.declared = std::move(s);
      return true;
    }
    case Kind::samples: {
      if (length == 0 || length % 16 != 0 || sensor >= sensors_.size()) return false;
      // A sample is 16 bytes, all times before all values: 48 bytes are 3 samples, with times from
      // byte 0 and values from byte 24.
      const std::size_t n = length / 16;
      record.kind = RK::samples;
      record.sensor = sensor;
      record.count = n;
      record.in_place.capacity = 0;
      counts_[sensor] += n;
      record.time.resize(n);
      record.value.resize(n);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
      std::memcpy(record.time.data(), payload, n * 8);
      std::memcpy(record.value.data(), payload + n * 8, n * 8);
#else
      for (std::size_t i = 0; i < n; ++i) {
        record.time[i] = get_f64(payload + 8 * i);
        record.value[i] = get_f64(payload + 8 * (n + i));
      }
#endif
      return true;
    }
    case Kind::board_unit: {
      std::string unit = in.text();
      record.has_from = header_.version >= 3;
      if (record.has_from) record.from = in.u64();
      if (!in.done() || sensor >= sensors_.size()) return false;
      record.kind = RK::board_unit;
      record.sensor = sensor;
      record.board_unit = std::move(unit);
      return true;
    }
    case Kind::resolution: {
      ZamrelRunResolution r;
      r.uuid = in.text();
      r.preset = in.text();
      if (!in.done()) return false;
      record.kind = RK::resolution;
      record.resolution = std::move(r);
      return true;
    }
    case Kind::lost:
    case Kind::found: {
      ZamrelRunEvent e;
      e.found = static_cast<Kind>(kind) == Kind::found;
      e.time = in.f64();
      e.uuid = in.text();
      e.port = in.text();
      if (!in.done()) return false;
      record.kind = RK::event;
      record.event = std::move(e);
      return true;
    }
    case Kind::capture: {
      ZamrelRunCapture c;
      c.time = in.f64();
      c.voltage = in.f64();
      c.current = in.f64();
      c.uuid = in.text();
      if (!in.done()) return false;
      record.kind = RK::capture;
      record.capture = std::move(c);
      return true;
    }
    case Kind::mark: {
      ZamrelRunMark m;
      m.time = in.f64();
      m.text = in.text();
      if (!in.done()) return false;
      record.kind = RK::mark;
      record.mark = std::move(m);
      return true;
    }
    case Kind::totals: {
      ZamrelRunTotals t;
      t.uuid = in.text();
      t.elapsed = in.f64();
      // Declarators are initialised from left to right, so the cursor gives the three in the order
      // they are written here.
      const double charge = in.f64(), energy = in.f64(), at_condition = in.f64();
      if (!in.done()) return false;
      // NaN stands for a total that was not known, and the field then keeps its initial state.
      if (!std::isnan(charge)) t.charge = charge;
      if (!std::isnan(energy)) t.energy = energy;
      if (!std::isnan(at_condition)) t.charge_at_condition = at_condition;
      record.kind = RK::totals;
      record.totals = std::move(t);
      return true;
    }
    case Kind::end: {
      ZamrelRunEnd e;
      e.time = in.text();
      e.how = in.text();
      if (!in.done()) return false;
      record.kind = RK::end;
      record.end = std::move(e);
      return true;
    }
    case Kind::extent:
      break;  // read where it is in version 3; nothing of version 2
  }
  known = false;
  return true;
}

bool ZamrelRunBlocks::ends_cleanly(int fd, std::uint64_t size) {
  // The end block is the file's last and small: found by its own check
  // among the 8-byte steps of the last few KiB.
  const std::uint64_t tail = std::min<std::uint64_t>(size, std::uint64_t{64} << 10);
  // A file cut inside the padding of its end block gives false here, although next() still gives
  // that block.
  if (tail < kBlockHeader || size % 8 != 0) return false;
  std::vector<unsigned char> bytes(static_cast<std::size_t>(tail));
  if (::pread(fd, bytes.data(), bytes.size(), static_cast<off_t>(size - tail)) != static_cast<ssize_t>(tail)) {
    return false;
  }
  const std::uint64_t first = size - tail;
  for (std::uint64_t at = size - kBlockHeader; at >= first && at + kBlockHeader <= size; at -= 8) {
    const unsigned char* h = bytes.data() + (at - first);
    if (h[0] == static_cast<unsigned char>(Kind::end)) {
      const std::uint32_t length = get_u32(h + 4);
      // The block must end exactly at the file's end before its check is computed, so a stray byte
      // that looks like an end kind is dropped cheaply.
      if (at + kBlockHeader + padded(length) == size &&
          zamrel_run_file::crc32(zamrel_run_file::crc32(0, h, 12), h + kBlockHeader, length) == get_u32(h + 12)) {
        return true;
      }
    }
    // Leaves before at is lowered past first: in a small file first is 0, and the unsigned
    // subtraction would wrap round.
    if (at < first + 8) break;
  }
  return false;
}
