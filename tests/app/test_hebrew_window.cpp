#include <qcustomplot.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "support/temp_settings.h"
#include "support/window_fixture.h"
#include "texts/zamrel_settings.h"
#include "table/zamrel_table_model.h"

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
  TempSettings settings;  // puts English back afterwards
};

TEST_F(HebrewWindow, EveryWidgetTextComesFromTheHebrewTable) {
  make_app();
  EXPECT_EQ(window->windowTitle(), hebrew("app_title"));
  const std::vector<std::pair<QAbstractButton*, const char*>> buttons = {
      {app->scan_btn, "scan"},           {app->start_btn, "start"},           {app->monitor_rb, "monitor"},
      {app->button_rb, "button"},        {app->swap_axes_cb, "swap_axes"},    {app->linear_fit_btn, "linear_fit"},
      {app->export_btn, "export_excel"}, {app->save_graph_btn, "save_graph"}, {app->settings_btn, "settings"},
      {app->res_buttons[0], "fast"},     {app->res_buttons[1], "balanced"},   {app->res_buttons[2], "best"},
      {app->res_buttons[3], "extreme"}};
  for (const auto& [button, key] : buttons) EXPECT_EQ(button->text(), hebrew(key)) << key;
  const std::vector<std::pair<QLabel*, const char*>> labels = {
      {app->status_text_label, "status"}, {app->status_label, "disconnected"}, {app->mode_label, "mode"},
      {app->voltage_label, "voltage"},    {app->current_label, "current"},     {app->res_label, "resolution"}};
  for (const auto& [label, key] : labels) EXPECT_EQ(label->text(), hebrew(key)) << key;
  EXPECT_EQ(app->live_frame->title(), hebrew("live_values"));
  EXPECT_EQ(app->graph_frame->title(), hebrew("graph"));
  EXPECT_EQ(app->table_frame->title(), hebrew("data_table"));
  EXPECT_EQ(app->log_frame->title(), hebrew("log"));
  const char* headings[] = {"time_s", "voltage_v", "current_ma"};
  for (int c = 0; c < 3; ++c)
    EXPECT_EQ(app->table_model->headerData(c, Qt::Horizontal, Qt::DisplayRole), hebrew(headings[c]));

  // Plot texts are in visual order, drawn without a second reordering.
  const QString lro = QChar(0x202D), pdf = QChar(0x202C);
  EXPECT_EQ(app->plot->title->text(), lro + QString::fromStdString(reorder_visual(get_text("vi_title"))) + pdf);
  EXPECT_EQ(app->canvas->xAxis->label(), lro + QString::fromStdString(reorder_visual(get_text("time_s"))) + pdf);
  EXPECT_NE(app->canvas->xAxis->label(), lro + hebrew("time_s") + pdf);
}

TEST_F(HebrewWindow, ScanRunAndPlotWorkInHebrew) {
  auto board = start_board();
  make_app({board->device_path()});
  scan_and_wait();
  EXPECT_EQ(app->status_label->text(), "● Connected (V:1, I:1)") << "the status texts stay English";
  const QStringList before = log_lines();
  EXPECT_EQ(before.filter(hebrew("sensors_ready")).size(), 1);

  app->start_btn->click();
  EXPECT_EQ(app->start_btn->text(), hebrew("stop"));
  ASSERT_TRUE(wait_until(
      [&] {
        return app->plot->line_voltage && app->plot->line_voltage->dataCount() >= 5 &&
               app->table_model->rowCount() >= 5;
      },
      15000));
  EXPECT_NE(app->voltage_value_label->text(), "--");
  app->start_btn->click();
  EXPECT_EQ(app->start_btn->text(), hebrew("start"));
  const QStringList lines = log_lines();
  EXPECT_EQ(lines.filter(hebrew("data_started")).size(), 1);
  EXPECT_TRUE(lines.last().endsWith(hebrew("data_stopped")));
}

}  // namespace
