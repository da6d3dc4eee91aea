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
// BM_ReadBackPrecision: a real run of simulated boards on pseudo-terminals,
// exported in both modes and read back by openpyxl; how many values come back
// as another double, and how far off the worst one is.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "bench/bench_support.h"
#include "samples/zamrel_link_reader.h"
#include "sensors/zamrel_serial_manager.h"
#include "tests/support/sim_ports.h"
#include "export/zamrel_button_table.h"
#include "export/zamrel_monitor_table.h"
#include "export/zamrel_workbook_writer.h"

namespace {

// Histories as a 25 Hz run gives them: the current board a little later.
struct Snapshot {
  // Sample k lies at 0.04 k seconds, so k = 100 gives a voltage of 3.303 at 4.0 s and a current of
  // 121.6 at 4.013 s. The 0.013 s offset must stay under half the 0.04 s spacing: current k is
  // then the nearest to voltage k (0.013 s away, against 0.027 s for current k - 1), which
  // BM_PlainLibrary relies on.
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

// The same name gives the same path each time, so benchmarks must use different names to keep
// their files apart.
std::string target(const char* name) {
  return (std::filesystem::temp_directory_path() / (std::string("zamrel-bench-") + name)).string();
}

// Adds the bytes in use inside malloc's arenas to those in blocks malloc mapped separately. Large
// buffers usually go the second way, and uordblks alone would miss them.
std::size_t heap_in_use() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

void BM_ExportPaired(benchmark::State& state) {
  const Snapshot snapshot(static_cast<std::size_t>(state.range(0)));
  const std::string path = target("paired.xlsx");
  for (auto _ : state) {
    // Building the table stays out of the measured time; write_replacing is what the clock is
    // meant to see.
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
  // Pairing by index is enough here, because the nearest current to voltage k in a Snapshot is
  // current k. It happens before the loop and so costs the measurement nothing.
  std::vector<double> paired(snapshot.current.value.begin(), snapshot.current.value.end());
  const std::string path = target("plain.xlsx");
  for (auto _ : state) {
    lxw_workbook_options options{};
    // In this mode the library flushes a row once a later one is begun, so cells have to be
    // written in ascending row order, as the loop below does.
    options.constant_memory = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(path.c_str(), &options);
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    worksheet_write_string(sheet, 0, 0, "Time (s)", nullptr);
    worksheet_write_string(sheet, 0, 1, "Voltage (V)", nullptr);
    worksheet_write_string(sheet, 0, 2, "Current (mA)", nullptr);
    for (std::size_t k = 0; k < paired.size(); ++k) {
      // Row 0 holds the headings, so sample 0 goes to row 1. All samples go to one sheet, which
      // has room for 1,048,575 of them below the heading.
      const auto row = static_cast<lxw_row_t>(k + 1);
      worksheet_write_number(sheet, row, 0, snapshot.voltage.time[k], nullptr);
      worksheet_write_number(sheet, row, 1, snapshot.voltage.value[k], nullptr);
      worksheet_write_number(sheet, row, 2, paired[k], nullptr);
    }
    // Closing packs the worksheets into the xlsx file and frees the workbook, so it belongs to the
    // measured work and book must not be used afterwards.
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
    // Taken after the snapshot and the table exist, so that their memory counts as the base and
    // not as the export's.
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
    // The flag has to be set before the join, or the sampler would loop forever. After the join no
    // other thread touches peak.
    done = true;
    sampler.join();
    if (outcome.status != ZamrelWriteOutcome::Status::written) state.SkipWithError(outcome.error.c_str());
    // peak starts at base and is only replaced by larger readings, so the unsigned difference
    // cannot wrap. The unit is a million bytes: 5,000,000 bytes beyond base give 5.0.
    peak_mb = static_cast<double>(peak - base) / 1e6;
    // Worksheets in the file, counted from its zip directory.
    const std::string count =
        "/usr/bin/python3 -c \"import zipfile,sys; print(sum(n.startswith('xl/worksheets/sheet') "
        "for n in zipfile.ZipFile(sys.argv[1]).namelist()))\" " +
        path;
    if (std::FILE* pipe = ::popen(count.c_str(), "r")) {
      // If the command prints no number, sheets keeps its value, which is 0 in the first
      // iteration.
      std::fscanf(pipe, "%lf", &sheets);
      ::pclose(pipe);
    }
    std::filesystem::remove(path);
  }
  state.counters["peak_heap_beyond_snapshot_MB"] = peak_mb;
  state.counters["worksheets"] = sheets;
}

// Every worksheet's rows after the heading, as the reader gives them.
nlohmann::json read_back(const std::string& path) {
  // ZAMREL_READ_XLSX has to be defined as a string literal, since it is joined to the literals
  // beside it at compile time.
  const std::string command = "/usr/bin/python3 '" ZAMREL_READ_XLSX "' '" + path + "'";
  std::string out;
  if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    ::pclose(pipe);
  }
  // Empty or malformed output makes parse throw. Only the first entry of the array is returned, so
  // the exported data has to fit in it.
  return nlohmann::json::parse(out)[0]["rows"];
}

struct Drift {
  int differ = 0;
  int values = 0;
  double worst_relative = 0;
  double worst_ulps = 0;
  // The ulp figure divides the error by the gap from the stored magnitude to the next larger
  // double. For 3.3 that gap is about 4.4e-16, so a neighbouring double counts as 1. Just below a
  // power of two the doubles lie twice as close, so 4.0 read back as the next lower double counts
  // as 0.5.
  void compare(double stored, double read) {
    ++values;
    if (read == stored) return;
    ++differ;
    worst_relative = std::max(worst_relative, std::fabs(read - stored) / std::fabs(stored));
    worst_ulps = std::max(worst_ulps,
                          std::fabs(read - stored) / (std::nextafter(std::fabs(stored), INFINITY) - std::fabs(stored)));
  }
  // The column name prefixes the counters, so several Drifts can report into one state without
  // overwriting each other.
  void report(benchmark::State& state, const std::string& column) const {
    state.counters[column + "_values"] = values;
    state.counters[column + "_differ"] = differ;
    state.counters[column + "_worst_rel"] = worst_relative;
    state.counters[column + "_worst_ulps"] = worst_ulps;
  }
};

void BM_ReadBackPrecision(benchmark::State& state) {
  for (auto _ : state) {
    ZamrelBoardSimOptions options;
    options.rate_hz = 200;
    ZamrelBoardSim board(options);
    std::string error;
    if (!board.start(&error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    CountingApp app;
    ZamrelSerialManager manager(app,
                                std::make_shared<FixedPortsBackend>(std::vector<std::string>{board.device_path()}));
    manager.start_scan();
    // The scan works in the background; the sensors can be looked up only once it has ended.
    manager.wait_for_background_threads();
    SensorPtr v_sensor = manager.get_voltage_sensor(), i_sensor = manager.get_current_sensor();
    if (!v_sensor || !i_sensor) {
      state.SkipWithError("the board was not found");
      return;
    }
    manager.start_data_collection();
    std::this_thread::sleep_for(std::chrono::seconds(20));
    manager.stop_data_collection();
    // Waiting here lets the data thread finish before the histories are copied, so v and i both
    // describe the completed run.
    manager.wait_for_background_threads();
    ZamrelLinkReader reader(manager);
    const DataHistory v = reader.history(v_sensor);
    const DataHistory i = reader.history(i_sensor);
    // Button-mode points: the means of ten consecutive readings.
    std::vector<double> mean_v, mean_i;
    // k is the end of a group of ten: k = 10 averages readings 0 to 9. An incomplete last group is
    // dropped, so 4003 pairs give 400 means, and fewer than ten give none.
    for (std::size_t k = 10; k <= std::min(v.value.size(), i.value.size()); k += 10) {
      double sv = 0, si = 0;
      for (std::size_t j = k - 10; j < k; ++j) {
        sv += v.value[j];
        si += i.value[j];
      }
      mean_v.push_back(sv / 10);
      mean_i.push_back(si / 10);
    }

    const std::string monitor_path = target("precision-monitor.xlsx"), button_path = target("precision-button.xlsx");
    ZamrelMonitorTable monitor(v, i);
    ZamrelButtonTable button(mean_v, mean_i);
    if (ZamrelWorkbookWriter().write_replacing(monitor, monitor_path).status != ZamrelWriteOutcome::Status::written ||
        ZamrelWorkbookWriter().write_replacing(button, button_path).status != ZamrelWriteOutcome::Status::written) {
      state.SkipWithError("export failed");
      return;
    }
    const nlohmann::json monitor_rows = read_back(monitor_path), button_rows = read_back(button_path);
    Drift time, voltage, means;
    // Entry 0 of the rows is passed over, so sample k is checked against rows[k + 1]. The current
    // column is left out: its values are matched by nearest time, so row k need not hold current
    // sample k.
    for (std::size_t k = 0; k < v.time.size(); ++k) {
      time.compare(v.time[k], monitor_rows[k + 1][0].get<double>());
      voltage.compare(v.value[k], monitor_rows[k + 1][1].get<double>());
    }
    for (std::size_t k = 0; k < mean_v.size(); ++k) {
      // Both columns feed one Drift, so 400 points count as 800 values.
      means.compare(mean_v[k], button_rows[k + 1][0].get<double>());
      means.compare(mean_i[k], button_rows[k + 1][1].get<double>());
    }
    time.report(state, "time");
    voltage.report(state, "reading");
    means.report(state, "mean");
    std::filesystem::remove(monitor_path);
    std::filesystem::remove(button_path);
  }
}

}  // namespace

BENCHMARK(BM_ReadBackPrecision)->Iterations(1)->Unit(benchmark::kSecond);
// The size and iteration count match those of BM_PlainLibrary, so the two times can be compared
// directly.
BENCHMARK(BM_ExportPaired)->Arg(1000000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLibrary)->Arg(1000000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportMemory)->Arg(1000000)->Arg(4000000)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
