#include "app/zamrel_export_control.h"

#include <qcustomplot.h>
#include <unistd.h>

#include <QDateTime>
#include <QFileInfo>
#include <QMainWindow>
#include <QPushButton>
#include <cmath>
#include <memory>
#include <stdexcept>

#include "app/zamrel_long_task.h"
#include "app/zamrel_run_control.h"
#include "app/zamrel_view_control.h"
#include "widgets/zamrel_qtext.h"
#include "widgets/zamrel_theme.h"
#include "texts/zamrel_number_format.h"
#include "texts/zamrel_texts.h"
#include "export/zamrel_button_table.h"
#include "export/zamrel_monitor_table.h"
#include "export/zamrel_replacing_file.h"
#include "export/zamrel_resistance_sheet.h"
#include "export/zamrel_workbook_writer.h"
#include "samples/zamrel_link_reader.h"
#include "plot/zamrel_figure_image.h"
#include "plot/zamrel_plot_surface.h"
#include "sensors/zamrel_serial_manager.h"
#include "update/version.h"
#include "views/zamrel_vi_view.h"
#include "widgets/zamrel_flag_guard.h"

namespace {

constexpr int kImageDpi = 300;
// The most pixels a saved figure has: about 200 MB while it is drawn. A
// larger canvas at 300 dpi is drawn smaller to fit, and its file says so.
constexpr double kMaxImagePixels = 50e6;
// At 300 dpi, a tenth of an inch around the cropped figure.
constexpr int kImageMargin = 30;

QString date_time_stamp() { return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss")); }

// A typed name without an extension gets the default one.
QString with_default_suffix(QString path, const QString& suffix) {
  if (QFileInfo(path).suffix().isEmpty()) path += '.' + suffix;
  return path;
}

// The file that replaces the chosen one, and why writing it failed.
struct WriteJob {
  explicit WriteJob(const QString& target) : file(target.toStdString()) {}
  ZamrelReplacingFile file;
  std::string error;
};

// Writes the job's file with `write` off the UI thread; then, unless it was
// cancelled (nothing reported) or failed (throws its description), puts it in
// the target's place. True when the target was replaced.
template <typename Write>
bool write_in_place(ZamrelDialogs& dialogs, QWidget* parent, int show_after_ms, const QString& title,
                    const std::shared_ptr<WriteJob>& job, Write write) {
  std::string error;
  if (!job->file.create(error)) throw std::runtime_error(error);
  // A copy: once the work runs, the job is the work's until it ends.
  const std::string temp_path = job->file.temp_path();
  const bool finished = ZamrelLongTask::run(dialogs, parent, title, show_after_ms,
                                            [job, write](ZamrelLongTask::Progress& progress) {
                                              try {
                                                write(*job, progress);
                                              } catch (const std::exception& e) {
                                                job->error = e.what();
                                              }
                                            });
  if (!finished) {
    // Cancelled, or the application is quitting: the process may end before
    // the work does, and the partial file must not stay behind. The work
    // writes on into the unlinked file and drops the job when it stops.
    ::unlink(temp_path.c_str());
    return false;
  }
  // The work has ended: the temporary file can go before the error box opens.
  if (job->error.empty() && job->file.commit(error)) return true;
  job->file.discard();
  throw std::runtime_error(job->error.empty() ? error : job->error);
}

}  // namespace

ZamrelExportControl::ZamrelExportControl(QMainWindow* master, std::shared_ptr<ZamrelDialogs> dialogs, Log log,
                                         QObject* receiver, const ZamrelViewControl& views,
                                         ZamrelSerialManager& serial_manager, const ZamrelRunControl& run,
                                         const ZamrelBoardLook& look)
    : master_(master),
      dialogs_(std::move(dialogs)),
      log_(std::move(log)),
      views_(views),
      serial_manager_(serial_manager),
      run_(run),
      look_(look) {
  export_btn_ = new QPushButton(get_qtext("export_excel"));
  set_button_style(export_btn_, "success-outline");
  QObject::connect(export_btn_, &QPushButton::clicked, receiver, [this] { export_to_excel(); });
  save_graph_btn_ = new QPushButton(get_qtext("save_graph"));
  set_button_style(save_graph_btn_, "primary-outline");
  QObject::connect(save_graph_btn_, &QPushButton::clicked, receiver, [this] { save_graph(); });
}

void ZamrelExportControl::note_run_start() {
  ZamrelLinkReader link(serial_manager_);
  notes_.started(link, run_.resolution_var().toStdString());
}

void ZamrelExportControl::note_boards_joined() {
  if (!run_.is_running()) return;
  ZamrelLinkReader link(serial_manager_);
  notes_.joined(link);
}

ZamrelWorkbookContents ZamrelExportControl::_workbook_contents(std::optional<std::pair<double, double>> stretch) const {
  if (const std::shared_ptr<const ZamrelJournal> journal = shown_ ? shown_() : nullptr) {
    if (stretch) {
      ZamrelWorkbookContents contents = journal_workbook(*journal, look_);
      cut_to_stretch(contents, [&](const std::string& uuid) { return journal_histories(*journal, uuid); },
                     stretch->first, stretch->second);
      return contents;
    }
    // A run read back writes what its file says of it, as a workbook made
    // from the file on the command line does; Button mode, each board's
    // captured points in place of its pairs.
    ZamrelWorkbookContents contents = journal_workbook(*journal, look_);
    if (views_.mode() == ZamrelMode::button) {
      const ViData& points = views_.vi_view().vi_data();
      for (ZamrelWorkbookBoard& board : contents.boards) {
        std::vector<double> voltages, currents;
        for (std::size_t k = 0; k < points.voltage.size(); ++k) {
          if (k < points.board.size() && points.board[k] == board.uuid) {
            voltages.push_back(points.voltage[k]);
            currents.push_back(points.current[k]);
          }
        }
        board.table = std::make_shared<ZamrelButtonTable>(voltages, currents);
      }
    }
    return contents;
  }
  ZamrelLinkReader link(serial_manager_);
  const bool ran = link.run_start().monotonic.has_value();
  // In the words the run's journal ends with.
  const std::string ended = run_.is_running() ? "still running"
                            : ran                ? (notes_.how().empty() ? std::string("stopped") : notes_.how())
                                                 : std::string();
  if (stretch) {
    return stretch_workbook(link, notes_, look_, "zamrel", APP_VERSION, ended, stretch->first, stretch->second);
  }
  if (views_.mode() != ZamrelMode::button) {
    ZamrelWorkbookContents contents = monitor_workbook(link, notes_, look_, "zamrel", APP_VERSION, ended);
    if (steps_) add_resistance_sheet(contents, steps_());
    return contents;
  }
  // Each board's own points; a point that does not say whose it is goes to
  // the first board.
  const ViData& points = views_.vi_view().vi_data();
  const std::vector<ZamrelBoard> boards = link.boards();
  std::vector<std::vector<double>> voltages(std::max<std::size_t>(1, boards.size())), currents(voltages.size());
  for (std::size_t k = 0; k < points.voltage.size(); ++k) {
    std::size_t b = 0;
    if (k < points.board.size()) {
      for (std::size_t at = 0; at < boards.size(); ++at) {
        if (boards[at].uuid == points.board[k]) b = at;
      }
    }
    voltages[b].push_back(points.voltage[k]);
    currents[b].push_back(points.current[k]);
  }
  ZamrelWorkbookContents contents;
  // An empty bench writes the points of one table, as it always did.
  if (boards.empty()) {
    contents.boards.emplace_back().table = std::make_shared<ZamrelButtonTable>(voltages[0], currents[0]);
    return contents;
  }
  for (std::size_t b = 0; b < boards.size(); ++b) {
    contents.boards.push_back(workbook_board(boards[b], link.snapshot(boards[b].uuid), notes_, look_,
                                             std::make_shared<ZamrelButtonTable>(voltages[b], currents[b])));
  }
  ZamrelRunFacts facts;
  facts.start_time = run_start_text(link);
  facts.program = "zamrel";
  facts.version = APP_VERSION;
  facts.ended = ended;
  contents.run = std::move(facts);
  if (steps_) add_resistance_sheet(contents, steps_());
  contents.marks = link.marks();
  return contents;
}

void ZamrelExportControl::export_to_excel() {
  // Until its progress dialog opens, the window still takes presses.
  if (_exporting) return;
  ZamrelFlagGuard guard(_exporting);
  try {
    const QString title = get_qtext("export_to_excel_title");
    // A stretch marked on the Monitor graph may be what the user wants written.
    std::optional<std::pair<double, double>> stretch;
    const std::optional<ZamrelStretchSummary>& marked = views_.stretch_view().summary();
    if (views_.mode() == ZamrelMode::monitor && marked) {
      const std::string span = format_number(marked->start, 3).toStdString() + " s – " +
                               format_number(marked->end, 3).toStdString() + " s";
      const int choice = dialogs_->ask_choice(
          master_, title, QString::fromStdString(format_text(get_text("export_stretch_question"), span)),
          {get_qtext("export_stretch_only"), get_qtext("export_whole_run")});
      if (choice < 0) return;
      if (choice == 0) stretch = std::make_pair(marked->start, marked->end);
    }
    QString path = dialogs_->ask_save_file(master_, title, {QStringLiteral("Excel files (*.xlsx)")},
                                          QStringLiteral("xlsx"), "Zamrel_" + date_time_stamp() + ".xlsx",
                                          save_folders.folder_for(ZamrelSaveFolders::Kind::workbook));
    if (path.isEmpty()) return;
    path = with_default_suffix(path, QStringLiteral("xlsx"));

    auto contents = std::make_shared<const ZamrelWorkbookContents>(_workbook_contents(stretch));
    auto job = std::make_shared<WriteJob>(path);
    const bool written = write_in_place(*dialogs_, master_, long_task_delay_ms, title, job, [contents](WriteJob& j, ZamrelLongTask::Progress& progress) {
      ZamrelWorkbookWriter writer;
      writer.progress = [&progress](std::size_t done, std::size_t total) {
        progress.done = done;
        progress.total = total;
        return !progress.cancelled;
      };
      const ZamrelWriteOutcome outcome = writer.write(*contents, j.file.temp_path());
      if (outcome.status == ZamrelWriteOutcome::Status::failed) j.error = outcome.error;
    });
    if (!written) return;
    save_folders.remember(ZamrelSaveFolders::Kind::workbook, path);
    dialogs_->show_info(master_, get_qtext("export_complete_title"), get_qtext("export_complete") + '\n' + path);
    log_("Data exported to: " + path.toStdString());
  } catch (const std::exception& e) {
    dialogs_->show_error(master_, get_qtext("export_error_title"),
                        QString::fromStdString(format_text(get_text("export_error_msg"), e.what())));
  }
}

void ZamrelExportControl::save_graph() {
  if (_exporting) return;
  ZamrelFlagGuard guard(_exporting);
  try {
    const QString title = get_qtext("save_graph_title");
    QString path = dialogs_->ask_save_file(master_, title,
                                          {QStringLiteral("PNG files (*.png)"), QStringLiteral("JPEG files (*.jpg)")},
                                          QStringLiteral("png"), "Zamrel_Graph_" + date_time_stamp() + ".png",
                                          save_folders.folder_for(ZamrelSaveFolders::Kind::graph));
    if (path.isEmpty()) return;
    path = with_default_suffix(path, QStringLiteral("png"));
    const char* format = image_format_for(path);
    if (!format) {
      throw std::runtime_error("unknown image format \"" + QFileInfo(path).suffix().toStdString() +
                               "\"; use .png or .jpg");
    }

    const ZamrelPlotSurface& plot = views_.plot();
    QCustomPlot* canvas = plot.canvas;
    const double scale =
        figure_scale(canvas->width(), canvas->height(), static_cast<double>(kImageDpi) / plot.figure.dpi, kMaxImagePixels);
    const int dpi = static_cast<int>(std::lround(scale * plot.figure.dpi));
    const int margin = static_cast<int>(std::lround(kImageMargin * scale * plot.figure.dpi / kImageDpi));
    auto figure = std::make_shared<QImage>(render_figure(canvas, scale));
    auto job = std::make_shared<WriteJob>(path);
    const bool written =
        write_in_place(*dialogs_, master_, long_task_delay_ms, title, job, [figure, format, dpi, margin](WriteJob& j, ZamrelLongTask::Progress&) {
          QString error;
          const QString temp = QString::fromStdString(j.file.temp_path());
          QImage cropped = crop_to_content(*figure, margin, Qt::white);
          *figure = QImage();
          if (!write_image(std::move(cropped), temp, format, dpi, error)) j.error = error.toStdString();
        });
    figure.reset();
    // The render's pages go back to the system, not only to the allocator.
    give_back_free_memory();
    if (!written) return;
    save_folders.remember(ZamrelSaveFolders::Kind::graph, path);
    dialogs_->show_info(master_, get_qtext("success"), get_qtext("graph_saved") + '\n' + path);
    log_("Graph saved to: " + path.toStdString());
  } catch (const std::exception& e) {
    dialogs_->show_error(master_, get_qtext("error"),
                        QString::fromStdString(format_text(get_text("save_graph_error"), e.what())));
  }
}
