// Any bytes as a run file of version 2 or 3. The reader never reads outside the
// input and never gives what a run file cannot hold: a samples record has as
// many times as values and names a declared sensor, the blocks come in order
// and a cut lies within the input. Counting without decoding gives the same
// records and the same cut as decoding, since every block of an input this
// small lies in the tail that a count checks in full.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "runfile/zamrel_run_blocks.h"

namespace {

struct Seen {
  ZamrelRunRecord::Kind kind;
  std::size_t sensor;
  std::size_t count;
  std::uint64_t end;
};

std::vector<Seen> walk(std::string_view bytes, bool decode, std::optional<ZamrelRunCut>& cut) {
  std::vector<Seen> seen;
  ZamrelRunBlocks blocks(bytes);
  const std::uint64_t header_end = blocks.position();
  check(header_end % 8 == 0 && header_end <= bytes.size());
  std::size_t sensors = 0;
  ZamrelRunRecord record;
  std::uint64_t before = blocks.position();
  while (blocks.next(record, decode) == ZamrelRunSource::Next::record) {
    check(blocks.position() > before && blocks.position() <= bytes.size());
    before = blocks.position();
    std::size_t count = 0;
    if (record.kind == ZamrelRunRecord::Kind::sensor) {
      check(record.sensor <= sensors);
      if (record.sensor == sensors) ++sensors;
    } else if (record.kind == ZamrelRunRecord::Kind::samples) {
      check(record.sensor < sensors && record.count > 0);
      if (decode) check(record.time.size() == record.count && record.value.size() == record.count);
      count = record.count;
    } else if (record.kind == ZamrelRunRecord::Kind::board_unit) {
      check(record.sensor < sensors);
    }
    seen.push_back({record.kind, record.sensor, count, blocks.position()});
  }
  cut = blocks.cut();
  if (cut) check(cut->offset >= header_end && cut->offset < bytes.size());
  return seen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::optional<ZamrelRunCut> decoded_cut, counted_cut;
  std::vector<Seen> decoded;
  try {
    decoded = walk(bytes, true, decoded_cut);
  } catch (const std::runtime_error&) {
    // No run file: the count refuses it as well.
    bool refused = false;
    try {
      ZamrelRunBlocks again(bytes);
    } catch (const std::runtime_error&) {
      refused = true;
    }
    check(refused);
    return 0;
  }
  const std::vector<Seen> counted = walk(bytes, false, counted_cut);
  check(counted.size() == decoded.size());
  for (std::size_t i = 0; i < counted.size(); ++i) {
    check(counted[i].kind == decoded[i].kind && counted[i].sensor == decoded[i].sensor &&
          counted[i].count == decoded[i].count && counted[i].end == decoded[i].end);
  }
  check(counted_cut.has_value() == decoded_cut.has_value());
  if (counted_cut) check(counted_cut->offset == decoded_cut->offset && counted_cut->reason == decoded_cut->reason);
  return 0;
}
