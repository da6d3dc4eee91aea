#include "runfile/zamrel_run_file_writer.h"

#include <limits>

#include <algorithm>
#include <stdexcept>

using namespace zamrel_run_file;

ZamrelRunFileWriter::ZamrelRunFileWriter(const Start& start) {
  std::string header(kMagic, sizeof kMagic);
  put_u32(header, kVersion);
  put_u32(header, 0);  // the length, known below
  put_text(header, cut_text(start.start));
  put_text(header, cut_text(start.program));
  put_text(header, cut_text(start.program_version));
  const std::size_t length = padded(header.size() + 4);
  const std::uint32_t length32 = static_cast<std::uint32_t>(length);
  for (int k = 0; k < 4; ++k) header[12 + k] = static_cast<char>((length32 >> (8 * k)) & 0xFF);
  put_u32(header, zamrel_run_file::crc32(0, header.data(), header.size()));
  header.resize(length, '\0');
  out_ = std::move(header);
}

std::size_t ZamrelRunFileWriter::sensor(const ZamrelRunSensor& sensor) {
  auto [place, added] = numbers_.try_emplace(sensor.id(), open_.size());
  const std::size_t number = place->second;
  if (added) {
    if (number > 0xFFFF) throw std::length_error("a run holds at most 65536 sensors");
    open_.emplace_back();
  } else {
    seal(number);
  }
  payload_.clear();
  put_text(payload_, cut_text(sensor.uuid));
  put_text(payload_, cut_text(sensor.type));
  put_text(payload_, cut_text(sensor.port));
  put_text(payload_, cut_text(sensor.unit));
  put_text(payload_, cut_text(sensor.board_unit));
  block(Kind::sensor, number, payload_);
  return number;
}

void ZamrelRunFileWriter::board_unit(std::size_t sensor, const std::string& unit) {
  seal(sensor);
  payload_.clear();
  put_text(payload_, cut_text(unit));
  block(Kind::board_unit, sensor, payload_);
}

void ZamrelRunFileWriter::samples(std::size_t sensor, const double* time, const double* value, std::size_t count) {
  Open& open = open_.at(sensor);
  samples_given_ += count;
  while (count > 0) {
    // A block ends where the sensor's count reaches a multiple of the block size.
    const std::size_t room = kSamplesPerBlock - static_cast<std::size_t>(open.total % kSamplesPerBlock);
    const std::size_t n = std::min(room, count);
    open.time.insert(open.time.end(), time, time + n);
    open.value.insert(open.value.end(), value, value + n);
    open.total += n;
    time += n;
    value += n;
    count -= n;
    if (open.total % kSamplesPerBlock == 0) seal(sensor);
  }
}

void ZamrelRunFileWriter::resolution(const ZamrelRunResolution& resolution) {
  payload_.clear();
  put_text(payload_, cut_text(resolution.uuid));
  put_text(payload_, cut_text(resolution.preset));
  block(Kind::resolution, 0, payload_);
}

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
  payload_.clear();
  put_doubles(payload_, open.time.data(), open.time.size());
  put_doubles(payload_, open.value.data(), open.value.size());
  block(Kind::samples, sensor, payload_);
  open.time.clear();
  open.value.clear();
}

void ZamrelRunFileWriter::block(Kind kind, std::size_t sensor, const std::string& payload) {
  std::string header;
  header += static_cast<char>(kind);
  header += '\0';
  put_u16(header, static_cast<std::uint16_t>(sensor));
  put_u32(header, static_cast<std::uint32_t>(payload.size()));
  put_u32(header, sequence_++);
  std::uint32_t check = zamrel_run_file::crc32(0, header.data(), header.size());
  check = zamrel_run_file::crc32(check, payload.data(), payload.size());
  put_u32(header, check);
  out_ += header;
  out_ += payload;
  out_.append(padded(payload.size()) - payload.size(), '\0');
}

std::string ZamrelRunFileWriter::take() {
  std::string bytes;
  bytes.swap(out_);
  return bytes;
}
