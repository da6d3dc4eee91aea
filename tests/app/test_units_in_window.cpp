// A board whose units change during a run, seen through the window: the
// live panel follows the board, everything else holds volts and milliamperes.
#include <qcustomplot.h>

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "app/zamrel_settings_dialog.h"
#include "plot/zamrel_annotation_box.h"
#include "plot/zamrel_dense_graph.h"
#include "support/driver/inspection_driver.h"
#include "support/driver/monitor_driver.h"
#include "support/driver/settings_driver.h"
#include "support/driver/table_driver.h"
#include "support/scratch_folder.h"
#include "support/window_fixture.h"
#include "support/xlsx_reader.h"
#include "table/zamrel_sample_table.h"
#include "table/zamrel_table_model.h"

namespace {

class UnitsInWindow : public WindowTest {
 protected:
  std::size_t voltage_samples() {
    SensorPtr v = win->voltage_sensor();
    return v ? win->history(v).value.size() : 0;
  }
  // Waits for new readings, so that a change made next falls between two.
  void wait_for_more(std::size_t more) {
    const std::size_t target = voltage_samples() + more;
    ASSERT_TRUE(wait_until([&] { return voltage_samples() >= target; }, 10000));
  }
  void set_units(bool millivolts, bool amperes) {
    win->widgets().settings_btn->click();
    ZamrelSettingsDialog* d = ZamrelSettingsDriver(*win).dialog();
    ASSERT_TRUE(d);
    (millivolts ? d->volt_mv_rb : d->volt_v_rb)->click();
    (amperes ? d->curr_a_rb : d->curr_ma_rb)->click();
    d->close_btn->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  ScratchFolder folder;
};

TEST_F(UnitsInWindow, MillivoltsHalfwayLeaveGraphTableBoxAndWorkbookInVolts) {
  auto board = start_board();  // 3.30 V and 120 mA, with noise
  make_app({board->device_path()});
  auto w = win->widgets();
  const ZamrelMonitorDriver monitor(*win);
  const ZamrelInspectionDriver inspection(*win);
  ZamrelTableDriver table(*win);
  scan_and_wait();
  w.start_btn->click();
  ASSERT_TRUE(win->is_running());
  wait_for_more(5);
  set_units(true, true);
  ASSERT_TRUE(board->wait_for_command("UNIT:A!", 5.0));
  wait_for_more(5);
  // The live panel shows the board's reading beside the board's unit, once
  // the readings posted after the change have reached it.
  wait_until(
      [&] {
        return w.voltage_unit_label->text() == "mV" && w.voltage_value_label->text().toDouble() > 3000.0 &&
               w.current_unit_label->text() == "A" && w.current_value_label->text().toDouble() < 1.0;
      },
      20000);
  EXPECT_EQ(w.voltage_unit_label->text(), "mV");
  EXPECT_GT(w.voltage_value_label->text().toDouble(), 3000.0) << w.voltage_value_label->text().toStdString();
  EXPECT_EQ(w.current_unit_label->text(), "A");
  EXPECT_LT(w.current_value_label->text().toDouble(), 1.0) << w.current_value_label->text().toStdString();
  set_units(false, false);
  ASSERT_TRUE(board->wait_for_command("UNIT:MA!", 5.0));
  wait_for_more(5);
  w.start_btn->click();  // Stop: the table catches up with every pair
  ASSERT_FALSE(win->is_running());

  // The graph: both lines and both axes in volts and milliamperes.
  const DataHistory* voltage_line = monitor.voltage_line()->samples().get();
  const DataHistory* current_line = monitor.current_line()->samples().get();
  ASSERT_GT(voltage_line->value.size(), 10u);
  for (double v : voltage_line->value) ASSERT_NEAR(v, 3.30, 0.05);
  for (double i : current_line->value) ASSERT_NEAR(i, 120, 12);
  EXPECT_LT(w.canvas->yAxis->range().upper, 10.0);
  EXPECT_GT(monitor.twin_axis()->range().lower, 10.0);

  // The table: one row per pair, in V and mA.
  const int rows = table.row_count();
  ASSERT_EQ(static_cast<std::size_t>(rows), std::min(voltage_line->value.size(), current_line->value.size()));
  for (int r = 0; r < rows; ++r) {
    ASSERT_NEAR(table.cell_text(r, 1).toDouble(), 3.30, 0.05) << "row " << r;
    ASSERT_NEAR(table.cell_text(r, 2).toDouble(), 120, 12) << "row " << r;
  }

  // The box of a point measured in millivolts reads volts.
  const int middle = rows / 2;
  table.select_row(middle);
  ASSERT_TRUE(inspection.annotation());
  const QStringList box = inspection.annotation()->text().split('\n');
  ASSERT_EQ(box.size(), 3);
  EXPECT_TRUE(box[1].startsWith("V = 3.") && box[1].endsWith(" V")) << box[1].toStdString();
  EXPECT_TRUE(box[2].startsWith("I = 1") && box[2].endsWith(" mA")) << box[2].toStdString();

  // The workbook: volts throughout, every sample of the run.
  const std::string path = folder.file("run.xlsx");
  win->dialogs().save_answer = QString::fromStdString(path);
  w.export_btn->click();
  const auto sheets = read_xlsx(path);
  // The board's table, then the run's facts, then each unit change as a mark.
  ASSERT_EQ(sheets.size(), 3u);
  EXPECT_EQ(sheets[1].name, "Run");
  EXPECT_EQ(sheets[2].name, "Marks");
  const nlohmann::json changes = {{"Board B7E2 Voltage unit set to mV"}, {"Board B7E2 Current unit set to A"},
                                  {"Board B7E2 Voltage unit set to V"}, {"Board B7E2 Current unit set to mA"}};
  nlohmann::json marked;
  for (std::size_t r = 1; r < sheets[2].rows.size(); ++r) marked.push_back({sheets[2].rows[r][1]});
  EXPECT_EQ(marked, changes);
  const auto& written = sheets[0].rows;
  ASSERT_EQ(written.size(), voltage_samples() + 1);
  EXPECT_EQ(written[0][1], "Voltage (V)");
  for (std::size_t r = 1; r < written.size(); ++r) {
    ASSERT_NEAR(written[r][1].get<double>(), 3.30, 0.05) << "row " << r;
    ASSERT_NEAR(written[r][2].get<double>(), 120, 12) << "row " << r;
  }
}

}  // namespace
