#include <qcustomplot.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <QImageReader>
#include <QRegularExpression>
#include <QTextEdit>
#include <algorithm>
#include <utility>

#include "support/driver/export_driver.h"
#include "support/driver/inspection_driver.h"
#include "support/driver/monitor_driver.h"
#include "support/scratch_folder.h"
#include "support/settle_events.h"
#include "support/temp_settings.h"
#include "support/window_fixture.h"
#include "support/xlsx_reader.h"
#include "texts/zamrel_settings.h"
#include "plot/zamrel_annotation_box.h"
#include "plot/zamrel_figure_image.h"

// Test failures print colours by name.
inline void PrintTo(const QColor& colour, std::ostream* out) { *out << colour.name(QColor::HexArgb).toStdString(); }

namespace {

using nlohmann::json;

class Export : public WindowTest {
 protected:
  void SetUp() override {
    make_app();
    exporter().show_progress_after(0);  // every export shows its progress dialog
  }
  ZamrelExportDriver exporter() const { return ZamrelExportDriver(*win); }
  // The presses of the two buttons.
  void export_to_excel() { win->widgets().export_btn->click(); }
  void save_graph() { win->widgets().save_graph_btn->click(); }
  SensorPtr add_sensor(const std::string& type, const std::string& unit) { return win->add_sensor(type, unit); }
  void add_samples(const SensorPtr& sensor, const std::vector<double>& times, const std::vector<double>& values) {
    for (std::size_t k = 0; k < times.size(); ++k) win->add_sample(sensor, times[k], values[k]);
  }
  // Exports to `path` as the save dialog's answer; the rows of the first
  // board's sheet read back. Boards give the run's facts on "Run" after it;
  // an empty bench, the one table alone.
  json export_rows(const std::string& path) {
    dialogs->save_answer = QString::fromStdString(path);
    export_to_excel();
    auto sheets = read_xlsx(path);
    EXPECT_FALSE(sheets.empty());
    if (sheets.empty()) return json();
    EXPECT_EQ(sheets[0].name, "Sheet1");
    EXPECT_EQ(sheets.size(), win->sensors().empty() ? 1u : 2u);
    if (sheets.size() == 2) EXPECT_EQ(sheets[1].name, "Run");
    return sheets[0].rows;
  }
  QStringList messages() const {
    QStringList out;
    for (const QString& line : log_lines()) out << line.mid(11);
    return out;
  }
  // The kinds of what was shown, in order.
  QStringList shown_kinds() const {
    QStringList out;
    for (const auto& s : dialogs->shown) out << s.kind;
    return out;
  }
  ScratchFolder folder;
};

// The raw string needs its j delimiter: the text holds )" after each unit, which would end a plain
// R"( string early.
const json kMonitorHeadings = json::parse(R"j(["Time (s)", "Voltage (V)", "Current (mA)"])j");

TEST_F(Export, AsksForANameThenReportsAndLogsTheWorkbook) {
  win->pretend_mode(ZamrelMode::button);
  exporter().pretend_captured({{3.301, 2.5}, {120.25, 80.0}});
  int lines_while_box_open = -1;
  dialogs->while_open = [&] { lines_while_box_open = static_cast<int>(log_lines().size()); };
  const std::string path = folder.file("points.xlsx");
  const json rows = export_rows(path);
  EXPECT_EQ(rows, json::parse(R"j([["Voltage (V)", "Current (mA)"], [3.301, 120.25], [2.5, 80]])j"));

  ASSERT_EQ(shown_kinds(), (QStringList{"save", "progress", "info"}));
  EXPECT_EQ(dialogs->shown[0].title, "Export to Excel");
  EXPECT_TRUE(QRegularExpression(R"(^Excel files \(\*\.xlsx\)\|xlsx\|Zamrel_\d{8}_\d{6}\.xlsx$)")
                  .match(dialogs->shown[0].message)
                  .hasMatch())
      << dialogs->shown[0].message.toStdString();
  EXPECT_EQ(dialogs->shown[2].title, "Export Complete");
  EXPECT_EQ(dialogs->shown[2].message, QString::fromStdString("Data exported to:\n" + path));
  // The line comes after the box is closed.
  EXPECT_EQ(lines_while_box_open, 0);
  EXPECT_EQ(messages(), QStringList{QString::fromStdString("Data exported to: " + path)});

  exporter().pretend_captured({});
  EXPECT_EQ(export_rows(folder.file("none.xlsx")), json::parse(R"j([["Voltage (V)", "Current (mA)"]])j"));
}

TEST_F(Export, MonitorRowsFromTheHistoriesWhateverTheUnits) {
  // No sensor at all: headings only.
  EXPECT_EQ(export_rows(folder.file("no_board.xlsx")), json::array({kMonitorHeadings}));

  // No Voltage sensor: a row of each current sample, its voltage cell empty.
  SensorPtr i = add_sensor("Current", "A");
  add_samples(i, {0.25, 0.75}, {0.125, 0.5});
  EXPECT_EQ(export_rows(folder.file("no_voltage.xlsx")),
            json::parse(R"j([["Time (s)", "Voltage (V)", "Current (mA)"], [0.25, null, 0.125], [0.75, null, 0.5]])j"));

  // A Voltage sensor whose history is empty: headings only.
  SensorPtr v = add_sensor("Voltage", "mV");
  EXPECT_EQ(export_rows(folder.file("empty.xlsx")), json::array({kMonitorHeadings}));

  // mV and A: the headings stay, the numbers are as stored; the tie at 0.5
  // takes the earlier current sample.
  add_samples(v, {0.0, 0.5, 1.0}, {3301.0, 3302.5, 3299.75});
  const json expected = json::parse(
      R"j([["Time (s)", "Voltage (V)", "Current (mA)"], [0, 3301, 0.125], [0.5, 3302.5, 0.125], [1, 3299.75, 0.5]])j");
  EXPECT_EQ(export_rows(folder.file("both.xlsx")), expected);
}

TEST_F(Export, MonitorRowsWithoutACurrentSensorLeaveItsCellsEmpty) {
  SensorPtr v = add_sensor("Voltage", "V");
  add_samples(v, {0.04, 0.08}, {3.3, 3.301});
  // The third column stays in place with null for an empty cell, so the sheet has the same shape
  // with or without a current sensor.
  const json expected =
      json::parse(R"j([["Time (s)", "Voltage (V)", "Current (mA)"], [0.04, 3.3, null], [0.08, 3.301, null]])j");
  EXPECT_EQ(export_rows(folder.file("v.xlsx")), expected);
}

TEST_F(Export, ANameWithoutExtensionGetsTheDefaultOne) {
  win->pretend_mode(ZamrelMode::button);
  dialogs->save_answer = QString::fromStdString(folder.file("typed"));
  export_to_excel();
  EXPECT_EQ(folder.names(), std::vector<std::string>{"typed.xlsx"});
  EXPECT_EQ(read_xlsx(folder.file("typed.xlsx"))[0].rows.size(), 1u);

  dialogs->save_answer = QString::fromStdString(folder.file("graph"));
  save_graph();
  EXPECT_EQ(folder.names(), (std::vector<std::string>{"graph.png", "typed.xlsx"}));
}

TEST_F(Export, CancellingTheNameShowsAndLogsNothing) {
  dialogs->save_answer.clear();
  export_to_excel();
  save_graph();
  EXPECT_EQ(shown_kinds(), (QStringList{"save", "save"}));
  EXPECT_EQ(dialogs->shown[1].title, "Save Graph");
  EXPECT_TRUE(
      QRegularExpression(R"(^PNG files \(\*\.png\);JPEG files \(\*\.jpg\)\|png\|Zamrel_Graph_\d{8}_\d{6}\.png$)")
          .match(dialogs->shown[1].message)
          .hasMatch())
      << dialogs->shown[1].message.toStdString();
  EXPECT_TRUE(log_lines().isEmpty());
}

TEST_F(Export, AFolderThatCannotBeWrittenShowsTheErrorAndLogsNothing) {
  win->pretend_mode(ZamrelMode::button);
  dialogs->save_answer = QString::fromStdString(folder.file("x.xlsx"));
  {
    UnwritableFolder locked(folder.path());
    export_to_excel();
  }
  ASSERT_EQ(shown_kinds(), (QStringList{"save", "error"}));
  EXPECT_EQ(dialogs->shown[1].title, "Export Error");
  EXPECT_TRUE(dialogs->shown[1].message.startsWith("Error exporting: Cannot create a file in"));
  EXPECT_TRUE(dialogs->shown[1].message.endsWith("Permission denied")) << dialogs->shown[1].message.toStdString();
  EXPECT_TRUE(log_lines().isEmpty());
  EXPECT_TRUE(folder.names().empty());
}

// A file the user made read-only gets the error box and stays byte for byte;
// a writable one is replaced and keeps its permission bits.
TEST_F(Export, AReadOnlyTargetStaysAndAWritableOneKeepsItsMode) {
  win->pretend_mode(ZamrelMode::button);
  const std::string locked = folder.file("locked.xlsx");
  write_bytes(locked, "the user's own");
  ::chmod(locked.c_str(), 0444);
  dialogs->save_answer = QString::fromStdString(locked);
  {
    NoPermissionOverride as_a_user;
    export_to_excel();
  }
  ASSERT_EQ(shown_kinds(), (QStringList{"save", "error"}));
  EXPECT_TRUE(dialogs->shown[1].message.endsWith("Permission denied")) << dialogs->shown[1].message.toStdString();
  EXPECT_EQ(read_bytes(locked), "the user's own");
  struct stat st {};
  ASSERT_EQ(::stat(locked.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0444u);

  dialogs->shown.clear();
  const std::string shared = folder.file("shared.xlsx");
  write_bytes(shared, "old");
  ::chmod(shared.c_str(), 0640);
  dialogs->save_answer = QString::fromStdString(shared);
  export_to_excel();
  ASSERT_EQ(shown_kinds(), (QStringList{"save", "progress", "info"}));
  ASSERT_EQ(::stat(shared.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_NE(read_bytes(shared), "old");
}

// Only regular files (and new names) are written: a FIFO, a device node, a
// socket or a folder in the target's place, or where its link points, gets
// the error box and is left as it was, for Export and Save Graph alike.
TEST_F(Export, ATargetThatIsNoRegularFileGetsTheErrorBoxAndIsLeftAlone) {
  win->pretend_mode(ZamrelMode::button);
  const std::string fifo = folder.file("pipe.xlsx");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const std::string dir = folder.file("folder.xlsx");
  ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
  const std::string socket_path = folder.file("socket.png");
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_path.c_str());
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const std::string link = folder.file("link.png");
  ASSERT_EQ(::symlink(fifo.c_str(), link.c_str()), 0);
  std::vector<std::pair<std::string, mode_t>> targets = {
      {fifo, S_IFIFO}, {dir, S_IFDIR}, {socket_path, S_IFSOCK}, {link, S_IFIFO}};
  // A device node of its own, the same device as /dev/null: only root makes one.
  const std::string device = folder.file("device.xlsx");
  if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) targets.push_back({device, S_IFCHR});
  for (const auto& [path, type] : targets) {
    SCOPED_TRACE(path);
    dialogs->shown.clear();
    dialogs->save_answer = QString::fromStdString(path);
    const bool image = path.size() > 4 && path.substr(path.size() - 4) == ".png";
    if (image) {
      save_graph();
    } else {
      export_to_excel();
    }
    ASSERT_EQ(shown_kinds(), (QStringList{"save", "error"}));
    EXPECT_TRUE(dialogs->shown[1].message.endsWith("not a regular file")) << dialogs->shown[1].message.toStdString();
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & S_IFMT, type);
  }
  struct stat st {};
  ASSERT_EQ(::lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_TRUE(log_lines().isEmpty());
  ::close(sock);
}

TEST_F(Export, AWriteThatFailsPartWayShowsTheErrorWithTheOldFileIntact) {
  SensorPtr v = add_sensor("Voltage", "V");
  std::vector<double> times(100000), values(100000, 3.3);
  for (std::size_t k = 0; k < times.size(); ++k) times[k] = 0.04 * static_cast<double>(k);
  add_samples(v, times, values);
  const std::string path = folder.file("run.xlsx");
  write_bytes(path, "the earlier export");
  std::vector<std::string> while_box_open;
  dialogs->while_open = [&] { while_box_open = folder.names(); };
  dialogs->save_answer = QString::fromStdString(path);
  {
    FileSizeLimit limit(64 * 1024);
    export_to_excel();
  }
  ASSERT_EQ(shown_kinds(), (QStringList{"save", "progress", "error"}));
  EXPECT_EQ(dialogs->shown[2].title, "Export Error");
  EXPECT_TRUE(dialogs->shown[2].message.startsWith("Error exporting: ")) << dialogs->shown[2].message.toStdString();
  EXPECT_TRUE(dialogs->shown[2].message.endsWith("File too large")) << dialogs->shown[2].message.toStdString();
  EXPECT_TRUE(log_lines().isEmpty());
  EXPECT_EQ(read_bytes(path), "the earlier export");
  EXPECT_EQ(while_box_open, std::vector<std::string>{"run.xlsx"});
  EXPECT_EQ(folder.names(), std::vector<std::string>{"run.xlsx"});
}

// A long export: the window's event loop turns and the mutex is free while
// it writes; Cancel leaves the old file and reports nothing.
TEST_F(Export, ALongExportKeepsTheWindowGoingAndCancelLeavesTheOldFile) {
  SensorPtr v = add_sensor("Voltage", "V");
  SensorPtr i = add_sensor("Current", "mA");
  std::vector<double> times(200000), values(200000, 3.3);
  for (std::size_t k = 0; k < times.size(); ++k) times[k] = 0.04 * static_cast<double>(k);
  add_samples(v, times, values);
  add_samples(i, times, values);
  const std::string path = folder.file("run.xlsx");
  write_bytes(path, "the earlier export");

  bool posted_ran = false;
  int updates = 0, lock_free = 0;
  win->link_post([&] { posted_ran = true; });
  dialogs->on_progress = [&] {
    ++updates;
    // Presses while it runs start nothing.
    export_to_excel();
    save_graph();
    if (win->link_lock_free()) ++lock_free;
    dialogs->cancel_progress = true;
  };
  dialogs->save_answer = QString::fromStdString(path);
  export_to_excel();

  EXPECT_TRUE(posted_ran);
  EXPECT_GE(updates, 1);
  EXPECT_EQ(lock_free, updates);
  EXPECT_EQ(shown_kinds(), (QStringList{"save", "progress"}));
  EXPECT_EQ(dialogs->shown[1].title, "Export to Excel");
  EXPECT_TRUE(log_lines().isEmpty());
  EXPECT_EQ(read_bytes(path), "the earlier export");
  // The temporary file goes once the writer has noticed the cancel.
  EXPECT_TRUE(wait_until([&] { return folder.names() == std::vector<std::string>{"run.xlsx"}; }, 30000));
}

TEST_F(Export, GraphImageAt300DpiCroppedInTheFormatOfItsExtension) {
  const QSize canvas_size = win->widgets().canvas->size();
  const QImage full = render_figure(win->widgets().canvas, 3.0);
  EXPECT_EQ(full.size(), canvas_size * 3);

  const QImage screen_before = win->widgets().canvas->grab().toImage();
  struct Case {
    const char* name;
    QByteArray format;
  };
  for (const Case& c : {Case{"g.png", "png"}, Case{"g.jpg", "jpeg"}, Case{"G.PNG", "png"}}) {
    dialogs->shown.clear();
    const std::string path = folder.file(c.name);
    dialogs->save_answer = QString::fromStdString(path);
    save_graph();
    ASSERT_EQ(shown_kinds(), (QStringList{"save", "progress", "info"})) << c.name;
    EXPECT_EQ(dialogs->shown[2].title, "Success");
    EXPECT_EQ(dialogs->shown[2].message, QString::fromStdString("Graph saved to:\n" + path));
    EXPECT_EQ(messages().last(), QString::fromStdString("Graph saved to: " + path));

    QImageReader reader(QString::fromStdString(path));
    EXPECT_EQ(reader.format(), c.format) << c.name;
    const QImage image = reader.read();
    ASSERT_FALSE(image.isNull()) << c.name;
    // Cropped to the drawn content with its margin: no larger than the full render, not much smaller.
    EXPECT_LE(image.width(), full.width());
    EXPECT_LE(image.height(), full.height());
    EXPECT_GT(image.width(), full.width() * 8 / 10);
    EXPECT_GT(image.height(), full.height() * 8 / 10);
    EXPECT_NEAR(image.dotsPerMeterX() * 0.0254, 300.0, 1.0);
  }
  EXPECT_EQ(win->widgets().canvas->grab().toImage(), screen_before);
}

// A canvas too large for 300 dpi within the bound is saved smaller, at the
// resolution its file states; smaller ones keep 300 dpi.
TEST(FigureScale, ThreeHundredDpiUpToTheBound) {
  // 858 x 525 at 3x is about 4.05 million pixels, under the bound of 50 million, so the wanted
  // scale comes back unchanged.
  EXPECT_EQ(figure_scale(858, 525, 3.0, 50e6), 3.0);
  // 7592 x 5728 is about 43.5 million pixels and nine times that at 3x. The scale that just fits
  // is the square root of 50 / 43.5, about 1.07, because it applies to both sides.
  const double scale = figure_scale(7592, 5728, 3.0, 50e6);
  EXPECT_LT(scale, 3.0);
  EXPECT_NEAR(7592 * scale * 5728 * scale, 50e6, 1e3);
  // An empty canvas has no area to divide the bound by; it keeps the wanted scale.
  EXPECT_EQ(figure_scale(0, 100, 3.0, 50e6), 3.0);
}

TEST_F(Export, AHugeWindowsGraphIsSavedWithinTheBoundAtTheDpiItStates) {
  win->window()->resize(3600, 2600);
  ASSERT_TRUE(settle_events()) << "the window never finished its layout";
  const QSize canvas = win->widgets().canvas->size();
  ASSERT_GT(double(canvas.width()) * canvas.height() * 9, 50e6) << "the canvas is over the bound at 300 dpi";
  const std::string path = folder.file("huge.png");
  dialogs->save_answer = QString::fromStdString(path);
  save_graph();
  ASSERT_EQ(shown_kinds(), (QStringList{"save", "progress", "info"}));
  QImageReader reader(QString::fromStdString(path));
  reader.setAllocationLimit(0);  // the reader's own limit is below the bound
  const QImage image = reader.read();
  ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
  const double scale = figure_scale(canvas.width(), canvas.height(), 3.0, 50e6);
  EXPECT_LE(double(image.width()) * image.height(), 50e6);
  EXPECT_GT(image.width(), canvas.width() * scale * 0.8);
  EXPECT_NEAR(image.dotsPerMeterX() * 0.0254, 100 * scale, 1.0);
}

TEST_F(Export, AnUnknownImageExtensionShowsTheErrorBox) {
  dialogs->save_answer = QString::fromStdString(folder.file("graph.bmp"));
  save_graph();
  ASSERT_EQ(shown_kinds(), (QStringList{"save", "error"}));
  EXPECT_EQ(dialogs->shown[1].title, "Error");
  EXPECT_TRUE(dialogs->shown[1].message.startsWith("Error saving graph: unknown image format \"bmp\""));
  EXPECT_TRUE(log_lines().isEmpty());
  EXPECT_TRUE(folder.names().empty());
}

// The top left corner of what differs from white: where the crop's margin is
// measured from, in the render and in the file alike.
QPoint ink_corner(const QImage& source) {
  // A 32-bit format, so that a scan line can be read as QRgb values.
  const QImage image = source.convertToFormat(QImage::Format_RGB32);
  int left = image.width(), top = image.height();
  for (int y = 0; y < image.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < left; ++x) {
      // The top byte is forced on both sides of the comparison, so only the colour decides. Even a
      // faintly tinted pixel counts as ink.
      if ((line[x] | 0xff000000u) != 0xffffffffu) {
        left = x;
        top = std::min(top, y);
        break;
      }
    }
  }
  return {left, top};
}

// A point selected on a Monitor run: both of its markers and its box are in
// the saved image where the screen draws them, three times as large.
TEST_F(Export, TheImageHoldsTheSelectedPoint) {
  win->window()->resize(1200, 800);
  SensorPtr v = add_sensor("Voltage", "V");
  SensorPtr i = add_sensor("Current", "mA");
  std::vector<double> times, volts, milliamps;
  for (int k = 0; k < 8; ++k) {
    times.push_back(0.1 * k);
    volts.push_back(3.0 + 0.1 * k);
    milliamps.push_back(100.0 - 5.0 * k);
  }
  add_samples(v, times, volts);
  add_samples(i, times, milliamps);
  win->pretend_running(true);  // one refresh pass of a running view draws the lines
  ZamrelMonitorDriver(*win).refresh_pass();
  win->pretend_running(false);
  // Voltage high on the axes, current low: the markers and the box stay apart.
  QCustomPlot* canvas = win->widgets().canvas;
  canvas->xAxis->setRange(-0.1, 0.8);
  canvas->yAxis->setRange(2.0, 4.0);
  canvas->yAxis2->setRange(0.0, 400.0);
  const int k = 3;
  exporter().mark_voltage_point(k);
  ASSERT_TRUE(settle_events());
  canvas->replot(QCustomPlot::rpImmediateRefresh);
  const ZamrelInspectionDriver marks(*win);
  ASSERT_TRUE(marks.marker() && marks.current_line_marker() && marks.annotation());

  auto centre = [](QCPGraph* marker) {
    const auto point = marker->data()->at(0);
    return QPointF(marker->keyAxis()->coordToPixel(point->key), marker->valueAxis()->coordToPixel(point->value));
  };
  const QPointF voltage_at = centre(marks.marker());
  const QPointF current_at = centre(marks.current_line_marker());
  EXPECT_EQ(voltage_at, QPointF(canvas->xAxis->coordToPixel(0.3), canvas->yAxis->coordToPixel(3.3)));
  EXPECT_EQ(current_at, QPointF(canvas->xAxis->coordToPixel(0.3), canvas->yAxis2->coordToPixel(85.0)));
  const double radius = marks.marker()->scatterStyle().size() / 2;
  const QPointF box_corner = marks.annotation()->position->pixelPosition();  // its lower left

  const QImage screen_before = canvas->grab().toImage();
  const std::string path = folder.file("selected.png");
  dialogs->save_answer = QString::fromStdString(path);
  save_graph();
  ASSERT_EQ(shown_kinds(), (QStringList{"save", "progress", "info"}));
  const QImage saved = QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(saved.isNull());

  // The file is the render at 3x cut to its content: a screen pixel p lies
  // at 3p - offset in it.
  const QImage full = render_figure(canvas, 3.0).convertToFormat(QImage::Format_RGB32);
  const QPoint offset = ink_corner(full) - ink_corner(saved);
  EXPECT_EQ(saved, full.copy(QRect(offset, saved.size())));
  auto in_file = [&](const QPointF& screen) { return saved.pixelColor((screen * 3).toPoint() - offset); };

  // Each marker: its edge a radius below the point, away from the line, and
  // its white fill over the line at the centre.
  for (const auto& [at, edge] : {std::pair{voltage_at, QColor("#1f77b4")}, std::pair{current_at, QColor("#ff7f0e")}}) {
    EXPECT_EQ(in_file(at + QPointF(0, radius)), edge) << at.x() << ", " << at.y();
    EXPECT_EQ(in_file(at), QColor(Qt::white)) << at.x() << ", " << at.y();
  }
  // The box: its bottom edge right of the rounded corner, its left edge above it.
  EXPECT_EQ(in_file(box_corner + QPointF(20, 0)), QColor("#333333"));
  EXPECT_EQ(in_file(box_corner + QPointF(0, -15)), QColor("#333333"));

  EXPECT_EQ(canvas->grab().toImage(), screen_before);
  EXPECT_TRUE(marks.marker() && marks.current_line_marker() && marks.annotation());
}

// In Hebrew the dialog titles and the boxes are Hebrew; the file types, the
// workbook's headings and the log lines stay English.
TEST(HebrewExport, TitlesAndBoxesFollowTheLanguageTheRestStaysEnglish) {
  TempSettings settings;  // puts English back afterwards
  settings.write("{\"language\": \"he\"}");
  load_startup_language();
  ASSERT_EQ(get_language(), "he");
  ZamrelWindowDriver win;
  ScriptedDialogs* dialogs = &win.dialogs();
  ZamrelExportDriver exporter(win);
  exporter.show_progress_after(0);
  win.pretend_mode(ZamrelMode::button);
  exporter.pretend_captured({{3.3}, {120.0}});
  ScratchFolder folder;
  const std::string workbook = folder.file("he.xlsx"), image = folder.file("he.png");
  dialogs->save_answer = QString::fromStdString(workbook);
  win.widgets().export_btn->click();
  dialogs->save_answer = QString::fromStdString(image);
  win.widgets().save_graph_btn->click();
  dialogs->save_answer = QString::fromStdString(folder.file("he.gif"));
  win.widgets().save_graph_btn->click();

  auto he = [](const char* key) { return QString::fromStdString(get_text(key)); };
  ASSERT_EQ(dialogs->shown.size(), 8u);
  EXPECT_EQ(dialogs->shown[0].title, he("export_to_excel_title"));
  EXPECT_TRUE(dialogs->shown[0].message.startsWith("Excel files (*.xlsx)|xlsx|Zamrel_"));
  EXPECT_EQ(dialogs->shown[1].title, he("export_to_excel_title"));  // the progress dialog
  EXPECT_EQ(dialogs->shown[2].title, he("export_complete_title"));
  EXPECT_EQ(dialogs->shown[2].message, he("export_complete") + '\n' + QString::fromStdString(workbook));
  EXPECT_EQ(dialogs->shown[3].title, he("save_graph_title"));
  EXPECT_TRUE(dialogs->shown[3].message.startsWith("PNG files (*.png);JPEG files (*.jpg)|png|Zamrel_Graph_"));
  EXPECT_EQ(dialogs->shown[5].title, he("success"));
  EXPECT_EQ(dialogs->shown[5].message, he("graph_saved") + '\n' + QString::fromStdString(image));
  EXPECT_EQ(dialogs->shown[7].kind, "error");
  EXPECT_EQ(dialogs->shown[7].title, he("error"));
  EXPECT_TRUE(dialogs->shown[7].message.startsWith(
      QString::fromStdString(format_text(get_text("save_graph_error"), "unknown image format"))));
  EXPECT_NE(he("success"), "Success");

  const QStringList lines = win.log_lines();
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines[0].mid(11), QString::fromStdString("Data exported to: " + workbook));
  EXPECT_EQ(lines[1].mid(11), QString::fromStdString("Graph saved to: " + image));
  const json expected = json::parse(R"j([["Voltage (V)", "Current (mA)"], [3.3, 120]])j");
  EXPECT_EQ(read_xlsx(workbook)[0].rows, expected);
}

struct CropCase {
  const char* name;
  QRect content;
  int margin;
  QSize size;
  QPoint at;  // where the content's corner lands
};

TEST(CropToContent, TheContentWithItsMargin) {
  // Inside, the margin of 5 fits on all sides: 11 + 10 = 21 wide and 6 + 10 = 16 high. At the edge
  // there is no room on the left, above or below, so only the right side grows, 4 + 3 = 7, and the
  // height stays 80. With nothing drawn the whole image is kept.
  for (const CropCase& c : {CropCase{"inside", QRect(30, 20, 11, 6), 5, QSize(21, 16), QPoint(5, 5)},
                            CropCase{"at the edge", QRect(0, 0, 4, 80), 3, QSize(7, 80), QPoint(0, 0)},
                            CropCase{"nothing drawn", QRect(), 5, QSize(100, 80), QPoint()}}) {
    QImage image(100, 80, QImage::Format_RGB32);
    image.fill(Qt::white);
    // QRect's bottom and right are the last pixels inside it, hence <=. For the empty QRect they
    // are -1, so nothing is painted.
    for (int y = c.content.top(); y <= c.content.bottom(); ++y) {
      for (int x = c.content.left(); x <= c.content.right(); ++x) image.setPixelColor(x, y, Qt::red);
    }
    const QImage out = crop_to_content(image, c.margin, Qt::white);
    EXPECT_EQ(out.size(), c.size) << c.name;
    if (c.content.isEmpty()) continue;
    EXPECT_EQ(out.pixelColor(c.at), QColor(Qt::red)) << c.name;
    // The opposite corner, to show that no content was cut: (15, 10) in the first case. The pixel
    // checked next, just right of the content's top edge, must already be margin.
    EXPECT_EQ(out.pixelColor(c.at + QPoint(c.content.width() - 1, c.content.height() - 1)), QColor(Qt::red)) << c.name;
    EXPECT_EQ(out.pixelColor(c.at + QPoint(c.content.width(), 0)), QColor(Qt::white)) << c.name;
  }
}

}  // namespace
