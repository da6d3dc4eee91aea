// A board that names a long unit: the live panel cuts the unit short and
// keeps its resolution buttons whole, in either language.
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>

#include "support/settle_events.h"
#include "support/temp_settings.h"
#include "support/window_fixture.h"
#include "texts/zamrel_settings.h"
#include "widgets/zamrel_elided_label.h"

namespace {

struct UnitCase {
  const char* name;
  std::string voltage_unit, current_unit;
  bool cut;  // whether the panel has to cut the units short
};

class LongUnits : public WindowTest {
 protected:
  // A window in `language` whose boards report these units.
  void show_units(const std::string& language, const UnitCase& c) {
    settings.write("{\"language\": \"" + language + "\"}");
    load_startup_language();
    ASSERT_EQ(get_language(), language);
    make_app();
    ASSERT_TRUE(settle_events()) << "the window never finished its layout";
    width_before = win->window()->width();
    win->add_sensor("Voltage", c.voltage_unit);
    win->add_sensor("Current", c.current_unit);
    win->link_sensor_dropdowns();
    ASSERT_TRUE(settle_events()) << "the window never finished its layout";
  }
  TempSettings settings;  // puts English back afterwards
  int width_before = 0;
};

TEST_F(LongUnits, TheUnitIsCutShortAndTheResolutionButtonsStayWhole) {
  const std::string long_unit(200, 'W');
  const UnitCase cases[] = {
      {"the stored units", "V", "mA", false},
      {"millivolts and amperes", "mV", "A", false},
      {"a unit of a board's own", "volts-measured-by-the-board", "milliamperes-of-the-board", true},
      {"two hundred letters", long_unit, long_unit, true},
  };
  for (const char* language : {"en", "he"}) {
    for (const UnitCase& c : cases) {
      SCOPED_TRACE(std::string(language) + ": " + c.name);
      show_units(language, c);
      const ZamrelWindowWidgets w = win->widgets();
      const std::pair<QLabel*, std::string> units[] = {{w.voltage_unit_label, c.voltage_unit},
                                                       {w.current_unit_label, c.current_unit}};
      for (const auto& [label, unit] : units) {
        // The label keeps the whole unit; it draws what fits.
        EXPECT_EQ(label->text(), QString::fromStdString(unit));
        const auto* elided = qobject_cast<const ZamrelElidedLabel*>(label);
        ASSERT_TRUE(elided);
        const QString shown = elided->shown_text();
        EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), label->contentsRect().width());
        if (c.cut) {
          EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
          EXPECT_LT(shown.size(), label->text().size());
          EXPECT_EQ(label->toolTip(), label->text());
        } else {
          EXPECT_EQ(shown, label->text());
          EXPECT_TRUE(label->toolTip().isEmpty());
        }
      }
      // Every resolution button has the room its text asks for, inside the
      // panel, and the panel inside the window, which kept its width.
      ASSERT_EQ(w.res_buttons.size(), 4u);
      for (QRadioButton* button : w.res_buttons) {
        EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
        const QRect in_panel(button->mapTo(w.live_frame, QPoint(0, 0)), button->size());
        EXPECT_TRUE(w.live_frame->contentsRect().contains(in_panel)) << button->text().toStdString();
      }
      const QRect panel(w.live_frame->mapTo(win->window(), QPoint(0, 0)), w.live_frame->size());
      EXPECT_TRUE(win->window()->rect().contains(panel));
      EXPECT_EQ(win->window()->width(), width_before);
      win.reset();
    }
  }
}

}  // namespace
