#include "export/zamrel_workbook_writer.h"

#include <locale.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "export/zamrel_replacing_file.h"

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
  lxw_worksheet* add_sheet() {
    lxw_worksheet* sheet = workbook_add_worksheet(book_, nullptr);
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

}  // namespace

ZamrelWriteOutcome ZamrelWorkbookWriter::write(ZamrelExportTable& table, const std::string& path) const {
  ThreadCLocale c_locale;
  Book book(path);
  if (!book.ok()) return failed("Cannot start a workbook: out of memory");

  const std::vector<std::string> headings = table.headings();
  const auto columns = static_cast<lxw_col_t>(headings.size());
  const std::size_t total = table.row_count();
  const auto rows_per_sheet = static_cast<lxw_row_t>(std::max<std::size_t>(2, sheet_rows));

  lxw_worksheet* sheet = nullptr;
  lxw_row_t row = 0;
  auto start_sheet = [&]() -> lxw_error {
    sheet = book.add_sheet();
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
  for (std::size_t i = 0; i < total; ++i) {
    if (row == rows_per_sheet) {
      if (auto error = sheet_data_error(sheet, true)) return failed(*error);
      if (lxw_error e = start_sheet()) return library_failed(e);
    }
    table.row(i, cells);
    for (lxw_col_t c = 0; c < columns && c < cells.size(); ++c) {
      if (!cells[c] || !std::isfinite(*cells[c])) continue;
      if (lxw_error e = worksheet_write_number(sheet, row, c, *cells[c], nullptr)) return library_failed(e);
    }
    ++row;
    if ((i + 1) % kProgressRows == 0) {
      if (auto error = sheet_data_error(sheet, false)) return failed(*error);
      if (progress && !progress(i + 1, total)) return {ZamrelWriteOutcome::Status::cancelled, {}};
    }
  }
  if (auto error = sheet_data_error(sheet, true)) return failed(*error);
  if (progress && !progress(total, total)) return {ZamrelWriteOutcome::Status::cancelled, {}};

  if (lxw_error e = book.close()) return library_failed(e);
  if (!ends_as_zip(path)) return failed("The workbook file " + path + " was not written completely");
  return {ZamrelWriteOutcome::Status::written, {}};
}

ZamrelWriteOutcome ZamrelWorkbookWriter::write_replacing(ZamrelExportTable& table, const std::string& target) const {
  ZamrelReplacingFile file(target);
  std::string error;
  if (!file.create(error)) return failed(error);
  ZamrelWriteOutcome outcome = write(table, file.temp_path());
  if (outcome.status == ZamrelWriteOutcome::Status::written && !file.commit(error)) return failed(error);
  return outcome;
}
