// Run files of version 2 on disk: written by the writer, read back by the
// reader whole, cut at every byte of their last blocks, with a flipped byte,
// and the bytes a sample costs; journals of version 1 through the same reader.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "recorder/zamrel_journal_reader.h"
#include "recorder/zamrel_run_file_reader.h"
#include "runfile/zamrel_run_blocks.h"
#include "runfile/zamrel_run_file_format.h"
#include "runfile/zamrel_run_file_writer.h"
#include "support/journal_writer.h"
#include "support/run_file_writer.h"
#include "support/scratch_folder.h"

namespace {

std::uint64_t bits(double v) {
  std::uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

// A record as text, every field its kind holds, numbers by their bits.
std::string describe(const ZamrelRunRecord& r) {
  using K = ZamrelRunRecord::Kind;
  std::string text;
  switch (r.kind) {
    case K::sensor:
      text = "sensor " + std::to_string(r.sensor) + " " + r.declared.uuid + "|" + r.declared.type + "|" +
             r.declared.port + "|" + r.declared.unit + "|" + r.declared.board_unit;
      break;
    case K::board_unit:
      text = "unit " + std::to_string(r.sensor) + " " + r.board_unit;
      break;
    case K::samples:
    {
      // The samples by a hash of their bits (FNV-1a), which any changed bit changes.
      std::uint64_t hash = 14695981039346656037ull;
      for (std::size_t i = 0; i < r.time.size(); ++i) {
        for (const std::uint64_t b : {bits(r.time[i]), bits(r.value[i])}) hash = (hash ^ b) * 1099511628211ull;
      }
      text = "samples " + std::to_string(r.sensor) + " " + std::to_string(r.count) + " " +
             std::to_string(r.time.size()) + " " + std::to_string(hash);
      break;
    }
    case K::resolution:
      text = "resolution " + r.resolution.uuid + "|" + r.resolution.preset;
      break;
    case K::event:
      text = std::string(r.event.found ? "found " : "lost ") + std::to_string(bits(r.event.time)) + " " +
             r.event.uuid + "|" + r.event.port;
      break;
    case K::capture:
      text = "capture " + std::to_string(bits(r.capture.time)) + " " + r.capture.uuid + " " +
             std::to_string(bits(r.capture.voltage)) + " " + std::to_string(bits(r.capture.current));
      break;
    case K::mark:
      text = "mark " + std::to_string(bits(r.mark.time)) + " " + r.mark.text;
      break;
    case K::end:
      text = "end " + r.end.time + "|" + r.end.how;
      break;
  }
  return text;
}

struct Read {
  std::vector<std::string> records;
  std::optional<ZamrelRunCut> cut;
};

Read read_all(ZamrelRunFileReader& reader) {
  Read out;
  ZamrelRunRecord record;
  while (true) {
    const auto next = reader.next(record);
    EXPECT_NE(next, ZamrelRunFileReader::Next::failed);
    if (next != ZamrelRunFileReader::Next::record) break;
    out.records.push_back(describe(record));
  }
  out.cut = reader.cut();
  return out;
}

// What a run of two boards put in its file, by kind.
struct TwoBoardRun {
  std::vector<std::vector<double>> time, value;  // by sensor number
  std::vector<std::vector<ZamrelJournal::Sensor::BoardUnit>> board_units;
  std::vector<ZamrelRunEvent> events;
  std::vector<ZamrelRunCapture> captures;
  std::vector<ZamrelRunMark> marks;
  std::uint64_t size = 0;
};

// Two boards, A1 in V and mA and B2 in mV and A, in ten passes sealed one by
// one as the journal seals them, the last a short one: A1's voltage goes to millivolts, B2 is lost
// and found again on another port, two captures, two marks, and the end.
// The values hold the doubles a text would not keep: -0, the smallest
// subnormal, infinity and a NaN.
TwoBoardRun write_two_board_run(const std::string& path, std::uint32_t version = 2) {
  TwoBoardRun run;
  ZamrelRunFileWriter writer({"2026-12-21T09:00:00.123+02:00", "zamrel", "1.0.1", version});
  std::FILE* out = std::fopen(path.c_str(), "wb");
  std::string image;
  const auto put = [&] {
    apply_writes(image, writer.take());
    const std::string bytes = image.substr(run.size);
    run.size += std::fwrite(bytes.data(), 1, bytes.size(), out);
  };
  const std::vector<ZamrelRunSensor> sensors = {{"A1", "Voltage", "/dev/pts/1", "V", "V"},
                                                {"A1", "Current", "/dev/pts/1", "mA", "mA"},
                                                {"B2", "Voltage", "/dev/pts/2", "V", "mV"},
                                                {"B2", "Current", "/dev/pts/2", "mA", "A"}};
  for (const auto& s : sensors) {
    const std::size_t n = writer.sensor(s);
    run.board_units.push_back({{0, s.board_unit}});
    EXPECT_EQ(n, run.board_units.size() - 1);
  }
  run.time.resize(4);
  run.value.resize(4);
  writer.resolution({"", "fast"});
  const double odd[] = {-0.0, std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::infinity(),
                        std::numeric_limits<double>::quiet_NaN()};
  // The last pass is a short one, so that the file's last blocks are small.
  for (int pass = 0; pass < 11; ++pass) {
    if (pass == 3) {
      writer.board_unit(0, "mV");
      run.board_units[0].push_back({run.time[0].size(), "mV"});
    }
    if (pass == 4) {
      run.events.push_back({false, 100.25, "B2", "/dev/pts/2"});
      writer.event(run.events.back());
    }
    if (pass == 6) {
      run.events.push_back({true, 130.5, "B2", "/dev/pts/9"});
      writer.event(run.events.back());
      for (std::size_t s = 2; s < 4; ++s) {
        ZamrelRunSensor again = sensors[s];
        again.port = "/dev/pts/9";
        EXPECT_EQ(writer.sensor(again), s);
        run.board_units[s].push_back({run.time[s].size(), again.board_unit});
      }
    }
    if (pass == 2 || pass == 7) {
      run.captures.push_back({10.0 * pass, pass == 2 ? "A1" : "B2", 3.3 + pass, 120.5 - pass});
      writer.capture(run.captures.back());
    }
    if (pass == 5) {
      run.marks.push_back({55.5, "load switched"});
      writer.mark(run.marks.back());
      run.marks.push_back({56.0, "מאוורר on, \"fan\"\nsecond line"});
      writer.mark(run.marks.back());
    }
    for (std::size_t s = 0; s < 4; ++s) {
      // B2 sends nothing while it is lost.
      if (s >= 2 && (pass == 4 || pass == 5)) continue;
      const std::size_t n = pass == 10 ? 2 + s : 700 + 211 * s + 13 * static_cast<std::size_t>(pass);
      std::vector<double> t(n), v(n);
      for (std::size_t k = 0; k < n; ++k) {
        t[k] = static_cast<double>(run.time[s].size() + k) * 0.01 + 0.001 * static_cast<double>(s);
        v[k] = k < 4 && pass == 1 ? odd[k] : 3.3 + 1e-4 * static_cast<double>((k * 7 + s) % 97);
      }
      writer.samples(s, t.data(), v.data(), n);
      run.time[s].insert(run.time[s].end(), t.begin(), t.end());
      run.value[s].insert(run.value[s].end(), v.begin(), v.end());
    }
    writer.seal();
    put();
  }
  writer.end({"2026-12-21T09:10:00.456+02:00", "stopped"});
  put();
  std::fclose(out);
  return run;
}

std::vector<std::uint64_t> bits_of(const ZamrelBlockList<double>& list) {
  std::vector<std::uint64_t> out;
  for (double v : list) out.push_back(bits(v));
  return out;
}
std::vector<std::uint64_t> bits_of(const std::vector<double>& list) {
  std::vector<std::uint64_t> out;
  for (double v : list) out.push_back(bits(v));
  return out;
}

TEST(RunFile, ARunOfTwoBoardsReadsBackAsItWasWritten) {
  ScratchFolder folder;
  const std::string path = folder.file("run.zrun");
  const TwoBoardRun run = write_two_board_run(path);

  const ZamrelJournal journal = read_journal(path);
  EXPECT_EQ(journal.version, 2);
  EXPECT_EQ(journal.start, "2026-12-21T09:00:00.123+02:00");
  EXPECT_EQ(journal.program, "zamrel");
  EXPECT_EQ(journal.program_version, "1.0.1");
  EXPECT_TRUE(journal.ended_cleanly);
  EXPECT_EQ(journal.end.how, "stopped");
  EXPECT_EQ(journal.end.time, "2026-12-21T09:10:00.456+02:00");
  EXPECT_FALSE(journal.cut);
  ASSERT_EQ(journal.sensors.size(), 4u);
  std::uint64_t total = 0;
  for (std::size_t s = 0; s < 4; ++s) {
    SCOPED_TRACE(journal.sensors[s].id);
    EXPECT_EQ(bits_of(journal.sensors[s].history.time), bits_of(run.time[s]));
    EXPECT_EQ(bits_of(journal.sensors[s].history.value), bits_of(run.value[s]));
    ASSERT_EQ(journal.sensors[s].board_units.size(), run.board_units[s].size());
    for (std::size_t u = 0; u < run.board_units[s].size(); ++u) {
      EXPECT_EQ(journal.sensors[s].board_units[u].from, run.board_units[s][u].from);
      EXPECT_EQ(journal.sensors[s].board_units[u].unit, run.board_units[s][u].unit);
    }
    total += run.time[s].size();
  }
  EXPECT_EQ(journal.samples, total);
  EXPECT_EQ(journal.sensors[2].port, "/dev/pts/9");
  EXPECT_EQ(journal.first("Current")->id, "A1_Current");
  ASSERT_EQ(journal.events.size(), 2u);
  EXPECT_FALSE(journal.events[0].found);
  EXPECT_EQ(journal.events[1].port, "/dev/pts/9");
  EXPECT_EQ(journal.events[1].time, 130.5);
  ASSERT_EQ(journal.captures.size(), 2u);
  EXPECT_EQ(journal.captures[1].uuid, "B2");
  EXPECT_EQ(journal.captures[1].voltage, 10.3);
  EXPECT_EQ(journal.captures[1].current, 113.5);
  ASSERT_EQ(journal.marks.size(), 2u);
  EXPECT_EQ(journal.marks[1].text, run.marks[1].text);
  EXPECT_EQ(journal.marks[1].time, 56.0);
  ASSERT_EQ(journal.resolutions.size(), 1u);
  EXPECT_EQ(journal.resolutions[0].preset, "fast");

  // The walk that decodes no samples tells the same, and leaves the reader
  // at the first record again.
  ZamrelRunFileReader reader(path);
  const std::optional<ZamrelRunSummary> summary = reader.summarize();
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->samples, total);
  EXPECT_TRUE(summary->end);
  EXPECT_EQ(summary->captures.size(), 2u);
  EXPECT_EQ(summary->marks.size(), 2u);
  EXPECT_EQ(summary->events.size(), 2u);
  const std::vector<ZamrelRunSummary::Board> boards = summary->boards();
  ASSERT_EQ(boards.size(), 2u);
  EXPECT_EQ(boards[1].uuid, "B2");
  EXPECT_EQ(boards[1].port, "/dev/pts/9");
  EXPECT_EQ(boards[1].sensors, (std::vector<std::size_t>{2, 3}));
  for (std::size_t s = 0; s < 4; ++s) EXPECT_EQ(summary->sensors[s].samples, run.time[s].size());
  EXPECT_EQ(summary->sensors[0].board_units.back().from, run.board_units[0].back().from);
  const Read again = read_all(reader);
  EXPECT_EQ(again.records.front().rfind("sensor 0 A1|Voltage", 0), 0u) << again.records.front();
  EXPECT_EQ(again.records.back(), "end 2026-12-21T09:10:00.456+02:00|stopped");

  // No sample block crosses a multiple of the block size in its sensor's count.
  const std::string bytes = read_bytes(path);
  ZamrelRunBlocks blocks(bytes);
  std::vector<std::uint64_t> counts(4);
  ZamrelRunRecord record;
  while (blocks.next(record, true) == ZamrelRunBlocks::Next::record) {
    if (record.kind != ZamrelRunRecord::Kind::samples) continue;
    const std::uint64_t first = counts[record.sensor];
    counts[record.sensor] += record.count;
    EXPECT_EQ(first / zamrel_run_file::kSamplesPerBlock, (counts[record.sensor] - 1) / zamrel_run_file::kSamplesPerBlock);
  }
}

// The blocks of a file: where each starts and where its payload ends.
struct Block {
  std::uint64_t start;
  std::uint64_t end;
};
std::vector<Block> blocks_of(const std::string& bytes) {
  ZamrelRunBlocks blocks(bytes);
  std::vector<Block> out;
  ZamrelRunRecord record;
  for (std::uint64_t at = blocks.position(); blocks.next(record, true) == ZamrelRunBlocks::Next::record;
       at = blocks.position()) {
    out.push_back({at, at + zamrel_run_file::kBlockHeader + zamrel_run_file::get_u32(
                                   reinterpret_cast<const unsigned char*>(bytes.data()) + at + 4)});
  }
  return out;
}

// Wherever a crash cuts the file in its last blocks, the reader gives every
// block before the cut, says where the torn block starts, and counts the
// same without decoding; a file cut in its header is no run.
TEST(RunFile, ACutAnywhereInTheLastBlocksGivesEveryBlockBeforeIt) {
  ScratchFolder folder;
  const std::string path = folder.file("run.zrun");
  write_two_board_run(path);
  const std::string whole = read_bytes(path);
  const std::vector<Block> blocks = blocks_of(whole);
  ZamrelRunFileReader full_reader(path);
  const std::vector<std::string> all = read_all(full_reader).records;
  ASSERT_EQ(all.size(), blocks.size());
  ASSERT_GT(blocks.size(), 8u);
  // The last five blocks: samples of every sensor and the end.
  const std::uint64_t from = blocks[blocks.size() - 5].start;
  for (std::uint64_t cut = whole.size() - 1; cut >= from; --cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(cut)), 0);
    std::size_t whole_blocks = 0;
    while (whole_blocks < blocks.size() && blocks[whole_blocks].end <= cut) ++whole_blocks;
    const bool torn = whole_blocks < blocks.size() && blocks[whole_blocks].start < cut;
    ZamrelRunFileReader reader(path);
    const std::optional<ZamrelRunSummary> summary = reader.summarize();
    const Read read = read_all(reader);
    ASSERT_EQ(read.records, std::vector<std::string>(all.begin(), all.begin() + static_cast<long>(whole_blocks)));
    ASSERT_EQ(read.cut.has_value(), torn);
    if (torn) {
      EXPECT_EQ(read.cut->offset, blocks[whole_blocks].start);
      EXPECT_EQ(read.cut->reason, "torn");
    }
    ASSERT_TRUE(summary);
    ASSERT_EQ(summary->cut.has_value(), torn);
    EXPECT_EQ(summary->end.has_value(), whole_blocks == blocks.size());
    std::uint64_t samples = 0;
    for (std::size_t b = 0; b < whole_blocks; ++b) {
      if (all[b].rfind("samples ", 0) == 0) samples += std::stoull(all[b].substr(all[b].find(' ', 8) + 1));
    }
    EXPECT_EQ(summary->samples, samples);
  }
  for (std::uint64_t cut = blocks[0].start - 1;; --cut) {
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(cut)), 0);
    EXPECT_THROW(ZamrelRunFileReader{path}, std::runtime_error) << "cut at " << cut;
    if (cut == 0) break;
  }
}

// A byte changed anywhere in a block, its header or its payload, is caught
// by the block's check: the blocks before it are read, none from it on.
TEST(RunFile, AFlippedByteIsCaughtByItsBlocksCheck) {
  ScratchFolder folder;
  const std::string path = folder.file("run.zrun");
  write_two_board_run(path);
  const std::string whole = read_bytes(path);
  const std::vector<Block> blocks = blocks_of(whole);
  ZamrelRunFileReader full_reader(path);
  const std::vector<std::string> all = read_all(full_reader).records;
  const auto first_of = [&](const std::string& kind) {
    std::size_t b = 0;
    while (b < all.size() && all[b].rfind(kind, 0) != 0) ++b;
    return b;
  };
  // A sensor's declaration, a capture, a mark, the last (short) samples block and the end.
  for (const std::size_t b : {std::size_t{1}, first_of("capture"), first_of("mark"), blocks.size() - 2,
                              blocks.size() - 1}) {
    for (std::uint64_t at = blocks[b].start; at < blocks[b].end; ++at) {
      SCOPED_TRACE("block " + std::to_string(b) + ", byte " + std::to_string(at));
      std::string bytes = whole;
      bytes[at] = static_cast<char>(bytes[at] ^ 0x5A);
      const auto reader = ZamrelRunFileReader::from_bytes(bytes);
      const Read read = read_all(*reader);
      ASSERT_EQ(read.records, std::vector<std::string>(all.begin(), all.begin() + static_cast<long>(b)));
      ASSERT_TRUE(read.cut);
      EXPECT_EQ(read.cut->offset, blocks[b].start);
      // A changed length may reach past the end of the file: a torn block.
      if (at < blocks[b].start + 4 || at >= blocks[b].start + 8) EXPECT_EQ(read.cut->reason, "damaged");
    }
  }
}

// Journals of version 1 read through the same reader: boards, counts and
// samples as the journal holds them.
TEST(RunFile, AVersionOneJournalReadsThroughTheSameReader) {
  ScratchFolder folder;
  const std::string v1 = folder.file("run.csv"), v2 = folder.file("run.zrun");
  write_journal_file(v1, 500, "B7E2", true);
  write_run_file(v2, 500, "B7E2", true);
  ZamrelRunFileReader old(v1), current(v2);
  EXPECT_EQ(old.version(), 1);
  EXPECT_EQ(current.version(), 3);
  const std::optional<ZamrelRunSummary> a = old.summarize(), b = current.summarize();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->samples, 1000u);
  EXPECT_EQ(b->samples, 1000u);
  EXPECT_TRUE(a->end && b->end);
  ASSERT_EQ(a->boards().size(), 1u);
  EXPECT_EQ(a->boards()[0].uuid, "B7E2");
  EXPECT_EQ(a->boards()[0].sensors, b->boards()[0].sensors);
  EXPECT_EQ(a->start, b->start);
  const ZamrelJournal x = read_journal(v1), y = read_journal(v2);
  ASSERT_EQ(x.sensors.size(), y.sensors.size());
  for (std::size_t s = 0; s < x.sensors.size(); ++s) {
    EXPECT_EQ(x.sensors[s].id, y.sensors[s].id);
    EXPECT_EQ(bits_of(x.sensors[s].history.time), bits_of(y.sensors[s].history.time));
    EXPECT_EQ(bits_of(x.sensors[s].history.value), bits_of(y.sensors[s].history.value));
  }
}

// What a newer program wrote, and what is no run at all, is refused with its reason.
TEST(RunFile, ANewerVersionOrNoRunIsRefusedWithItsReason) {
  ScratchFolder folder;
  const std::string path = folder.file("run.zrun");
  write_run_file(path, 10);
  std::string bytes = read_bytes(path);
  bytes[8] = 4;
  write_bytes(path, bytes);
  try {
    ZamrelRunFileReader reader(path);
    FAIL() << "read a file of version 4";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()),
              path + " is not a run journal (a run file of version 4, newer than this program reads (3))");
  }
  write_bytes(path, std::string("\x89ZAMRUN\n", 8) + std::string(40, '\0'));
  EXPECT_THROW(ZamrelRunFileReader{path}, std::runtime_error);
}

// The bytes a sample costs on the disk: 16 B of raw doubles and the blocks'
// framing. In version 3 an extent's framing is a page in 65536 samples, at
// any rate of sealing; in version 2, where a block holds what half a second
// brought, it is 16 B a block: 12 or 13 samples at 25 Hz. What a file takes
// on the disk is counted, as the room of the extents not yet filled is not.
TEST(RunFile, ASampleCostsItsSixteenBytesAndLittleMore) {
  ScratchFolder folder;
  const auto bytes_per_sample = [&](std::uint32_t version, std::size_t per_seal, std::size_t seals) {
    ZamrelRunFileWriter writer({"2026-12-21T09:00:00.000+02:00", "zamrel", "1.0.1", version});
    const std::string path = folder.file("long.zrun");
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    for (const char* uuid : {"A1", "B2"}) {
      writer.sensor({uuid, "Voltage", "/dev/ttyUSB0", "V", "V"});
      writer.sensor({uuid, "Current", "/dev/ttyUSB0", "mA", "mA"});
    }
    std::vector<double> t(per_seal), v(per_seal);
    std::uint64_t samples = 0;
    for (std::size_t seal = 0; seal < seals; ++seal) {
      for (std::size_t s = 0; s < 4; ++s) {
        for (std::size_t k = 0; k < per_seal; ++k) {
          t[k] = static_cast<double>(seal * per_seal + k) * 0.04;
          v[k] = 3.3 + 1e-4 * static_cast<double>(k % 97);
        }
        writer.samples(s, t.data(), v.data(), per_seal);
        samples += per_seal;
      }
      writer.seal();
      write_to(fd, writer.take());
    }
    writer.end({"2026-12-21T10:00:00.000+02:00", "stopped"});
    write_to(fd, writer.take());
    ::fsync(fd);
    struct stat status {};
    ::fstat(fd, &status);
    ::close(fd);
    EXPECT_EQ(static_cast<std::uint64_t>(status.st_size), writer.file_end());
    return static_cast<double>(status.st_blocks) * 512.0 / static_cast<double>(samples);
  };
  const double v2_full = bytes_per_sample(2, 4096, 64);  // 1 M samples
  const double v2_25_hz = bytes_per_sample(2, 12, 4000);  // 192,000 samples
  // Six extents of each sensor filled, the seventh begun.
  const double v3_full = bytes_per_sample(3, 4096, 100);
  const double v3_25_hz = bytes_per_sample(3, 12, 34000);
  std::printf("bytes a sample: version 2 %.4f in full blocks, %.3f at 25 Hz; version 3 %.4f, %.4f\n", v2_full,
              v2_25_hz, v3_full, v3_25_hz);
  // A file system may give a file a few blocks more than its bytes.
  EXPECT_LE(v2_full, 16.0 + 16.0 / 4096 + 0.05);
  EXPECT_LE(v2_25_hz, 16.0 + 16.0 / 12 + 0.05);
  EXPECT_LE(v3_full, 16.0 + 4096.0 / 65536 + 0.05);
  EXPECT_LE(v3_25_hz, 16.0 + 4096.0 / 65536 + 0.05);
}

// A run of version 3 as the run journal writes it: one board's Voltage and
// Current, 84,012 samples each in passes of 7,001, each pass sealed; the
// board goes to mV in pass 5 and a mark comes in pass 9. Every write is
// kept with the pass it belongs to, and what each sensor had after it.
struct ExtentRun {
  std::vector<ZamrelRunFileWriter::Write> writes;
  std::vector<std::size_t> pass_of;                  // by write
  std::vector<std::array<std::size_t, 2>> sealed;    // by pass: samples of each sensor
  std::array<std::vector<double>, 2> time, value;
};

ExtentRun write_extent_run(const std::string& path) {
  ExtentRun run;
  ZamrelRunFileWriter writer({"2026-12-21T09:00:00.000+02:00", "zamrel", "1.0.1"});
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const std::size_t v = writer.sensor({"A1", "Voltage", "/dev/pts/1", "V", "V"});
  const std::size_t c = writer.sensor({"A1", "Current", "/dev/pts/1", "mA", "mA"});
  const auto put = [&](std::size_t pass) {
    std::vector<ZamrelRunFileWriter::Write> writes = writer.take();
    write_to(fd, writes);
    for (auto& w : writes) {
      run.writes.push_back(std::move(w));
      run.pass_of.push_back(pass);
    }
  };
  put(0);
  run.sealed.push_back({0, 0});
  const std::size_t per_pass = 7001;
  for (std::size_t pass = 1; pass <= 12; ++pass) {
    if (pass == 5) writer.board_unit(v, "mV");
    if (pass == 9) writer.mark({100.0, "load on"});
    for (std::size_t s : {v, c}) {
      std::vector<double> t(per_pass), x(per_pass);
      for (std::size_t k = 0; k < per_pass; ++k) {
        t[k] = static_cast<double>(run.time[s].size() + k) * 0.04 + 0.001 * static_cast<double>(s);
        x[k] = (s == v ? 3.3 : 120.0) + 1e-4 * static_cast<double>((k * 7 + pass) % 97);
      }
      writer.samples(s, t.data(), x.data(), per_pass);
      run.time[s].insert(run.time[s].end(), t.begin(), t.end());
      run.value[s].insert(run.value[s].end(), x.begin(), x.end());
    }
    writer.seal();
    put(pass);
    run.sealed.push_back({run.time[0].size(), run.time[1].size()});
  }
  writer.end({"2026-12-21T10:00:00.000+02:00", "stopped"});
  put(13);
  run.sealed.push_back(run.sealed.back());
  ::close(fd);
  return run;
}

// Each sensor's samples are the first ones written, at least `low` and at most `high` of them.
void expect_prefix(const ZamrelJournal& journal, const ExtentRun& run, const std::array<std::size_t, 2>& low,
                   const std::array<std::size_t, 2>& high) {
  for (std::size_t s = 0; s < 2; ++s) {
    const std::size_t n = s < journal.sensors.size() ? journal.sensors[s].history.time.size() : 0;
    ASSERT_GE(n, low[s]) << "sensor " << s;
    ASSERT_LE(n, high[s]) << "sensor " << s;
    if (n == 0) continue;
    const DataHistory& h = journal.sensors[s].history;
    ASSERT_EQ(h.value.size(), n);
    // Bit for bit, a block at a time.
    for (std::size_t b = 0; b < h.time.block_count(); ++b) {
      const std::size_t first = b * ZamrelBlockList<double>::kBlockSize;
      const std::size_t count = std::min(ZamrelBlockList<double>::kBlockSize, n - first);
      ASSERT_EQ(std::memcmp(h.time.block(b), run.time[s].data() + first, 8 * count), 0) << "sensor " << s;
      ASSERT_EQ(std::memcmp(h.value.block(b), run.value[s].data() + first, 8 * count), 0) << "sensor " << s;
    }
  }
}

// A crash at any moment leaves the writes made before it: after each one the
// file reads, mapped or not, every sample of the last commit of each sensor,
// and none it was not given; after each pass, exactly those sealed.
TEST(RunFile, ACrashAfterAnyWriteLeavesEverySampleUpToTheLastSeal) {
  ScratchFolder folder;
  const ExtentRun run = write_extent_run(folder.file("whole.zrun"));
  std::string image;
  const std::string path = folder.file("crashed.zrun");
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  for (std::size_t w = 0; w < run.writes.size(); ++w) {
    SCOPED_TRACE("after write " + std::to_string(w) + " of pass " + std::to_string(run.pass_of[w]));
    apply_writes(image, {run.writes[w]});
    write_to(fd, {run.writes[w]});
    if (w == 0) continue;  // the header alone is a run of no sensor
    const std::size_t pass = run.pass_of[w];
    const bool pass_done = w + 1 == run.writes.size() || run.pass_of[w + 1] != pass;
    const std::array<std::size_t, 2> low = pass_done ? run.sealed[pass] : run.sealed[pass - 1];
    const ZamrelJournal read = parse_journal(image);
    expect_prefix(read, run, low, run.sealed[pass]);
    EXPECT_EQ(read.ended_cleanly, w + 1 == run.writes.size());
    if (!pass_done) continue;
    const ZamrelJournal mapped = read_journal(path);
    expect_prefix(mapped, run, low, run.sealed[pass]);
    ZamrelRunFileReader reader(path);
    const std::optional<ZamrelRunSummary> summary = reader.summarize();
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->samples, mapped.samples);
  }
  ::close(fd);
  // The board's unit holds from the sample the file says, not from where its block lies.
  const ZamrelJournal whole = read_journal(path);
  ASSERT_EQ(whole.sensors[0].board_units.size(), 2u);
  EXPECT_EQ(whole.sensors[0].board_units[1].from, run.sealed[4][0]);
  EXPECT_EQ(whole.sensors[0].board_units[1].unit, "mV");
  ASSERT_EQ(whole.marks.size(), 1u);
  EXPECT_TRUE(whole.ended_cleanly);
}

// A full extent opens as a history block mapped from the file, its checks
// read through the map; the histories equal those read into memory, block
// for block, and only the extent being filled is read.
TEST(RunFile, AnOpenedRunMapsItsFullExtentsAndEqualsTheOneReadIntoMemory) {
  ScratchFolder folder;
  const std::string path = folder.file("run.zrun");
  const ExtentRun run = write_extent_run(path);
  ZamrelJournalReading in_memory;
  in_memory.map = false;
  const ZamrelJournal read = *read_journal(path, in_memory);
  const ZamrelJournal mapped = read_journal(path);
  EXPECT_EQ(read.mapped_samples, 0u);
  EXPECT_EQ(mapped.mapped_samples, 2u * 65536u);
  EXPECT_EQ(mapped.samples, read.samples);
  ASSERT_EQ(mapped.sensors.size(), 2u);
  for (std::size_t s = 0; s < 2; ++s) {
    const DataHistory& h = mapped.sensors[s].history;
    ASSERT_EQ(h.time.block_count(), 2u);
    EXPECT_TRUE(h.time.block_kept(0) && h.value.block_kept(0));
    EXPECT_FALSE(h.time.block_kept(1) || h.value.block_kept(1));
    EXPECT_EQ(bits_of(h.time), bits_of(read.sensors[s].history.time));
    EXPECT_EQ(bits_of(h.value), bits_of(read.sensors[s].history.value));
    EXPECT_EQ(bits_of(h.value), bits_of(run.value[s]));
  }
  // A changed sample in a full extent is never mapped: what follows it is cut.
  std::string bytes = read_bytes(path);
  const std::size_t first_room = bytes.find(std::string(reinterpret_cast<const char*>(run.time[0].data()), 64));
  ASSERT_NE(first_room, std::string::npos);
  EXPECT_EQ(first_room % 4096, 0u);
  bytes[first_room + 8 * 1000] ^= 0x01;
  const std::string other = folder.file("changed.zrun");
  write_bytes(other, bytes);
  const ZamrelJournal changed = read_journal(other);
  ASSERT_TRUE(changed.cut);
  EXPECT_EQ(changed.cut->reason, "damaged");
  EXPECT_EQ(changed.sensors[0].history.time.size(), 0u);
  EXPECT_EQ(changed.mapped_samples, 0u);
}

// A file cut at any of its writes' ends and starts, as another program or a
// full disk may leave it, reads as a prefix of each sensor's samples, the
// same counted as read.
TEST(RunFile, ACutAtAnyBlockOrCommitOfARealFileReadsAPrefixOfEachSensor) {
  ScratchFolder folder;
  const std::string path = folder.file("run.zrun");
  const ExtentRun run = write_extent_run(path);
  std::vector<std::uint64_t> cuts;
  for (const auto& w : run.writes) {
    cuts.push_back(w.offset);
    cuts.push_back(w.offset + w.bytes.size());
    cuts.push_back(w.offset + w.bytes.size() / 2);
  }
  std::sort(cuts.begin(), cuts.end(), std::greater<>());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  const std::uint64_t header = run.writes[0].bytes.size();
  for (const std::uint64_t cut : cuts) {
    if (cut < header) break;
    SCOPED_TRACE("cut at " + std::to_string(cut));
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(cut)), 0);
    const ZamrelJournal journal = read_journal(path);
    expect_prefix(journal, run, {0, 0}, run.sealed.back());
    ZamrelRunFileReader reader(path);
    const std::optional<ZamrelRunSummary> summary = reader.summarize();
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->samples, journal.samples);
  }
}

}  // namespace
