#include "export/zamrel_workbook_writer.h"

#include <locale.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "export/zamrel_replacing_file.h"
#include "export/zamrel_marks_sheet.h"
#include "export/zamrel_run_sheet.h"
#include "export/zamrel_sheet_names.h"
#include "export/zamrel_workbook_text.h"

namespace {

constexpr std::size_t kProgressRows = 4096;

// The C locale for this thread only: the library formats numbers with printf.
class ThreadCLocale {
 public:
  ThreadCLocale() : c_(newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0))) {
    if (c_) previous_ = uselocale(c_);
  }
  ~ThreadCLocale() {
    if (!c_) return;
    uselocale(previous_);
    freelocale(c_);
  }
  ThreadCLocale(const ThreadCLocale&) = delete;
  ThreadCLocale& operator=(const ThreadCLocale&) = delete;

 private:
  locale_t c_;
  locale_t previous_ = LC_GLOBAL_LOCALE;
};

// An open workbook. One that is not closed is dropped without assembling the
// file, which would take as long as the writing did.
class Book {
 public:
  explicit Book(const std::string& path) {
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    book_ = workbook_new_opt(path.c_str(), &options);
  }
  ~Book() {
    if (!book_) return;
    // The library's free leaves the worksheets' temporary files open.
    for (lxw_worksheet* sheet : sheets_) {
      if (sheet->optimize_tmpfile) std::fclose(sheet->optimize_tmpfile);
      sheet->optimize_tmpfile = nullptr;
      sheet->file = nullptr;
    }
    lxw_workbook_free(book_);
  }
  Book(const Book&) = delete;
  Book& operator=(const Book&) = delete;

  bool ok() const { return book_ != nullptr; }
  lxw_worksheet* add_sheet(const std::string& name) {
    lxw_worksheet* sheet = workbook_add_worksheet(book_, name.c_str());
    if (sheet) sheets_.push_back(sheet);
    return sheet;
  }
  lxw_error close() {
    lxw_error result = workbook_close(book_);
    book_ = nullptr;
    return result;
  }

 private:
  lxw_workbook* book_ = nullptr;
  std::vector<lxw_worksheet*> sheets_;
};

// In constant-memory mode the rows go to a temporary file whose write errors
// the library does not check; a full disk there would silently cut the sheet.
std::optional<std::string> sheet_data_error(lxw_worksheet* sheet, bool complete) {
  std::FILE* data = sheet->optimize_tmpfile;
  if (!data) return std::nullopt;
  if (complete) {
    lxw_worksheet_write_single_row(sheet);  // the row still held in memory
    std::fflush(data);
  }
  if (!std::ferror(data)) return std::nullopt;
  // The failed write is long past; one more tells why. The data is lost anyway.
  std::clearerr(data);
  errno = 0;
  const bool probe_failed = std::fputc(' ', data) == EOF || std::fflush(data) != 0;
  const int err = probe_failed && errno ? errno : EIO;
  return std::string("Cannot write the worksheet's temporary data: ") + std::strerror(err);
}

// The zip's end record is the last thing written; without it the file is cut.
bool ends_as_zip(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  unsigned char tail[4] = {};
  const bool ok = std::fseek(file, -22, SEEK_END) == 0 && std::fread(tail, 1, 4, file) == 4;
  std::fclose(file);
  return ok && tail[0] == 'P' && tail[1] == 'K' && tail[2] == 5 && tail[3] == 6;
}

ZamrelWriteOutcome failed(std::string error) { return {ZamrelWriteOutcome::Status::failed, std::move(error)}; }

ZamrelWriteOutcome library_failed(lxw_error error) { return failed(lxw_strerror(error)); }

// The name of every sheet, in the order they are written.
struct SheetPlan {
  std::vector<std::vector<std::string>> boards;  // a board's sheets, its continuations after the first
  std::string run;
  std::vector<std::string> after_run;
  std::string marks;
};

std::size_t sheets_for(std::size_t rows, std::size_t rows_per_sheet) {
  const std::size_t records_per_sheet = rows_per_sheet - 1;
  return std::max<std::size_t>(1, (rows + records_per_sheet - 1) / records_per_sheet);
}

// The first board keeps the names a one-table workbook has always had. The
// program's own names are taken before the UUIDs, so that a board whose
// UUID reads "Run" is the one that gives way.
SheetPlan plan_sheets(const ZamrelWorkbookContents& contents, std::size_t rows_per_sheet) {
  const auto sheets_of = [&](const ZamrelWorkbookBoard& board) {
    return sheets_for(board.table ? board.table->row_count() : 0, rows_per_sheet);
  };
  SheetPlan plan;
  ZamrelSheetNames names;
  plan.boards.resize(contents.boards.size());
  if (!contents.boards.empty()) {
    for (std::size_t k = 1, count = sheets_of(contents.boards[0]); k <= count; ++k) {
      plan.boards[0].push_back("Sheet" + std::to_string(k));
      names.take(plan.boards[0].back());
    }
  }
  if (contents.run) {
    plan.run = "Run";
    names.take(plan.run);
  }
  for (const ZamrelWorkbookSheet& sheet : contents.after_run) plan.after_run.push_back(names.take_series(sheet.name, 1)[0]);
  if (!contents.marks.empty()) plan.marks = names.take_series("Marks", 1)[0];
  for (std::size_t b = 1; b < contents.boards.size(); ++b) {
    plan.boards[b] = names.take_series(contents.boards[b].uuid, sheets_of(contents.boards[b]));
  }
  return plan;
}

// Writes the rows of the workbook's tables and sheets in order, sheet by
// sheet, counting the rows of the tables for the progress.
class SheetWriter {
 public:
  SheetWriter(Book& book, const ZamrelWorkbookWriter::Progress& progress, std::size_t total,
              std::size_t rows_per_sheet)
      : book_(book), progress_(progress), total_(total), records_per_sheet_(rows_per_sheet - 1) {}

  // A table on its sheets, each opening with the heading row.
  std::optional<ZamrelWriteOutcome> table(ZamrelExportTable* table, const std::vector<std::string>& sheet_names) {
    const std::vector<std::string> headings = table ? table->headings() : std::vector<std::string>{};
    const auto columns = static_cast<lxw_col_t>(headings.size());
    const std::size_t rows = table ? table->row_count() : 0;

    lxw_worksheet* sheet = nullptr;
    lxw_row_t row = 0;
    std::size_t next_sheet = 0;
    auto start_sheet = [&]() -> lxw_error {
      sheet = book_.add_sheet(sheet_names[next_sheet++]);
      if (!sheet) return LXW_ERROR_MEMORY_MALLOC_FAILED;
      worksheet_set_column(sheet, 0, columns > 0 ? columns - 1 : 0, 14, nullptr);
      for (lxw_col_t c = 0; c < columns; ++c) {
        if (lxw_error e = worksheet_write_string(sheet, 0, c, headings[c].c_str(), nullptr)) return e;
      }
      row = 1;
      return LXW_NO_ERROR;
    };
    if (lxw_error e = start_sheet()) return library_failed(e);

    std::vector<std::optional<double>> cells;
    for (std::size_t i = 0; i < rows; ++i) {
      if (row - 1 == records_per_sheet_ && next_sheet < sheet_names.size()) {
        if (auto error = sheet_data_error(sheet, true)) return failed(*error);
        if (lxw_error e = start_sheet()) return library_failed(e);
      }
      table->row(i, cells);
      for (lxw_col_t c = 0; c < columns && c < cells.size(); ++c) {
        if (!cells[c] || !std::isfinite(*cells[c])) continue;
        if (lxw_error e = worksheet_write_number(sheet, row, c, *cells[c], nullptr)) return library_failed(e);
      }
      ++row;
      if (++written_ % kProgressRows == 0) {
        if (auto error = sheet_data_error(sheet, false)) return failed(*error);
        if (progress_ && !progress_(written_, total_)) return ZamrelWriteOutcome{ZamrelWriteOutcome::Status::cancelled, {}};
      }
    }
    if (auto error = sheet_data_error(sheet, true)) return failed(*error);
    return std::nullopt;
  }

  // A sheet held whole; its first column wider, for the keys of "Run".
  std::optional<ZamrelWriteOutcome> cells(const std::vector<ZamrelSheetRow>& rows, const std::string& name) {
    lxw_worksheet* sheet = book_.add_sheet(name);
    if (!sheet) return library_failed(LXW_ERROR_MEMORY_MALLOC_FAILED);
    std::size_t columns = 1;
    for (const ZamrelSheetRow& row : rows) columns = std::max(columns, row.size());
    worksheet_set_column(sheet, 0, 0, 22, nullptr);
    if (columns > 1) worksheet_set_column(sheet, 1, static_cast<lxw_col_t>(columns - 1), 18, nullptr);
    for (std::size_t r = 0; r < rows.size(); ++r) {
      for (std::size_t c = 0; c < rows[r].size(); ++c) {
        const auto at_row = static_cast<lxw_row_t>(r);
        const auto at_column = static_cast<lxw_col_t>(c);
        lxw_error e = LXW_NO_ERROR;
        if (const auto* number = std::get_if<double>(&rows[r][c])) {
          if (std::isfinite(*number)) e = worksheet_write_number(sheet, at_row, at_column, *number, nullptr);
        } else if (const auto* text = std::get_if<std::string>(&rows[r][c])) {
          e = worksheet_write_string(sheet, at_row, at_column, workbook_text(*text).c_str(), nullptr);
        }
        if (e) return library_failed(e);
      }
    }
    if (auto error = sheet_data_error(sheet, true)) return failed(*error);
    return std::nullopt;
  }

  std::optional<ZamrelWriteOutcome> finish() {
    if (progress_ && !progress_(total_, total_)) return ZamrelWriteOutcome{ZamrelWriteOutcome::Status::cancelled, {}};
    return std::nullopt;
  }

 private:
  Book& book_;
  const ZamrelWorkbookWriter::Progress& progress_;
  std::size_t total_;
  std::size_t records_per_sheet_;
  std::size_t written_ = 0;
};

// A table the caller owns, lent for one write.
std::shared_ptr<ZamrelExportTable> lent(ZamrelExportTable& table) {
  return std::shared_ptr<ZamrelExportTable>(std::shared_ptr<ZamrelExportTable>(), &table);
}

}  // namespace

ZamrelWriteOutcome ZamrelWorkbookWriter::write(const ZamrelWorkbookContents& contents, const std::string& path) const {
  ThreadCLocale c_locale;
  Book book(path);
  if (!book.ok()) return failed("Cannot start a workbook: out of memory");

  const std::size_t rows_per_sheet = std::max<std::size_t>(2, std::min(sheet_rows, kExcelSheetRows));
  SheetPlan plan;
  try {
    plan = plan_sheets(contents, rows_per_sheet);
  } catch (const std::exception& e) {
    return failed(std::string("Cannot name the worksheets: ") + e.what());
  }
  std::size_t total = 0;
  for (const ZamrelWorkbookBoard& board : contents.boards) total += board.table ? board.table->row_count() : 0;

  SheetWriter writer(book, progress, total, rows_per_sheet);
  for (std::size_t b = 0; b < contents.boards.size(); ++b) {
    if (auto outcome = writer.table(contents.boards[b].table.get(), plan.boards[b])) return *outcome;
  }
  if (contents.run) {
    std::vector<std::string> first_sheets;
    for (const auto& names : plan.boards) first_sheets.push_back(names.front());
    if (auto outcome = writer.cells(run_sheet(*contents.run, contents.boards, first_sheets).rows, plan.run)) return *outcome;
  }
  for (std::size_t s = 0; s < contents.after_run.size(); ++s) {
    if (auto outcome = writer.cells(contents.after_run[s].rows, plan.after_run[s])) return *outcome;
  }
  if (!contents.marks.empty()) {
    if (auto outcome = writer.cells(marks_sheet(contents.marks).rows, plan.marks)) return *outcome;
  }
  // A workbook holds at least one sheet.
  if (contents.boards.empty() && !contents.run && contents.after_run.empty() && contents.marks.empty()) {
    if (auto outcome = writer.cells({}, "Sheet1")) return *outcome;
  }
  if (auto outcome = writer.finish()) return *outcome;

  if (lxw_error e = book.close()) return library_failed(e);
  if (!ends_as_zip(path)) return failed("The workbook file " + path + " was not written completely");
  return {ZamrelWriteOutcome::Status::written, {}};
}

ZamrelWriteOutcome ZamrelWorkbookWriter::write_replacing(const ZamrelWorkbookContents& contents,
                                                         const std::string& target) const {
  ZamrelReplacingFile file(target);
  std::string error;
  if (!file.create(error)) return failed(error);
  ZamrelWriteOutcome outcome = write(contents, file.temp_path());
  if (outcome.status == ZamrelWriteOutcome::Status::written && !file.commit(error)) return failed(error);
  return outcome;
}

ZamrelWriteOutcome ZamrelWorkbookWriter::write(ZamrelExportTable& table, const std::string& path) const {
  ZamrelWorkbookContents contents;
  contents.boards.push_back({});
  contents.boards[0].table = lent(table);
  return write(contents, path);
}

ZamrelWriteOutcome ZamrelWorkbookWriter::write_replacing(ZamrelExportTable& table, const std::string& target) const {
  ZamrelWorkbookContents contents;
  contents.boards.push_back({});
  contents.boards[0].table = lent(table);
  return write_replacing(contents, target);
}
