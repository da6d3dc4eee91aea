/*
 * Exercises the settings dialog through a real window, with simulated boards on its ports and a
 * temporary settings file. A case makes its choices on the dialog's widgets and closes it; its
 * Close button applies them, while a plain close drops them. The results are then read from the
 * commands the board received, the window's labels and log, the settings file and the message
 * boxes shown. Closed dialogs are deleted later by the event loop, so the cases call settle()
 * before they expect dialog() to be null.
 */
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <sys/stat.h>

#include "app/zamrel_settings_dialog.h"
#include "support/driver/settings_driver.h"
#include "support/scratch_folder.h"
#include "widgets/zamrel_theme.h"
#include "support/temp_settings.h"
#include "support/update_feed_server.h"
#include "support/window_fixture.h"

namespace {

class SettingsDialog : public WindowTest {
 protected:
  ZamrelSettingsDialog* open() {
    // EXPECT_TRUE only records a failure and goes on, so a caller may still get null; the case
    // that loops over boards asserts the pointer itself.
    ZamrelSettingsDialog* opened = settings_part().open();
    EXPECT_TRUE(opened);
    return opened;
  }
  ZamrelSettingsDriver settings_part() const { return ZamrelSettingsDriver(*win); }
  // The dialog while it is open; null once closed.
  ZamrelSettingsDialog* dialog() const { return settings_part().dialog(); }
  // One simulated board on the window's only port, scanned.
  void scan_one_board(ZamrelBoardSimOptions options = {}) {
    board = start_board(std::move(options));
    make_app({board->device_path()});
    scan_and_wait();
  }
  // Lets a closed dialog go, as the event loop would.
  static void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

  int unit_commands(const ZamrelBoardSim& board) const {
    int count = 0;
    // rfind with position 0 can match only at the start, so this is a prefix test; its true or
    // false adds 1 or 0. With UNIT:MV!, START! and UNIT:A! received, the count is 2.
    for (const std::string& command : board.received_commands()) count += command.rfind("UNIT:", 0) == 0;
    return count;
  }
  QStringList messages() const {
    QStringList out;
    for (const QString& line : log_lines()) out << line.mid(11);  // after "[HH:MM:SS] "
    return out;
  }

  TempSettings settings;
  std::unique_ptr<ZamrelBoardSim> board;
};

TEST_F(SettingsDialog, RowsFollowTheSensorsPresentAtOpening) {
  struct Case {
    const char* name;
    std::vector<std::string> types;  // empty: no board at all
    bool voltage_row;
    bool current_row;
  };
  const Case cases[] = {
      {"no sensor", {}, false, false},
      {"only a current sensor", {"Current"}, false, true},
      {"only a voltage sensor", {"Voltage"}, true, false},
      {"both", {"Voltage", "Current"}, true, true},
  };
  // The dialog is expected in the middle of the primary screen: half of its 350 pixels is 175, so
  // on a screen of 800 by 600 its corner would be at 225, 125.
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Hides the fixture's board of the same name, so that each case's board lives for one turn of
    // the loop and goes after that turn's window was torn down.
    std::unique_ptr<ZamrelBoardSim> board;
    std::vector<std::string> ports;
    // With no types there is no board and the port list stays empty, so the window opens with
    // nothing to scan.
    if (!c.types.empty()) {
      ZamrelBoardSimOptions options;
      options.types = c.types;
      options.units = {};
      board = start_board(options);
      ports.push_back(board->device_path());
    }
    make_app(ports);
    if (board) scan_and_wait();

    ZamrelSettingsDialog* d = open();
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(d->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(d->parentWidget(), win->window());
    EXPECT_EQ(d->windowTitle(), "Settings");
    EXPECT_EQ(d->size(), QSize(350, 350));
    EXPECT_EQ(d->pos(), QPoint(screen.width() / 2 - 175, screen.height() / 2 - 175));
    EXPECT_EQ(d->language_combo->count(), 2);
    EXPECT_EQ(d->language_combo->itemText(0), "English");
    EXPECT_EQ(d->language_combo->itemText(1), "עברית (Hebrew)");
    EXPECT_EQ(d->language_combo->currentText(), "English");
    EXPECT_FALSE(d->language_combo->isEditable());
    EXPECT_EQ(d->check_updates_btn->text(), "Check for Updates");
    EXPECT_EQ(button_style(d->check_updates_btn), "info");
    EXPECT_EQ(d->version_label->text(), "Version: 1.0.1");
    EXPECT_EQ(d->close_btn->text(), "Close");
    EXPECT_EQ(button_style(d->close_btn), "primary");

    // A row without its sensor is not built at all: its pointers are null, not merely hidden
    // widgets. The heading is there as soon as either row is, and one button of each row stands
    // for the whole row here.
    EXPECT_EQ(d->sensor_units_label != nullptr, c.voltage_row || c.current_row);
    EXPECT_EQ(d->volt_v_rb != nullptr, c.voltage_row);
    EXPECT_EQ(d->curr_ma_rb != nullptr, c.current_row);
    if (c.voltage_row) {
      EXPECT_TRUE(d->volt_v_rb->isChecked());
      EXPECT_FALSE(d->volt_mv_rb->isChecked());
    }
    if (c.current_row) {
      EXPECT_FALSE(d->curr_a_rb->isChecked());
      EXPECT_TRUE(d->curr_ma_rb->isChecked());
    }
    // Everything fits in the fixed size.
    for (QWidget* w : {static_cast<QWidget*>(d->check_updates_btn), static_cast<QWidget*>(d->close_btn)}) {
      // Leaves 20 pixels free below the buttons: in a dialog 350 high, the bottom edge may be at
      // 330 at most. The case with both rows is the tightest.
      EXPECT_LE(w->geometry().bottom(), d->height() - 20) << w->metaObject()->className();
    }
    d->close();
    settle();
    // Called by hand so that the next case starts with a new window. The framework calls TearDown
    // again after the test body, so it has to bear being called twice.
    WindowTest::TearDown();
  }
}

TEST_F(SettingsDialog, CloseWithoutChangesSendsAndWritesNothing) {
  scan_one_board();
  // Taken after the scan, whose own lines are in the log, so that any line added by the dialog
  // makes the comparison below fail.
  const QStringList before = messages();
  open()->close_btn->click();
  settle();
  EXPECT_FALSE(dialog());
  // Gives a command sent by mistake the time to reach the board before the count is taken;
  // counting at once could miss it.
  run_events_for(300);
  EXPECT_EQ(unit_commands(*board), 0);
  EXPECT_EQ(messages(), before);
  EXPECT_FALSE(settings.read());
  EXPECT_TRUE(dialogs->shown.empty());
}

TEST_F(SettingsDialog, UnitChangesGoToTheFirstSensorsPortAndRelabel) {
  scan_one_board();
  ZamrelSettingsDialog* d = open();
  d->volt_mv_rb->click();
  d->curr_a_rb->click();
  d->close_btn->click();
  settle();
  // The board receives on its own time, so both commands are waited for before its units and the
  // number of commands are read.
  ASSERT_TRUE(board->wait_for_command("UNIT:MV!", 5));
  ASSERT_TRUE(board->wait_for_command("UNIT:A!", 5));
  EXPECT_EQ(board->voltage_unit(), "mV");
  EXPECT_EQ(board->current_unit(), "A");
  // Exactly two: one for each changed unit, and none sent twice.
  EXPECT_EQ(unit_commands(*board), 2);
  EXPECT_EQ(win->widgets().voltage_unit_label->text(), "mV");
  EXPECT_EQ(win->widgets().current_unit_label->text(), "A");
  EXPECT_EQ(settings_part().units_of(win->voltage_sensor()), "mV");
  EXPECT_EQ(settings_part().units_of(win->current_sensor()), "A");
  EXPECT_TRUE(messages().contains("Voltage unit set to mV"));
  EXPECT_TRUE(messages().contains("Current unit set to A"));
  EXPECT_FALSE(settings.read()) << "no language change, no file";
  EXPECT_TRUE(dialogs->shown.empty());

  // Back to V during a run: sent at once; later readings come in volts, and
  // the samples of both units are stored in volts.
  const auto voltages = [&] { return win->history(win->voltage_sensor()).value; };
  win->widgets().start_btn->click();
  // Waits for samples taken while the board still sends millivolts, so that the history checked at
  // the end spans the change of unit.
  ASSERT_TRUE(wait_until([&] { return voltages().size() >= 3; }, 10000));
  d = open();
  EXPECT_TRUE(d->volt_mv_rb->isChecked());
  d->volt_v_rb->click();
  d->close_btn->click();
  settle();
  EXPECT_TRUE(board->wait_for_command("UNIT:V!", 5));
  EXPECT_EQ(win->widgets().voltage_unit_label->text(), "V");
  // Only one more than before: the current unit was left at A, so it is not sent again.
  EXPECT_EQ(unit_commands(*board), 3);
  // The same voltage reads about 3300 in millivolts and about 3.3 in volts, so a value below 100
  // tells that the label has moved on to the new unit.
  ASSERT_TRUE(wait_until([&] { return win->widgets().voltage_value_label->text().toDouble() < 100; }, 10000));
  win->widgets().start_btn->click();
  const std::vector<double> stored = voltages().to_vector();
  // A millivolt reading stored without conversion, such as 3300, would fall outside this range.
  // The list can't be empty, which all_of would accept, because at least three samples were waited
  // for above.
  EXPECT_TRUE(std::all_of(stored.begin(), stored.end(), [](double v) { return v > 3 && v < 3.6; }));
}

TEST_F(SettingsDialog, AnUnpluggedPortLogsTheErrorAndKeepsTheLabel) {
  scan_one_board();
  ZamrelSettingsDialog* d = open();
  d->volt_mv_rb->click();
  d->curr_a_rb->click();
  // The board goes after the choices are made and before they are applied, so it is the sending
  // that fails, not the opening of the dialog.
  board->vanish();
  d->close_btn->click();
  settle();
  const QStringList lines = messages();
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_TRUE(lines.last().startsWith("[ERROR] Failed to apply sensor units: ")) << lines.last().toStdString();
  // Longer than the fixed text alone, so a reason has to follow the colon, whatever its wording.
  EXPECT_GT(lines.last().size(), QString("[ERROR] Failed to apply sensor units: ").size());
  EXPECT_FALSE(lines.contains("Current unit set to A")) << "the steps after the failure are skipped";
  // Both labels keep the old units: voltage because its command failed, current because its step
  // comes after the voltage one and was never reached.
  EXPECT_EQ(win->widgets().voltage_unit_label->text(), "V");
  EXPECT_EQ(win->widgets().current_unit_label->text(), "mA");
  EXPECT_FALSE(dialog());
}

TEST_F(SettingsDialog, ALanguageChangeIsSavedWithTheNoticeOfTheNewLanguage) {
  struct Case {
    const char* running;
    // Index in the language list, where 0 is English and 1 is Hebrew. With two entries the running
    // language is the other one, 1 - choose: choosing 1 means the dialog opened on 0.
    int choose;
    const char* saved;
    QString title;
    QString message;
  };
  const Case cases[] = {
      {"en", 1, "he", "נדרשת הפעלה מחדש", "אנא הפעל מחדש את האפליקציה כדי להחיל את שינוי השפה."},
      {"he", 0, "en", "Restart Required", "Please restart the application to apply the language change."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.running);
    // The keys around the language are there to be kept: the save may change only the language
    // value, and must leave the other keys, their values and their order. The file goes in on one
    // line and comes out indented by two spaces.
    settings.write("{\"theme\": \"dark\", \"language\": \"" + std::string(c.running) + "\", \"size\": 3}");
    // Set before make_app, so that the window is built in the language the case calls the running
    // one.
    current_language = c.running;
    make_app();
    const QString title_before = win->window()->windowTitle();
    ZamrelSettingsDialog* d = open();
    EXPECT_EQ(d->language_combo->currentIndex(), 1 - c.choose);
    d->language_combo->setCurrentIndex(c.choose);
    d->close_btn->click();
    settle();
    EXPECT_FALSE(dialog());
    EXPECT_EQ(settings.read(),
              "{\n  \"theme\": \"dark\",\n  \"language\": \"" + std::string(c.saved) + "\",\n  \"size\": 3\n}");
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0].kind, "info");
    EXPECT_EQ(dialogs->shown[0].title, c.title);
    EXPECT_EQ(dialogs->shown[0].message, c.message);
    // The running window keeps its language until the next start.
    EXPECT_EQ(get_language(), c.running);
    EXPECT_EQ(win->window()->windowTitle(), title_before);
    WindowTest::TearDown();
  }
}

// A settings file that is a link is written where the link points, and the
// link stays; a save that fails says why instead of asking for a restart.
TEST_F(SettingsDialog, TheLanguageGoesWhereTheLinkPointsAndAFailedSaveSaysWhy) {
  settings.write("{\"language\": \"en\"}");
  const std::filesystem::path real = std::filesystem::path(settings.folder) / "kept.json";
  // Moves the file aside and puts a link in its place, so the content the dialog finds through the
  // link is the same as before.
  std::filesystem::rename(settings.file(), real);
  std::filesystem::create_symlink(real, settings.file());
  make_app();
  open()->language_combo->setCurrentIndex(1);
  dialog()->close_btn->click();
  settle();
  // Replacing the path itself with a new file would leave a regular file here. Reading through the
  // link then shows that the target got the new language.
  EXPECT_TRUE(std::filesystem::is_symlink(settings.file()));
  EXPECT_EQ(settings.read(), "{\n  \"language\": \"he\"\n}");
  ASSERT_EQ(dialogs->shown.size(), 1u);
  EXPECT_EQ(dialogs->shown[0].kind, "info");

  // The disk is full: the old file stays and the warning is in the running language.
  dialogs->shown.clear();
  settings.write("{\"language\": \"en\", \"kept\": true}");
  open()->language_combo->setCurrentIndex(1);
  {
    // The limit holds only in this block, around the save. It ends before the file is read back
    // and before the rest of the test, which may need to write files of its own.
    FileSizeLimit full(4);
    dialog()->close_btn->click();
  }
  settle();
  EXPECT_EQ(settings.read(), "{\"language\": \"en\", \"kept\": true}");
  ASSERT_EQ(dialogs->shown.size(), 1u);
  EXPECT_EQ(dialogs->shown[0].kind, "warning");
  EXPECT_EQ(dialogs->shown[0].title, "Settings");
  EXPECT_TRUE(dialogs->shown[0].message.startsWith("The settings could not be saved: ")) << dialogs->shown[0].message.toStdString();
  // The system's own text for a write beyond the file size limit, so the box passes on the real
  // cause.
  EXPECT_TRUE(dialogs->shown[0].message.endsWith("File too large")) << dialogs->shown[0].message.toStdString();
}

// A settings file that is a device or a FIFO: the dialog reads nothing of
// it, writes nothing to it and says why the language was not saved.
TEST_F(SettingsDialog, ALanguageChangeOntoADeviceOrAFifoIsRefusedWithTheReason) {
  struct Case {
    const char* name;
    const char* link_to;  // nullptr: a FIFO in the file's place
  };
  const Case cases[] = {
      {"a link to /dev/full", "/dev/full"}, {"a link to /dev/zero", "/dev/zero"}, {"a FIFO", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a settings place of its own, so the link or FIFO of one case is not in the
    // way of the next.
    TempSettings place;
    // Neither making a link nor making a FIFO creates the folders above it.
    std::filesystem::create_directories(place.file().parent_path());
    if (c.link_to) {
      std::filesystem::create_symlink(c.link_to, place.file());
    } else {
      ASSERT_EQ(::mkfifo(place.file().c_str(), 0600), 0);
    }
    // Opening a FIFO for reading normally blocks until a writer comes, and /dev/zero never reaches
    // an end, so code that simply read the settings file would hang here rather than fail a check.
    make_app();
    open()->language_combo->setCurrentIndex(1);
    dialog()->close_btn->click();
    settle();
    EXPECT_FALSE(dialog());
    // symlink_status looks at the link itself; status would follow it and report the device. The
    // entry must be what the case put there, not a regular file written over it.
    EXPECT_EQ(std::filesystem::symlink_status(place.file()).type(),
              c.link_to ? std::filesystem::file_type::symlink : std::filesystem::file_type::fifo);
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0].kind, "warning");
    EXPECT_TRUE(dialogs->shown[0].message.endsWith(": not a regular file")) << dialogs->shown[0].message.toStdString();
    EXPECT_EQ(get_language(), "en");
    WindowTest::TearDown();
  }
}

TEST_F(SettingsDialog, UnitAndLanguageTogetherSendBeforeTheFileIsWritten) {
  scan_one_board();
  ZamrelSettingsDialog* d = open();
  d->volt_mv_rb->click();
  // Two kinds of change in one closing: the unit goes to the board, the language to the file.
  d->language_combo->setCurrentIndex(1);
  // When the notice is up, the command has gone out and the file is written.
  bool command_first = false;
  // Must be set before the click, since the notice is opened and answered within it. The flag
  // starts as false, so the test also fails if no notice is shown.
  dialogs->while_open = [&] { command_first = board->wait_for_command("UNIT:MV!", 5) && settings.read(); };
  d->close_btn->click();
  settle();
  EXPECT_TRUE(command_first);
  // There was no file before, so the new one holds the language and nothing else; the unit is not
  // stored in it.
  EXPECT_EQ(settings.read(), "{\n  \"language\": \"he\"\n}");
}

TEST_F(SettingsDialog, TheTitleBarCloseDiscardsEveryChoice) {
  scan_one_board();
  const QStringList before = messages();
  ZamrelSettingsDialog* d = open();
  d->volt_mv_rb->click();
  d->curr_a_rb->click();
  d->language_combo->setCurrentIndex(1);
  // Closes the window without pressing the Close button, which is what applies the choices. One
  // choice of each kind was made above, so each check below has something that could have leaked
  // through.
  d->close();
  settle();
  EXPECT_FALSE(dialog());
  run_events_for(300);
  EXPECT_EQ(unit_commands(*board), 0);
  EXPECT_EQ(win->widgets().voltage_unit_label->text(), "V");
  EXPECT_FALSE(settings.read());
  EXPECT_TRUE(dialogs->shown.empty());
  EXPECT_EQ(messages(), before);
}

TEST_F(SettingsDialog, AUnitLabelWithAnotherTextMarksNeitherButton) {
  ZamrelBoardSimOptions options;
  // Replaces the line with which the board introduces itself, to announce a voltage unit for which
  // the dialog has no button.
  options.init_line_override = "I;UUID:K1;T:Voltage,Current;U:kV,mA!";
  scan_one_board(options);
  ASSERT_EQ(win->widgets().voltage_unit_label->text(), "kV");
  ZamrelSettingsDialog* d = open();
  // With neither button marked, closing must not count as a choice: the label keeps kV and no
  // command is sent.
  EXPECT_FALSE(d->volt_v_rb->isChecked());
  EXPECT_FALSE(d->volt_mv_rb->isChecked());
  d->close_btn->click();  // nothing picked: nothing sent
  settle();
  run_events_for(200);
  EXPECT_EQ(unit_commands(*board), 0);
  EXPECT_EQ(win->widgets().voltage_unit_label->text(), "kV");
}

TEST_F(SettingsDialog, TheUpdateButtonRunsTheManualCheck) {
  UpdateFeedServer server;
  // The same version as the dialog's own label shows, so the check finds nothing newer and answers
  // with an info box.
  server.put("/updates/versions_zamrel.json", R"({"latest": "1.0.1"})");
  ::setenv("ZAMREL_UPDATE_URL", server.url("/updates/versions_zamrel.json").c_str(), 1);
  ::setenv("ZAMREL_UPDATE_CA_FILE", server.ca_file().c_str(), 1);
  make_app();
  ZamrelSettingsDialog* d = open();
  // The check is over when click() returns: the box is looked at without any waiting, and the
  // variables can be removed straight after.
  d->check_updates_btn->click();
  ::unsetenv("ZAMREL_UPDATE_URL");
  ::unsetenv("ZAMREL_UPDATE_CA_FILE");
  ASSERT_EQ(dialogs->shown.size(), 1u);
  EXPECT_EQ(dialogs->shown[0].kind, "info");
  EXPECT_EQ(dialogs->shown[0].message, "You are running the latest version (1.0.1).");
  // The feed address was already set when the window was made, so a count of one also shows that
  // no other request had reached the server by now.
  EXPECT_EQ(server.request_count(), 1);
  EXPECT_TRUE(dialog()) << "the settings dialog stays open";
  // The update check leaves the dialog open, so the test has to close it and let it go itself.
  d->close();
  settle();
}

}  // namespace
