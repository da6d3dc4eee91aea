/*
 * Turns the calls that describe a run into a queue of writes, each with its offset in the file.
 * Records become blocks appended at end_, while samples gather per sensor until a seal, which
 * appends them as a block in version 2 and fills the sensor's extent in place in version 3. A
 * sensor must be declared before its number is used. The caller drains the queue with take() and
 * makes the writes in that order.
 */
#include "runfile/zamrel_run_file_writer.h"

#include <limits>

#include <algorithm>
#include <stdexcept>

using namespace zamrel_run_file;

ZamrelRunFileWriter::ZamrelRunFileWriter(const Start& start) : version_(start.version) {
  if (version_ != 2 && version_ != 3) throw std::invalid_argument("a run file is written in version 2 or 3");
  std::string header(kMagic, sizeof kMagic);
  put_u32(header, version_);
  put_u32(header, 0);  // the length, known below
  put_text(header, cut_text(start.start));
  put_text(header, cut_text(start.program));
  put_text(header, cut_text(start.program_version));
  // The 4 is for the check. Texts that bring the header to 29 bytes give padded(33) = 40: the
  // check lies at 29 to 32 and zeros fill the rest.
  const std::size_t length = padded(header.size() + 4);
  const std::uint32_t length32 = static_cast<std::uint32_t>(length);
  // Patched in before the check is computed, because the check covers the length too.
  for (int k = 0; k < 4; ++k) header[12 + k] = static_cast<char>((length32 >> (8 * k)) & 0xFF);
  put_u32(header, zamrel_run_file::crc32(0, header.data(), header.size()));
  header.resize(length, '\0');
  write(0, std::move(header));
}

std::size_t ZamrelRunFileWriter::sensor(const ZamrelRunSensor& sensor) {
  // The next free number is offered, but an id already known keeps its old one, so `added` tells a
  // new sensor from one declared again.
  auto [place, added] = numbers_.try_emplace(sensor.id(), open_.size());
  const std::size_t number = place->second;
  if (added) {
    if (number > 0xFFFF) throw std::length_error("a run holds at most 65536 sensors");
    open_.emplace_back();
  } else {
    // Samples given under the old declaration must come before the new one in the file.
    seal(number);
  }
  payload_.clear();
  put_text(payload_, cut_text(sensor.uuid));
  put_text(payload_, cut_text(sensor.type));
  put_text(payload_, cut_text(sensor.port));
  put_text(payload_, cut_text(sensor.unit));
  put_text(payload_, cut_text(sensor.board_unit));
  // The extent of this sensor fills on after this block: the file says
  // from which sample the declaration holds.
  if (version_ >= 3) put_u64(payload_, open_[number].total);
  block(Kind::sensor, number, payload_);
  return number;
}

void ZamrelRunFileWriter::board_unit(std::size_t sensor, const std::string& unit) {
  // Seals before payload_ is filled, since a version 2 seal builds its own block in payload_. It
  // also puts the samples in the old unit ahead of the change, and throws for an undeclared number
  // before anything is queued.
  seal(sensor);
  payload_.clear();
  put_text(payload_, cut_text(unit));
  if (version_ >= 3) put_u64(payload_, open_.at(sensor).total);
  block(Kind::board_unit, sensor, payload_);
}

void ZamrelRunFileWriter::samples(std::size_t sensor, const double* time, const double* value, std::size_t count) {
  Open& open = open_.at(sensor);
  samples_given_ += count;
  const std::size_t per_block = version_ >= 3 ? kExtentSamples : kSamplesPerBlock;
  while (count > 0) {
    // A full extent clears has_extent, so the next one opens only when another sample arrives,
    // with open.total at a multiple of kExtentSamples.
    if (version_ >= 3 && !open.has_extent) open_extent(sensor);
    // A block ends where the sensor's count reaches a multiple of the block size.
    const std::size_t room = per_block - static_cast<std::size_t>(open.total % per_block);
    // In version 2, 200 samples on top of 4000 split in two: 96 reach 4096 and are sealed, and 104
    // wait in the next block.
    const std::size_t n = std::min(room, count);
    open.time.insert(open.time.end(), time, time + n);
    open.value.insert(open.value.end(), value, value + n);
    open.total += n;
    time += n;
    value += n;
    count -= n;
    if (open.total % per_block == 0) seal(sensor);
  }
}

void ZamrelRunFileWriter::resolution(const ZamrelRunResolution& resolution) {
  payload_.clear();
  put_text(payload_, cut_text(resolution.uuid));
  put_text(payload_, cut_text(resolution.preset));
  block(Kind::resolution, 0, payload_);
}

// Seals nothing, so samples given earlier but still waiting land in the file after this block. The
// same holds for captures and marks.
void ZamrelRunFileWriter::event(const ZamrelRunEvent& event) {
  payload_.clear();
  put_f64(payload_, event.time);
  put_text(payload_, cut_text(event.uuid));
  put_text(payload_, cut_text(event.port));
  block(event.found ? Kind::found : Kind::lost, 0, payload_);
}

void ZamrelRunFileWriter::capture(const ZamrelRunCapture& capture) {
  payload_.clear();
  put_f64(payload_, capture.time);
  put_f64(payload_, capture.voltage);
  put_f64(payload_, capture.current);
  put_text(payload_, cut_text(capture.uuid));
  block(Kind::capture, 0, payload_);
}

void ZamrelRunFileWriter::mark(const ZamrelRunMark& mark) {
  payload_.clear();
  put_f64(payload_, mark.time);
  put_text(payload_, cut_text(mark.text));
  block(Kind::mark, 0, payload_);
}

void ZamrelRunFileWriter::totals(const ZamrelRunTotals& totals) {
  payload_.clear();
  put_text(payload_, cut_text(totals.uuid));
  put_f64(payload_, totals.elapsed);
  put_f64(payload_, totals.charge.value_or(std::numeric_limits<double>::quiet_NaN()));
  // NaN stands for none: no figure is ever NaN.
  put_f64(payload_, totals.energy.value_or(std::numeric_limits<double>::quiet_NaN()));
  put_f64(payload_, totals.charge_at_condition.value_or(std::numeric_limits<double>::quiet_NaN()));
  block(Kind::totals, 0, payload_);
}

void ZamrelRunFileWriter::end(const ZamrelRunEnd& end) {
  seal();
  payload_.clear();
  put_text(payload_, cut_text(end.time));
  put_text(payload_, cut_text(end.how));
  block(Kind::end, 0, payload_);
}

void ZamrelRunFileWriter::seal() {
  for (std::size_t s = 0; s < open_.size(); ++s) seal(s);
}

void ZamrelRunFileWriter::seal(std::size_t sensor) {
  Open& open = open_.at(sensor);
  if (open.time.empty()) return;
  if (version_ < 3) {
    payload_.clear();
    put_doubles(payload_, open.time.data(), open.time.size());
    put_doubles(payload_, open.value.data(), open.value.size());
    block(Kind::samples, sensor, payload_);
  } else {
    // The doubles first, then the commit that says they are there, into the
    // slot that does not hold the last one.
    const std::size_t n = open.time.size();
    std::string times;
    std::string values;
    put_doubles(times, open.time.data(), n);
    put_doubles(values, open.value.data(), n);
    // Continues from the last seal's value, so the check covers the extent's times from its first
    // one without reading them back.
    open.time_check = zamrel_run_file::crc32(open.time_check, times.data(), times.size());
    open.value_check = zamrel_run_file::crc32(open.value_check, values.data(), values.size());
    // With 100 committed, new times go to room + 800 and new values to room + 525088, past the
    // room for all 65536 times.
    write(open.room + 8 * std::uint64_t{open.committed}, std::move(times));
    write(open.room + 8 * (kExtentSamples + std::uint64_t{open.committed}), std::move(values));
    open.committed += static_cast<std::uint32_t>(n);
    ++open.generation;
    const Commit commit{open.generation, open.committed, open.time_check, open.value_check};
    const bool full = open.committed == kExtentSamples;
    // Generation 1 goes to the second slot, 2 to the first, and so on; the slot written is the one
    // holding the older commit, or none yet.
    write(open.block_at + kBlockHeader + kExtentPayload + kCommitSize * (open.generation % 2), encode_commit(commit),
          full);
    if (full) {
      full_.push_back({sensor, open.first, open.room, open.time_check, open.value_check});
      open.has_extent = false;
    }
  }
  open.time.clear();
  open.value.clear();
}

void ZamrelRunFileWriter::open_extent(std::size_t sensor) {
  Open& open = open_.at(sensor);
  // Taken before block() moves end_, since the room and the commit slots are placed from the
  // block's start.
  const std::uint64_t at = end_;
  payload_.clear();
  put_u32(payload_, static_cast<std::uint32_t>(kExtentSamples));
  put_u32(payload_, 0);
  put_u64(payload_, open.total);
  block(Kind::extent, sensor, payload_);
  // Both commit slots start as zeros: never written.
  write(end_, std::string(2 * kCommitSize, '\0'));
  open.has_extent = true;
  // For a block at 64 the head ends at 160, the room starts at 4096 and the next block goes to
  // 1052672.
  open.block_at = at;
  open.room = extent_room(at);
  open.first = open.total;
  open.committed = 0;
  open.time_check = 0;
  open.value_check = 0;
  open.generation = 0;
  // The room is left to fill; whatever comes next is written after it.
  end_ = extent_end(at, kExtentSamples);
}

void ZamrelRunFileWriter::block(Kind kind, std::size_t sensor, const std::string& payload) {
  std::string bytes;
  bytes += static_cast<char>(kind);
  bytes += '\0';
  put_u16(bytes, static_cast<std::uint16_t>(sensor));
  put_u32(bytes, static_cast<std::uint32_t>(payload.size()));
  put_u32(bytes, sequence_++);
  // Covers the first 12 header bytes and the payload. An extent's commit slots lie outside it, so
  // they can be rewritten without touching the block's check.
  std::uint32_t check = zamrel_run_file::crc32(0, bytes.data(), bytes.size());
  check = zamrel_run_file::crc32(check, payload.data(), payload.size());
  put_u32(bytes, check);
  bytes += payload;
  // A payload of 21 bytes gets 3 zeros, which keeps the next block on a multiple of 8; the length
  // field still says 21.
  bytes.append(padded(payload.size()) - payload.size(), '\0');
  write(end_, std::move(bytes));
}

void ZamrelRunFileWriter::write(std::uint64_t offset, std::string bytes, bool sync_after) {
  const std::uint64_t last = offset + bytes.size();
  // Appends in a row make one write.
  if (!writes_.empty() && !writes_.back().sync_after &&
      writes_.back().offset + writes_.back().bytes.size() == offset) {
    writes_.back().bytes += bytes;
    writes_.back().sync_after = sync_after;
  } else {
    writes_.push_back({offset, std::move(bytes), sync_after});
  }
  // A write into an extent's room lies before end_ and must not pull it back, or the next block
  // would overwrite the extent.
  end_ = std::max(end_, last);
}

std::vector<ZamrelRunFileWriter::Write> ZamrelRunFileWriter::take() {
  // The swap leaves the queue empty while end_ and the extents carry on, so later writes still get
  // the right offsets.
  std::vector<Write> writes;
  writes.swap(writes_);
  return writes;
}

// An extent is listed as soon as its writes are queued, so those from take() must be made before
// its room is read from the file.
std::vector<ZamrelRunFileWriter::FullExtent> ZamrelRunFileWriter::take_full_extents() {
  std::vector<FullExtent> full;
  full.swap(full_);
  return full;
}

void apply_writes(std::string& file, const std::vector<ZamrelRunFileWriter::Write>& writes) {
  for (const ZamrelRunFileWriter::Write& w : writes) {
    const std::size_t at = static_cast<std::size_t>(w.offset);
    // For a file of 10 bytes, 4 bytes at offset 16 grow it to 20, with zeros at 10 to 15.
    if (file.size() < at + w.bytes.size()) file.resize(at + w.bytes.size(), '\0');
    file.replace(at, w.bytes.size(), w.bytes);
  }
}
