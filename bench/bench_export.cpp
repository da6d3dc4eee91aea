// The Monitor export against libxlsxwriter alone.
//
// BM_ExportPaired: N voltage samples paired with N current samples by
// nearest time and written through the workbook writer (constant memory, a
// temporary file renamed into place, the checks of the written data).
// BM_PlainLibrary: the same numbers, paired beforehand, written by
// libxlsxwriter in constant-memory mode with nothing else.
// BM_ExportMemory: the heap in use beyond the snapshot while the export runs,
// sampled every millisecond; it must not grow with N. 4 million rows fill
// four worksheets, so Excel's full row limit is crossed there.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "views/export/zamrel_monitor_table.h"
#include "views/export/zamrel_workbook_writer.h"

namespace {

// Histories as a 25 Hz run gives them: the current board a little later.
struct Snapshot {
  explicit Snapshot(std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) {
      const double t = 0.04 * static_cast<double>(k);
      voltage.time.push_back(t);
      voltage.value.push_back(3.3 + 0.001 * static_cast<double>(k % 97));
      current.time.push_back(t + 0.013);
      current.value.push_back(120.5 + 0.1 * static_cast<double>(k % 89));
    }
  }
  DataHistory voltage, current;
};

std::string target(const char* name) {
  return (std::filesystem::temp_directory_path() / (std::string("zamrel-bench-") + name)).string();
}

std::size_t heap_in_use() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

void BM_ExportPaired(benchmark::State& state) {
  const Snapshot snapshot(static_cast<std::size_t>(state.range(0)));
  const std::string path = target("paired.xlsx");
  for (auto _ : state) {
    state.PauseTiming();
    ZamrelMonitorTable table(snapshot.voltage, snapshot.current);
    state.ResumeTiming();
    const auto outcome = ZamrelWorkbookWriter().write_replacing(table, path);
    if (outcome.status != ZamrelWriteOutcome::Status::written) state.SkipWithError(outcome.error.c_str());
  }
  std::filesystem::remove(path);
}

void BM_PlainLibrary(benchmark::State& state) {
  const Snapshot snapshot(static_cast<std::size_t>(state.range(0)));
  std::vector<double> paired(snapshot.current.value.begin(), snapshot.current.value.end());
  const std::string path = target("plain.xlsx");
  for (auto _ : state) {
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(path.c_str(), &options);
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    worksheet_write_string(sheet, 0, 0, "Time (s)", nullptr);
    worksheet_write_string(sheet, 0, 1, "Voltage (V)", nullptr);
    worksheet_write_string(sheet, 0, 2, "Current (mA)", nullptr);
    for (std::size_t k = 0; k < paired.size(); ++k) {
      const auto row = static_cast<lxw_row_t>(k + 1);
      worksheet_write_number(sheet, row, 0, snapshot.voltage.time[k], nullptr);
      worksheet_write_number(sheet, row, 1, snapshot.voltage.value[k], nullptr);
      worksheet_write_number(sheet, row, 2, paired[k], nullptr);
    }
    if (workbook_close(book) != LXW_NO_ERROR) state.SkipWithError("workbook_close failed");
  }
  std::filesystem::remove(path);
}

void BM_ExportMemory(benchmark::State& state) {
  const std::size_t n = static_cast<std::size_t>(state.range(0));
  double peak_mb = 0, sheets = 0;
  for (auto _ : state) {
    const Snapshot snapshot(n);
    ZamrelMonitorTable table(snapshot.voltage, snapshot.current);
    malloc_trim(0);
    const std::size_t base = heap_in_use();
    std::atomic<bool> done{false};
    std::size_t peak = base;
    std::thread sampler([&] {
      while (!done) {
        peak = std::max(peak, heap_in_use());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    const std::string path = target("memory.xlsx");
    ZamrelWorkbookWriter writer;
    writer.progress = [&](std::size_t, std::size_t) {
      peak = std::max(peak, heap_in_use());
      return true;
    };
    const auto outcome = writer.write_replacing(table, path);
    done = true;
    sampler.join();
    if (outcome.status != ZamrelWriteOutcome::Status::written) state.SkipWithError(outcome.error.c_str());
    peak_mb = static_cast<double>(peak - base) / 1e6;
    // Worksheets in the file, counted from its zip directory.
    const std::string count =
        "/usr/bin/python3 -c \"import zipfile,sys; print(sum(n.startswith('xl/worksheets/sheet') "
        "for n in zipfile.ZipFile(sys.argv[1]).namelist()))\" " +
        path;
    if (std::FILE* pipe = ::popen(count.c_str(), "r")) {
      std::fscanf(pipe, "%lf", &sheets);
      ::pclose(pipe);
    }
    std::filesystem::remove(path);
  }
  state.counters["peak_heap_beyond_snapshot_MB"] = peak_mb;
  state.counters["worksheets"] = sheets;
}

}  // namespace

BENCHMARK(BM_ExportPaired)->Arg(1000000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLibrary)->Arg(1000000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportMemory)->Arg(1000000)->Arg(4000000)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
