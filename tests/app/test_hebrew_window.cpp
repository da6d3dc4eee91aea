#include <qcustomplot.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "plot/zamrel_dense_graph.h"
#include "support/driver/monitor_driver.h"
#include "support/driver/table_driver.h"
#include "support/temp_settings.h"
#include "support/window_fixture.h"
#include "table/zamrel_table_model.h"
#include "texts/zamrel_settings.h"

namespace {

QString hebrew(const char* key) {
  for (const auto& [k, text] : TRANSLATIONS.at("he")) {
    if (k == key) return QString::fromStdString(text);
  }
  ADD_FAILURE() << "no Hebrew text for " << key;
  return {};
}

class HebrewWindow : public WindowTest {
 protected:
  void SetUp() override {
    settings.write("{\"language\": \"he\"}");
    load_startup_language();
    ASSERT_EQ(get_language(), "he");
  }
  ZamrelMonitorDriver monitor() const { return ZamrelMonitorDriver(*win); }
  ZamrelTableDriver table() const { return ZamrelTableDriver(*win); }
  TempSettings settings;  // puts English back afterwards
};

TEST_F(HebrewWindow, EveryWidgetTextComesFromTheHebrewTable) {
  make_app();
  auto w = win->widgets();
  QMainWindow* main_window = win->window();
  EXPECT_EQ(main_window->windowTitle(), hebrew("app_title"));
  const std::vector<std::pair<QAbstractButton*, const char*>> buttons = {
      {w.scan_btn, "scan"},           {w.start_btn, "start"},           {w.monitor_rb, "monitor"},
      {w.button_rb, "button"},        {w.swap_axes_cb, "swap_axes"},    {w.linear_fit_btn, "linear_fit"},
      {w.export_btn, "export_excel"}, {w.save_graph_btn, "save_graph"}, {w.settings_btn, "settings"},
      {w.res_buttons[0], "fast"},     {w.res_buttons[1], "balanced"},   {w.res_buttons[2], "best"},
      {w.res_buttons[3], "extreme"}};
  for (const auto& [button, key] : buttons) EXPECT_EQ(button->text(), hebrew(key)) << key;
  const std::vector<std::pair<QLabel*, const char*>> labels = {
      {w.status_text_label, "status"}, {w.status_label, "disconnected"}, {w.mode_label, "mode"},
      {w.voltage_label, "voltage"},    {w.current_label, "current"},     {w.res_label, "resolution"}};
  for (const auto& [label, key] : labels) EXPECT_EQ(label->text(), hebrew(key)) << key;
  EXPECT_EQ(w.live_frame->title(), hebrew("live_values"));
  EXPECT_EQ(w.graph_frame->title(), hebrew("graph"));
  EXPECT_EQ(w.table_frame->title(), hebrew("data_table"));
  EXPECT_EQ(w.log_frame->title(), hebrew("log"));
  const char* headings[] = {"time_s", "voltage_v", "current_ma"};
  for (int c = 0; c < 3; ++c) EXPECT_EQ(table().heading(c), hebrew(headings[c]));

  // Plot texts are in visual order, drawn without a second reordering.
  const QString lro = QChar(0x202D), pdf = QChar(0x202C);
  EXPECT_EQ(monitor().title(), lro + QString::fromStdString(reorder_visual(get_text("vi_title"))) + pdf);
  EXPECT_EQ(w.canvas->xAxis->label(), lro + QString::fromStdString(reorder_visual(get_text("time_s"))) + pdf);
  EXPECT_NE(w.canvas->xAxis->label(), lro + hebrew("time_s") + pdf);
}

TEST_F(HebrewWindow, ScanRunAndPlotWorkInHebrew) {
  auto board = start_board();
  make_app({board->device_path()});
  auto w = win->widgets();
  scan_and_wait();
  EXPECT_EQ(w.status_label->text(), "● Connected (V:1, I:1)") << "the status texts stay English";
  const QStringList before = log_lines();
  EXPECT_EQ(before.filter(hebrew("sensors_ready")).size(), 1);

  w.start_btn->click();
  EXPECT_EQ(w.start_btn->text(), hebrew("stop"));
  ASSERT_TRUE(wait_until(
      [&] {
        const ZamrelDenseGraph* line = monitor().voltage_line();
        return line && line->dataCount() >= 5 && table().row_count() >= 5;
      },
      15000));
  EXPECT_NE(w.voltage_value_label->text(), "--");
  w.start_btn->click();
  EXPECT_EQ(w.start_btn->text(), hebrew("start"));
  const QStringList lines = log_lines();
  EXPECT_EQ(lines.filter(hebrew("data_started")).size(), 1);
  EXPECT_TRUE(lines.last().endsWith(hebrew("data_stopped")));
}

}  // namespace
