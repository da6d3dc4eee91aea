#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "app/zamrel_main.h"
#include "app/zamrel_post_waits.h"
#include "app/zamrel_settings_dialog.h"
#include "analysis/zamrel_stretch.h"
#include "recorder/zamrel_journal_reader.h"
#include "sensors/termios_serial_backend.h"
#include "support/driver/export_driver.h"
#include "support/driver/run_driver.h"
#include "support/driver/settings_driver.h"
#include "support/driver/window_driver.h"
#include "support/scratch_folder.h"
#include "support/scripted_dialogs.h"
#include "support/sim_ports.h"
#include "support/temp_settings.h"
#include "support/update_feed_server.h"
#include "texts/zamrel_texts.h"
#include "update/dialogs/zamrel_update_dialog.h"

namespace {

// A clean end: besides the status, nothing that a sanitizer build reports.
const auto kNoSanitizerReport =
    ::testing::Not(::testing::AnyOf(::testing::HasSubstr("Sanitizer"), ::testing::HasSubstr("runtime error")));

// A folder that the test and the child running the program share: the child
// runs the test again from its start, and finds the folder in its environment.
// The test process makes it and removes it at its end; a child only uses it.
std::string shared_folder() {
  if (const char* known = std::getenv("ZAMREL_TEST_SHARED_FOLDER")) return known;
  static const ScratchFolder folder;
  ::setenv("ZAMREL_TEST_SHARED_FOLDER", folder.path().c_str(), 1);
  return folder.path().string();
}

// Each case runs the whole program in a child process, as main does.
class ProgramExit : public ::testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("ZAMREL_SYSTEM_PORTS", "0", 1);
  }

  // `after_start` drives the program's window once it is shown; with
  // `scripted_dialogs` a script answers its dialogs instead of the screen.
  [[noreturn]] static void run(const std::function<void(ZamrelWindowDriver&)>& after_start, bool demo = false,
                               bool scripted_dialogs = false) {
    static char name[] = "zamrel";
    static char demo_flag[] = "--demo";
    char* argv[] = {name, demo ? demo_flag : nullptr, nullptr};
    run_zamrel(demo ? 2 : 1, argv, [&after_start, scripted_dialogs](ZamrelApp& app) {
      // Owned by nobody, as the window: the process ends without destructors.
      auto* win = new ZamrelWindowDriver(app, scripted_dialogs ? std::make_shared<ScriptedDialogs>() : nullptr);
      after_start(*win);
    });
  }
};

TEST_F(ProgramExit, ClosingTheWindowDuringAScanEndsWithStatusZero) {
  EXPECT_EXIT(
      {
        ZamrelBoardSimOptions silent;
        silent.never_answer = true;
        auto board = start_board(silent);
        ::setenv("ZAMREL_EXTRA_PORTS", board->device_path().c_str(), 1);
        run([](ZamrelWindowDriver& win) {
          win.widgets().scan_btn->click();
          QTimer::singleShot(500, win.window(), [&win] {
            if (win.widgets().scan_btn->isEnabled()) std::_Exit(3);  // the scan should still be probing
            win.window()->close();
          });
        });
      },
      ::testing::ExitedWithCode(0), kNoSanitizerReport);
}

// The run's journal is complete and ended, as a Stop ends it, before the
// process is gone.
TEST_F(ProgramExit, ClosingTheWindowDuringARunEndsWithStatusZero) {
  const std::string appdata = shared_folder();
  // The cases after this one in the same process keep their own settings
  // folder, and find no settings of this one among their files.
  const char* before = std::getenv("APPDATA");
  struct Restore {
    std::optional<std::string> appdata;
    ~Restore() { appdata ? ::setenv("APPDATA", appdata->c_str(), 1) : ::unsetenv("APPDATA"); }
  } restore{before ? std::optional<std::string>(before) : std::nullopt};
  ::setenv("APPDATA", appdata.c_str(), 1);
  EXPECT_EXIT(
      {
        auto board = start_board();
        ::setenv("ZAMREL_EXTRA_PORTS", board->device_path().c_str(), 1);
        run([](ZamrelWindowDriver& win) {
          win.widgets().scan_btn->click();
          auto* poll = new QTimer(win.window());
          QObject::connect(poll, &QTimer::timeout, win.window(), [&win, poll] {
            if (!win.widgets().scan_btn->isEnabled()) return;
            poll->stop();
            win.widgets().start_btn->click();
            if (!win.is_running()) std::_Exit(3);
            QTimer::singleShot(300, win.window(), [&win] { win.window()->close(); });
          });
          poll->start(20);
        });
      },
      ::testing::ExitedWithCode(0), kNoSanitizerReport);
  std::vector<std::string> journals;
  for (const auto& entry : std::filesystem::directory_iterator(appdata + "/ZamrelApp/runs")) {
    journals.push_back(entry.path().string());
  }
  ASSERT_EQ(journals.size(), 1u);
  const ZamrelJournal journal = read_journal(journals[0]);
  EXPECT_TRUE(journal.ended_cleanly);
  ASSERT_NE(journal.first("Voltage"), nullptr);
  EXPECT_GT(journal.first("Voltage")->history.time.size(), 0u);
  // It ends as a Stop ends it: how, and the board's figures over every
  // sample it kept.
  EXPECT_EQ(journal.end.how, "stopped");
  ASSERT_EQ(journal.totals.size(), 1u);
  const ZamrelRunTotals& totals = journal.totals[0];
  EXPECT_EQ(totals.uuid, journal.first("Voltage")->uuid);
  EXPECT_GT(totals.elapsed, 0.2);
  ASSERT_NE(journal.first("Current"), nullptr);
  const ZamrelStretchSummary whole = summarize_stretch(ZamrelHistorySamples(journal.first("Voltage")->history),
                                                       ZamrelHistorySamples(journal.first("Current")->history), 0, 1e9);
  ASSERT_TRUE(totals.charge && totals.energy && whole.charge && whole.energy);
  EXPECT_NEAR(*totals.charge, whole.charge->milliamp_hours, 1e-12);
  EXPECT_NEAR(*totals.energy, whole.energy->milliwatt_hours, 1e-12);
  EXPECT_GT(*totals.charge, 0);
}

// Asked to, the program says at its end how long its posted calls waited.
TEST_F(ProgramExit, ReportsThePostedCallWaitsWhenAsked) {
  EXPECT_EXIT(
      {
        auto board = start_board();
        ::setenv("ZAMREL_EXTRA_PORTS", board->device_path().c_str(), 1);
        ::setenv("ZAMREL_REPORT_POST_WAITS", "1", 1);
        run([](ZamrelWindowDriver& win) {
          win.widgets().scan_btn->click();
          auto* poll = new QTimer(win.window());
          QObject::connect(poll, &QTimer::timeout, win.window(), [&win, poll] {
            if (!win.widgets().scan_btn->isEnabled()) return;
            poll->stop();
            if (ZamrelRunDriver(win).post_waits().count() == 0) std::_Exit(3);  // the scan's posts were timed
            win.window()->close();
          });
          poll->start(20);
        });
      },
      ::testing::ExitedWithCode(0), "[1-9][0-9]* posted calls, longest wait [0-9.]+ ms; (under [0-9.]+ ms|[0-9.]+ ms or more): [1-9]");
}

// A reading travels from the board through the line, the sample and the live
// value while the user's locale writes numbers with a comma.
TEST_F(ProgramExit, CommaDecimalLocaleStillShowsAPoint) {
  EXPECT_EXIT(
      {
        ::setenv("LC_ALL", "de_DE.UTF-8", 1);
        ZamrelBoardSimOptions steady;
        steady.noise = 0;
        auto board = start_board(steady);
        ::setenv("ZAMREL_EXTRA_PORTS", board->device_path().c_str(), 1);
        run([](ZamrelWindowDriver& win) {
          // The locale really is comma-decimal for everything but numbers.
          const char* monetary = std::setlocale(LC_MONETARY, nullptr);
          if (!monetary || std::string(monetary).find("de_DE") == std::string::npos) std::_Exit(4);
          win.widgets().scan_btn->click();
          auto* poll = new QTimer(win.window());
          QObject::connect(poll, &QTimer::timeout, win.window(), [&win] {
            if (!win.is_running()) {
              if (win.widgets().scan_btn->isEnabled()) win.widgets().start_btn->click();
              return;
            }
            const QString shown = win.widgets().voltage_value_label->text();
            if (shown == "--") return;
            if (shown != "3.30") std::_Exit(5);
            win.window()->close();
          });
          poll->start(20);
          QTimer::singleShot(5000, win.window(), [] { std::_Exit(6); });
        });
      },
      ::testing::ExitedWithCode(0), kNoSanitizerReport);
}

// What a scan would probe in the demo: its two boards, and the machine's own
// ports only when asked for.
TEST_F(ProgramExit, DemoProbesOnlyItsBoardsUnlessSystemPortsAreAskedFor) {
  for (const char* system : {"", "1"}) {
    EXPECT_EXIT(
        {
          if (*system) {
            ::setenv("ZAMREL_SYSTEM_PORTS", system, 1);
          } else {
            ::unsetenv("ZAMREL_SYSTEM_PORTS");
          }
          ::setenv("ZAMREL_EXTRA_PORTS", "/dev/pts/zamrel-user-port", 1);
          run(
              [system](ZamrelWindowDriver&) {
                const std::vector<std::string> ports = TermiosSerialBackend().list_ports();
                std::vector<std::string> expected;
                if (*system) {
                  expected = list_system_ports();
                  expected.push_back("/dev/pts/zamrel-user-port");
                }
                if (ports.size() != expected.size() + 2) std::_Exit(3);
                if (!std::equal(expected.begin(), expected.end(), ports.begin())) std::_Exit(4);
                for (std::size_t k = expected.size(); k < ports.size(); ++k) {
                  if (ports[k].rfind("/dev/pts/", 0) != 0) std::_Exit(5);
                }
                std::_Exit(0);
              },
              true);
        },
        ::testing::ExitedWithCode(0), kNoSanitizerReport)
        << "ZAMREL_SYSTEM_PORTS=" << system;
  }
}

// The settings file is read before the window is built: a Hebrew file gives
// a Hebrew window from its first frame.
TEST_F(ProgramExit, StartsInTheLanguageOfTheSettingsFile) {
  EXPECT_EXIT(
      {
        auto* settings = new TempSettings;  // the process ends without destructors
        settings->write("{\"language\": \"he\"}");
        run([settings](ZamrelWindowDriver& win) {
          const TextTable& he = TRANSLATIONS.at("he");
          const auto hebrew = [&](const char* key) {
            for (const auto& [k, text] : he) {
              if (k == key) return QString::fromStdString(text);
            }
            return QString();
          };
          if (win.window()->windowTitle() != hebrew("app_title")) std::_Exit(4);
          const ZamrelWindowWidgets w = win.widgets();
          if (w.scan_btn->text() != hebrew("scan") || w.settings_btn->text() != hebrew("settings")) std::_Exit(5);
          delete settings;
          QTimer::singleShot(0, win.window(), [&win] { win.window()->close(); });
        });
      },
      ::testing::ExitedWithCode(0), kNoSanitizerReport);
}

// A settings file that is a FIFO with no writer or a link to a device that
// never ends: the window opens in English all the same, and standard error
// has one line about it.
TEST_F(ProgramExit, StartsWithTheDefaultsWhenTheSettingsFileIsAFifoOrADevice) {
  for (const char* link_to : {static_cast<const char*>(nullptr), "/dev/zero", "/dev/full"}) {
    SCOPED_TRACE(link_to ? link_to : "a FIFO");
    const auto one_line = ::testing::Truly([](const std::string& err) {
      const std::string line = "zamrel: the settings were not read, the defaults hold: ";
      const std::size_t first = err.find(line);
      return first != std::string::npos && err.find(line, first + 1) == std::string::npos &&
             err.find("is not a regular file", first) != std::string::npos;
    });
    EXPECT_EXIT(
        {
          auto* settings = new TempSettings;  // the process ends without destructors
          std::filesystem::create_directories(settings->file().parent_path());
          if (link_to) {
            std::filesystem::create_symlink(link_to, settings->file());
          } else if (::mkfifo(settings->file().c_str(), 0600) != 0) {
            std::_Exit(3);
          }
          run([settings](ZamrelWindowDriver& win) {
            if (!win.window()->isVisible()) std::_Exit(4);
            if (win.window()->windowTitle() != QString::fromStdString(get_text("app_title"))) std::_Exit(4);
            if (get_language() != "en") std::_Exit(5);
            delete settings;
            QTimer::singleShot(0, win.window(), [&win] { win.window()->close(); });
          });
        },
        ::testing::ExitedWithCode(0), ::testing::AllOf(kNoSanitizerReport, one_line));
  }
}

// Three seconds after start-up a newer release opens the update dialog; the
// window still closes the process with the dialog open.
TEST_F(ProgramExit, TheStartUpCheckOffersANewerReleaseAfterThreeSeconds) {
  EXPECT_EXIT(
      {
        auto* server = new UpdateFeedServer;
        server->put("/updates/versions_zamrel.json", R"({"latest": "9.0", "releases": {"9.0": {}}})");
        ::setenv("ZAMREL_UPDATE_URL", server->url("/updates/versions_zamrel.json").c_str(), 1);
        ::setenv("ZAMREL_UPDATE_CA_FILE", server->ca_file().c_str(), 1);
        run([server](ZamrelWindowDriver& win) {
          auto* started = new QElapsedTimer;
          started->start();
          auto* poll = new QTimer(win.window());
          QObject::connect(poll, &QTimer::timeout, win.window(), [&win, server, started, poll] {
            const auto found = win.window()->findChildren<ZamrelUpdateDialog*>();
            if (found.isEmpty()) {
              if (started->elapsed() < 2900 && server->request_count() != 0) std::_Exit(4);  // asked too early
              return;
            }
            if (started->elapsed() < 2900) std::_Exit(5);
            if (found.front()->new_version_label->text() != "New Version Available: 9.0") std::_Exit(6);
            // The window closes at the loop's next turn; a tick before that
            // must not delete the server a second time.
            poll->stop();
            delete server;  // the feed server is a process of its own
            win.window()->close();
          });
          poll->start(50);
          QTimer::singleShot(30000, win.window(), [] { std::_Exit(7); });
        });
      },
      ::testing::ExitedWithCode(0), kNoSanitizerReport);
}

TEST_F(ProgramExit, ClosingTheWindowBeforeTheStartUpCheckEndsAtOnce) {
  EXPECT_EXIT(
      {
        auto* server = new UpdateFeedServer;
        server->put("/updates/versions_zamrel.json", R"({"latest": "9.0"})");
        ::setenv("ZAMREL_UPDATE_URL", server->url("/updates/versions_zamrel.json").c_str(), 1);
        ::setenv("ZAMREL_UPDATE_CA_FILE", server->ca_file().c_str(), 1);
        run([server](ZamrelWindowDriver& win) {
          QTimer::singleShot(500, win.window(), [&win, server] {
            if (server->request_count() != 0) std::_Exit(4);
            delete server;
            win.window()->close();
          });
        });
      },
      ::testing::ExitedWithCode(0), kNoSanitizerReport);
}

// Closed while a long export writes: the process ends at once, the file that
// was there stays as it was, and no partial file is left beside it.
TEST_F(ProgramExit, ClosingTheWindowDuringAnExportKeepsTheOldFile) {
  // A folder of the export's own: other cases leave their files beside it.
  const std::string folder = shared_folder() + "/export";
  std::filesystem::create_directories(folder);
  const std::string target = folder + "/data.xlsx";
  write_bytes(target, "the workbook of an earlier run");
  EXPECT_EXIT(
      {
        run(
            [target](ZamrelWindowDriver& win) {
              win.dialogs().save_answer = QString::fromStdString(target);
              ZamrelExportDriver(win).show_progress_after(0);
              // Enough rows for the writer to take seconds.
              SensorPtr v = win.add_sensor("Voltage", "V");
              SensorPtr i = win.add_sensor("Current", "mA");
              std::vector<double> times(3000000);
              for (int k = 0; k < 3000000; ++k) times[k] = 0.01 * k;
              win.set_history(v, std::vector<double>(times.size(), 3.3), times);
              for (double& t : times) t += 0.005;
              win.set_history(i, std::vector<double>(times.size(), 120.0), times);
              QTimer::singleShot(0, win.window(), [&win] { win.widgets().export_btn->click(); });
              auto* poll = new QTimer(win.window());
              QObject::connect(poll, &QTimer::timeout, win.window(), [&win, poll] {
                if (win.dialogs().progress.empty()) return;
                if (!ZamrelExportDriver(win).exporting()) std::_Exit(3);  // the export should still be writing
                poll->stop();
                win.window()->close();
              });
              poll->start(20);
              QTimer::singleShot(60000, win.window(), [] { std::_Exit(4); });
            },
            false, true);
      },
      ::testing::ExitedWithCode(0), kNoSanitizerReport);
  EXPECT_EQ(read_bytes(target), "the workbook of an earlier run");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"data.xlsx"});
  std::filesystem::remove_all(folder);
}

// Closed while the update feed answers too slowly: the start-up check and
// the check the settings dialog runs leave the process free to end.
TEST_F(ProgramExit, ClosingTheWindowDuringAnUpdateCheckEndsWithStatusZero) {
  for (const bool manual : {false, true}) {
    EXPECT_EXIT(
        {
          auto* server = new UpdateFeedServer;  // the process ends without destructors
          ::setenv("ZAMREL_UPDATE_URL", server->url("/updates/stall").c_str(), 1);
          ::setenv("ZAMREL_UPDATE_CA_FILE", server->ca_file().c_str(), 1);
          run([server, manual](ZamrelWindowDriver& win) {
            if (manual) {
              ZamrelSettingsDriver(win).open();
              QTimer::singleShot(0, win.window(),
                                 [&win] { ZamrelSettingsDriver(win).dialog()->check_updates_btn->click(); });
            }
            auto* poll = new QTimer(win.window());
            QObject::connect(poll, &QTimer::timeout, win.window(), [&win, server, manual, poll] {
              if (server->request_count() == 0) return;
              poll->stop();
              // The manual check asks at once, long before the start-up one.
              if (manual && !QApplication::activeModalWidget()) std::_Exit(3);
              // The server is a process of its own: it goes first, and the
              // window closes before the check can hear of it.
              delete server;
              win.window()->close();
            });
            poll->start(20);
            QTimer::singleShot(30000, win.window(), [] { std::_Exit(4); });
          });
        },
        ::testing::ExitedWithCode(0), kNoSanitizerReport)
        << (manual ? "manual check" : "start-up check");
  }
}

// Closed while a dialog waits for the user: a message box, the settings
// dialog, the save-file dialog.
TEST_F(ProgramExit, ClosingTheWindowWithADialogOpenEndsWithStatusZero) {
  struct Case {
    const char* name;
    std::function<void(ZamrelWindowDriver&)> open;
    std::function<bool(QWidget*)> is_it;
  };
  const std::vector<Case> cases = {
      {"message box", [](ZamrelWindowDriver& win) { win.widgets().start_btn->click(); },  // no sensors: a warning
       [](QWidget* w) { return qobject_cast<QMessageBox*>(w) != nullptr; }},
      {"settings dialog", [](ZamrelWindowDriver& win) { win.widgets().settings_btn->click(); },
       [](QWidget* w) { return dynamic_cast<ZamrelSettingsDialog*>(w) != nullptr; }},
      {"save-file dialog", [](ZamrelWindowDriver& win) { win.widgets().export_btn->click(); },
       [](QWidget* w) { return qobject_cast<QFileDialog*>(w) != nullptr; }},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(
        {
          run([&c](ZamrelWindowDriver& win) {
            QTimer::singleShot(0, win.window(), [&win, &c] { c.open(win); });
            auto* poll = new QTimer(win.window());
            QObject::connect(poll, &QTimer::timeout, win.window(), [&win, &c] {
              QWidget* modal = QApplication::activeModalWidget();
              if (!modal || !modal->isVisible()) return;
              if (!c.is_it(modal)) std::_Exit(3);
              win.window()->close();
            });
            poll->start(20);
            QTimer::singleShot(30000, win.window(), [] { std::_Exit(4); });
          });
        },
        ::testing::ExitedWithCode(0), kNoSanitizerReport)
        << c.name;
  }
}

}  // namespace
