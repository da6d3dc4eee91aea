#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTimer>
#include <clocale>
#include <cstdlib>

#include "app/zamrel_app.h"
#include "app/zamrel_main.h"
#include "sensors/termios_serial_backend.h"
#include "support/sim_ports.h"
#include "support/temp_settings.h"
#include "support/update_feed_server.h"
#include "texts/zamrel_texts.h"
#include "update/zamrel_update_dialog.h"

namespace {

// Each case runs the whole program in a child process, as main does.
class ProgramExit : public ::testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("ZAMREL_SYSTEM_PORTS", "0", 1);
  }

  [[noreturn]] static void run(const std::function<void(ZamrelApp&)>& after_start, bool demo = false) {
    static char name[] = "zamrel";
    static char demo_flag[] = "--demo";
    char* argv[] = {name, demo ? demo_flag : nullptr, nullptr};
    run_zamrel(demo ? 2 : 1, argv, after_start);
  }
};

TEST_F(ProgramExit, ClosingTheWindowDuringAScanEndsWithStatusZero) {
  EXPECT_EXIT(
      {
        ZamrelBoardSimOptions silent;
        silent.never_answer = true;
        auto board = start_board(silent);
        ::setenv("ZAMREL_EXTRA_PORTS", board->device_path().c_str(), 1);
        run([](ZamrelApp& app) {
          app.scan_btn->click();
          QTimer::singleShot(500, app.master, [&app] {
            if (app.scan_btn->isEnabled()) std::_Exit(3);  // the scan should still be probing
            app.master->close();
          });
        });
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(ProgramExit, ClosingTheWindowDuringARunEndsWithStatusZero) {
  EXPECT_EXIT(
      {
        auto board = start_board();
        ::setenv("ZAMREL_EXTRA_PORTS", board->device_path().c_str(), 1);
        run([](ZamrelApp& app) {
          app.scan_btn->click();
          auto* poll = new QTimer(app.master);
          QObject::connect(poll, &QTimer::timeout, app.master, [&app, poll] {
            if (!app.scan_btn->isEnabled()) return;
            poll->stop();
            app.start_btn->click();
            if (!app.is_running) std::_Exit(3);
            QTimer::singleShot(300, app.master, [&app] { app.master->close(); });
          });
          poll->start(20);
        });
      },
      ::testing::ExitedWithCode(0), "");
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
        run([](ZamrelApp& app) {
          // The locale really is comma-decimal for everything but numbers.
          const char* monetary = std::setlocale(LC_MONETARY, nullptr);
          if (!monetary || std::string(monetary).find("de_DE") == std::string::npos) std::_Exit(4);
          app.scan_btn->click();
          auto* poll = new QTimer(app.master);
          QObject::connect(poll, &QTimer::timeout, app.master, [&app] {
            if (!app.is_running) {
              if (app.scan_btn->isEnabled()) app.start_btn->click();
              return;
            }
            const QString shown = app.voltage_value_label->text();
            if (shown == "--") return;
            if (shown != "3.30") std::_Exit(5);
            app.master->close();
          });
          poll->start(20);
          QTimer::singleShot(5000, app.master, [] { std::_Exit(6); });
        });
      },
      ::testing::ExitedWithCode(0), "");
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
              [system](ZamrelApp&) {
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
        ::testing::ExitedWithCode(0), "")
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
        run([settings](ZamrelApp& app) {
          const TextTable& he = TRANSLATIONS.at("he");
          const auto hebrew = [&](const char* key) {
            for (const auto& [k, text] : he) {
              if (k == key) return QString::fromStdString(text);
            }
            return QString();
          };
          if (app.master->windowTitle() != hebrew("app_title")) std::_Exit(4);
          if (app.scan_btn->text() != hebrew("scan") || app.settings_btn->text() != hebrew("settings")) std::_Exit(5);
          delete settings;
          QTimer::singleShot(0, app.master, [&app] { app.master->close(); });
        });
      },
      ::testing::ExitedWithCode(0), "");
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
        run([server](ZamrelApp& app) {
          auto* started = new QElapsedTimer;
          started->start();
          auto* poll = new QTimer(app.master);
          QObject::connect(poll, &QTimer::timeout, app.master, [&app, server, started, poll] {
            const auto found = app.master->findChildren<ZamrelUpdateDialog*>();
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
            app.master->close();
          });
          poll->start(50);
          QTimer::singleShot(30000, app.master, [] { std::_Exit(7); });
        });
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(ProgramExit, ClosingTheWindowBeforeTheStartUpCheckEndsAtOnce) {
  EXPECT_EXIT(
      {
        auto* server = new UpdateFeedServer;
        server->put("/updates/versions_zamrel.json", R"({"latest": "9.0"})");
        ::setenv("ZAMREL_UPDATE_URL", server->url("/updates/versions_zamrel.json").c_str(), 1);
        ::setenv("ZAMREL_UPDATE_CA_FILE", server->ca_file().c_str(), 1);
        run([server](ZamrelApp& app) {
          QTimer::singleShot(500, app.master, [&app, server] {
            if (server->request_count() != 0) std::_Exit(4);
            delete server;
            app.master->close();
          });
        });
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
