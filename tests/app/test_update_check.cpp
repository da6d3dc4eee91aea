/*
 * Drives the update check against a local HTTPS feed server and checks what the user gets: an
 * update dialog, a message box, an opened address or nothing. The check finds its feed through
 * environment variables, so use_feed has to run before a check starts. Silent checks run on a
 * joined thread, and their result shows once events run; a manual check returns when it is
 * settled, so its result is read straight after. Boxes and opened addresses gather in
 * dialogs->shown, which the loops clear between cases. Later tests hold an exchange open to try
 * the busy dialog, the total time limit, cancelling and destruction of the control.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>

#include "app/zamrel_update_control.h"
#include "widgets/zamrel_theme.h"
#include "support/driver/update_driver.h"
#include "support/update_feed_server.h"
#include "support/window_fixture.h"
#include "update/dialogs/zamrel_checking_dialog.h"
#include "update/dialogs/zamrel_update_dialog.h"

namespace {

// A port on 127.0.0.1 that takes connections and never says a word, so that
// the TLS handshake waits.
class SilentListener {
 public:
  // Binds with port 0, so the kernel picks a free port, and getsockname reads back which one.
  // Nothing calls accept: the kernel completes the TCP connection from the listen queue, so a
  // client connects and then waits for a TLS answer that does not come.
  SilentListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // In and out parameter of getsockname: it has to hold the buffer's size before the call.
    socklen_t length = sizeof address;
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd_, 8);
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~SilentListener() { ::close(fd_); }
  // The scheme is https, so the client starts a handshake; the path is never read, since no
  // request gets that far.
  std::string url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/updates/versions_zamrel.json"; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

const char* kFeedPath = "/updates/versions_zamrel.json";

// Owns the feed server and the ways to reach the check and its dialogs. The window itself, and the
// dialogs object that records boxes, come from WindowTest.
class UpdateCheck : public WindowTest {
 protected:
  void SetUp() override {
    server = std::make_unique<UpdateFeedServer>();
    make_app();
  }
  // The environment belongs to the whole process, so a variable left set would steer the checks of
  // later tests. The server goes last, after the window that may still be talking to it has been
  // torn down.
  void TearDown() override {
    for (const char* name :
         {"ZAMREL_UPDATE_URL", "ZAMREL_UPDATE_CA_FILE", "ZAMREL_UPDATE_TIMEOUT_S", "ZAMREL_UPDATE_TOTAL_S"})
      ::unsetenv(name);
    close_update_dialogs();
    WindowTest::TearDown();
    server.reset();
  }

  // Points the check at `url` the way every run reads its address.
  void use_feed(const std::string& url, const std::string& ca_file, const char* timeout_s = nullptr) {
    ::setenv("ZAMREL_UPDATE_URL", url.c_str(), 1);
    ::setenv("ZAMREL_UPDATE_CA_FILE", ca_file.c_str(), 1);
    // Without a timeout the variable is removed rather than left alone, so that the "1" of one
    // case does not carry over into the next.
    if (timeout_s) {
      ::setenv("ZAMREL_UPDATE_TIMEOUT_S", timeout_s, 1);
    } else {
      ::unsetenv("ZAMREL_UPDATE_TIMEOUT_S");
    }
  }

  ZamrelUpdateDriver update() const { return ZamrelUpdateDriver(*win); }

  // Searches the object tree, so a dialog that is closed but not yet deleted is still counted.
  // Tests therefore deliver deferred deletes before they expect an empty list.
  QList<ZamrelUpdateDialog*> update_dialogs() const { return win->window()->findChildren<ZamrelUpdateDialog*>(); }

  // Closing a dialog leaves its deletion posted as an event. Sending the DeferredDelete events
  // here carries it out at once, without running the rest of the event queue. TearDown also calls
  // this, hence the check for a window.
  void close_update_dialogs() {
    if (!win) return;
    for (ZamrelUpdateDialog* d : update_dialogs()) d->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  std::unique_ptr<UpdateFeedServer> server;
};

// Every outcome of the feed, as the silent start-up check and the manual
// check from the settings dialog each report it.
TEST_F(UpdateCheck, OutcomesOfTheSilentAndTheManualCheck) {
  // How the feed behaves: body is served under the matching CA file, missing has nothing put at
  // its path, refused uses a port that takes no connection, untrusted serves a body but hands the
  // client another CA file, silent stops in the TLS handshake, and stalled uses the server's stall
  // path.
  enum class Feed { body, missing, refused, untrusted, silent, stalled };
  struct Case {
    const char* name;
    Feed feed;
    std::string body;
    // What the manual check shows: "dialog" or a box ("info", "warning", "error").
    const char* manual;
    QString title;
    QString message;  // the box's message; for "error" with update_failed, its start
    // Whether the silent check opens the update dialog; failures and "up to date" must leave no
    // trace there.
    bool silent_dialog;
  };
  const QString error_title = "Update Error";
  const QString up_to_date = "You are running the latest version (1.0.1).";
  const QString failed = "Failed to check for updates: ";
  const QString no_latest = "Could not determine latest version.";
  const QString connection = "Could not connect to update server.\nPlease check your internet connection.";
  // In this raw string the \n of the notes is a JSON escape of two characters. The parser turns it
  // into a real line break, which is what the dialog's text is compared with below.
  const std::string newer_feed =
      R"({"latest": "1.2.0", "releases": {"1.0.1": {"release_notes": "old"},
          "1.2.0": {"download_url": "https://updates.example/zamrel-1.2.0.zip",
                    "release_notes": "Faster scan\nHebrew plot <b>texts</b>"}}})";
  // Builds 200000 JSON escapes, 400000 bytes in all, that decode to line feeds between the "9" and
  // the ".0" of a version. Such a version has to end in the failure box, not count as newer than
  // 1.0.1.
  std::string escaped_line_feeds;
  for (int k = 0; k < 200000; ++k) escaped_line_feeds += "\\n";
  const std::vector<Case> cases = {
      {"newer", Feed::body, newer_feed, "dialog", {}, {}, true},
      {"newer without a release record", Feed::body, R"({"latest": "1.0.2"})", "dialog", {}, {}, true},
      {"equal", Feed::body, R"({"latest": "1.0.1"})", "info", "Update Available", up_to_date, false},
      {"equal with a trailing zero", Feed::body, R"({"latest": "1.0.1.0"})", "info", "Update Available", up_to_date,
       false},
      {"older", Feed::body, R"({"latest": "1.0", "releases": []})", "info", "Update Available", up_to_date, false},
      {"no latest", Feed::body, R"({"releases": {}})", "error", error_title, no_latest, false},
      {"empty latest", Feed::body, R"({"latest": ""})", "error", error_title, no_latest, false},
      {"null latest", Feed::body, R"({"latest": null})", "error", error_title, no_latest, false},
      {"pre-release suffix", Feed::body, R"({"latest": "1.2.0-beta"})", "error", error_title, failed, false},
      {"version with line feeds", Feed::body, "{\"latest\": \"9" + escaped_line_feeds + ".0\"}", "error", error_title,
       failed, false},
      {"latest not a string", Feed::body, R"({"latest": 2})", "error", error_title, failed, false},
      {"byte-order mark", Feed::body, "\xEF\xBB\xBF{\"latest\": \"1.2.0\"}", "error", error_title, failed, false},
      {"not JSON", Feed::body, "<html>latest</html>", "error", error_title, failed, false},
      {"not UTF-8", Feed::body, "{\"latest\": \"1.2.0\", \"x\": \"\xff\"}", "error", error_title, failed, false},
      {"not an object", Feed::body, R"(["1.2.0"])", "error", error_title, failed, false},
      {"number beyond a double", Feed::body, R"({"latest": "1.2.0", "size": 1e400})", "error", error_title, failed,
       false},
      {"releases not an object", Feed::body, R"({"latest": "1.2.0", "releases": ["1.2.0"]})", "error", error_title,
       failed, false},
      {"release record not an object", Feed::body, R"({"latest": "1.2.0", "releases": {"1.2.0": "x"}})", "error",
       error_title, failed, false},
      {"404", Feed::missing, {}, "warning", error_title, connection, false},
      {"refused port", Feed::refused, {}, "warning", error_title, connection, false},
      {"certificate that does not verify", Feed::untrusted, R"({"latest": "1.2.0"})", "warning", error_title,
       connection, false},
      {"TLS handshake never answered", Feed::silent, {}, "warning", error_title, connection, false},
      {"stalled body", Feed::stalled, {}, "error", error_title, failed, false},
  };

  SilentListener silent;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    // A path for each case, such as /case0/updates/versions_zamrel.json, keeps a body put for one
    // case from answering another, so the 404 case really finds nothing.
    const std::string path = "/case" + std::to_string(i) + kFeedPath;
    if (c.feed == Feed::body || c.feed == Feed::untrusted) server->put(path, c.body);
    std::string url = server->url(path);
    if (c.feed == Feed::refused) url = UpdateFeedServer::refused_url();
    if (c.feed == Feed::silent) url = silent.url();
    if (c.feed == Feed::stalled) url = server->url("/case" + std::to_string(i) + "/stall");
    // The stalled and silent feeds end only by timeout, so they get one second; the other cases
    // keep the default wait.
    use_feed(url, c.feed == Feed::untrusted ? server->other_ca_file() : server->ca_file(),
             c.feed == Feed::stalled || c.feed == Feed::silent ? "1" : nullptr);

    // Silent: on a thread of its own, as at start-up; only a newer release shows.
    dialogs->shown.clear();
    // This thread hides the listener of the same name for the rest of the iteration, so the
    // listener's url has to be taken above.
    std::thread silent([this] { update().check_silently(); });
    // The join blocks the GUI thread, so a result handed to the window can take effect only when
    // events run below.
    silent.join();
    if (c.silent_dialog) {
      EXPECT_TRUE(wait_until([&] { return update_dialogs().size() == 1; }, 20000));
    } else {
      // Gives a dialog opened by mistake time to appear; without running events the list would be
      // empty whatever the check had found.
      run_events_for(100);
      EXPECT_TRUE(update_dialogs().isEmpty());
    }
    EXPECT_TRUE(dialogs->shown.empty());
    close_update_dialogs();

    // Manual: every outcome is reported.
    update().check_manually();
    if (std::string(c.manual) == "dialog") {
      EXPECT_TRUE(dialogs->shown.empty());
      ASSERT_EQ(update_dialogs().size(), 1);
      ZamrelUpdateDialog* d = update_dialogs().front();
      // The first case has a release record with notes and an address. The second has none, so the
      // dialog falls back to its stock text and Download has nothing to open.
      if (i == 0) {
        EXPECT_EQ(d->new_version_label->text(), "New Version Available: 1.2.0");
        EXPECT_EQ(d->notes_text->toPlainText(), "Faster scan\nHebrew plot <b>texts</b>");
        d->download_btn->click();
        ASSERT_EQ(dialogs->shown.size(), 1u);
        // An opened address is recorded like a box, with kind "url" and the address as its title.
        EXPECT_EQ(dialogs->shown[0].kind, "url");
        EXPECT_EQ(dialogs->shown[0].title, "https://updates.example/zamrel-1.2.0.zip");
      } else {
        EXPECT_EQ(d->new_version_label->text(), "New Version Available: 1.0.2");
        EXPECT_EQ(d->notes_text->toPlainText(), "No release notes available.");
        d->download_btn->click();  // no address: only closes
        EXPECT_TRUE(dialogs->shown.empty());
      }
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      EXPECT_TRUE(update_dialogs().isEmpty());
    } else {
      EXPECT_TRUE(update_dialogs().isEmpty());
      ASSERT_EQ(dialogs->shown.size(), 1u);
      const auto& box = dialogs->shown[0];
      EXPECT_EQ(box.kind, c.manual);
      EXPECT_EQ(box.title, c.title);
      // The text after this prefix depends on the failure, so the test asks only that some
      // follows. The "no latest" cases are errors too, but their message is fixed and compared
      // whole.
      if (c.message == failed) {
        EXPECT_TRUE(box.message.startsWith(failed)) << box.message.toStdString();
        EXPECT_GT(box.message.size(), failed.size()) << "the failure is described";
      } else {
        EXPECT_EQ(box.message, c.message);
      }
    }
    dialogs->shown.clear();
    close_update_dialogs();
  }
  // Nothing of the check goes to the log panel.
  EXPECT_TRUE(log_lines().isEmpty());
}

// check_manually blocks its caller, yet the window must stay alive. A timer on the same thread can
// fire only if the check runs an event loop while it waits, so its ticks are the proof.
TEST_F(UpdateCheck, TheWindowKeepsRunningWhileTheManualCheckWaits) {
  // Two seconds of waiting at a tick per 100 ms allow about 20 ticks; the 5 asked for below leave
  // room for a slow machine.
  use_feed(server->url("/slow/stall"), server->ca_file(), "2");
  bool busy_shown = false;
  int ticks = 0;
  bool returned = false;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    if (returned) return;
    ++ticks;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* busy = qobject_cast<QDialog*>(w);
      // The busy dialog is recognised by its progress bar. A bar with minimum and maximum both 0
      // is Qt's form for progress of unknown length.
      if (busy && w->isVisible() && w->findChild<QProgressBar*>()) {
        const QProgressBar* bar = w->findChild<QProgressBar*>();
        // Overwritten at each tick that finds the dialog, so the last sighting decides: a dialog
        // that stopped being modal along the way fails the test.
        busy_shown =
            busy->isModal() && bar->minimum() == 0 && bar->maximum() == 0 && QApplication::activeModalWidget() == busy;
      }
    }
  });
  ticker.start(100);
  update().check_manually();
  returned = true;
  EXPECT_TRUE(busy_shown);
  EXPECT_GE(ticks, 5) << "events ran while the request waited";
  // The busy dialog may still exist as an object here, but it must no longer be visible.
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->findChild<QProgressBar*>()) EXPECT_FALSE(w->isVisible());
  }
  ASSERT_EQ(dialogs->shown.size(), 1u);
  EXPECT_EQ(dialogs->shown[0].kind, "error");
}

// A server that sends a byte now and then never trips a single wait; the
// whole exchange is bounded all the same (here 2 s instead of 30).
TEST_F(UpdateCheck, ADribblingServerEndsInTheConnectionFailureBox) {
  // Called without a timeout, so the limit on a single wait stays at its default. The total limit
  // is set separately because use_feed does not touch it; TearDown removes it.
  use_feed(server->url("/slow/dribble"), server->ca_file());
  ::setenv("ZAMREL_UPDATE_TOTAL_S", "2", 1);
  // Silent: gives up the same way, showing nothing.
  std::thread silent([this] { update().check_silently(); });
  silent.join();
  run_events_for(100);
  EXPECT_TRUE(update_dialogs().isEmpty());
  EXPECT_TRUE(dialogs->shown.empty());

  update().check_manually();
  ASSERT_EQ(dialogs->shown.size(), 1u);
  // Running out of total time counts as a connection failure, a "warning", whereas the stalled
  // body above ends in an "error" box.
  EXPECT_EQ(dialogs->shown[0].kind, "warning");
  EXPECT_EQ(dialogs->shown[0].title, "Update Error");
  EXPECT_EQ(dialogs->shown[0].message,
            "Could not connect to update server.\nPlease check your internet connection.");
  EXPECT_TRUE(log_lines().isEmpty());
}

// Cancel on the busy dialog ends the manual check at once: nothing is shown,
// nothing logged, and the window goes on (a later check works).
TEST_F(UpdateCheck, CancelEndsTheManualCheckAtOnce) {
  use_feed(server->url("/slow/dribble"), server->ca_file());
  ZamrelCheckingDialog* seen = nullptr;
  QTimer presser;
  // Fires inside the event loop that check_manually runs while it waits. The seen pointer limits
  // it to one press and afterwards serves only as a flag, as the dialog may be gone by then.
  QObject::connect(&presser, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* busy = dynamic_cast<ZamrelCheckingDialog*>(w);
      if (busy && busy->isVisible() && !seen) {
        seen = busy;
        EXPECT_EQ(busy->cancel_btn->text(), "Cancel");
        busy->cancel_btn->click();
      }
    }
  });
  presser.start(200);
  // Without the cancel, the dribble would end in the failure box after 30 s.
  update().check_manually();
  presser.stop();
  EXPECT_TRUE(seen);
  EXPECT_TRUE(dialogs->shown.empty());
  // A result of the cancelled exchange could still arrive late; these 300 ms give it the chance to
  // show up as a box.
  run_events_for(300);
  EXPECT_TRUE(dialogs->shown.empty());
  EXPECT_TRUE(update_dialogs().isEmpty());
  EXPECT_TRUE(log_lines().isEmpty());

  // A feed with the running version ends in an "info" box, so the later check leaves something to
  // see and proves that the cancel did not stick.
  server->put("/after/feed.json", R"({"latest": "1.0.1"})");
  use_feed(server->url("/after/feed.json"), server->ca_file());
  update().check_manually();
  ASSERT_EQ(dialogs->shown.size(), 1u);
  EXPECT_EQ(dialogs->shown[0].kind, "info");
}

// A control that goes cancels its checks and waits for them: once it is
// gone, no exchange of its own is still under way, and none hands anything
// to the window afterwards. Each check is caught at a chosen moment of its
// exchange: the TLS handshake, the answer arriving, the start-up check.
TEST_F(UpdateCheck, AControlThatGoesLeavesNoCheckBehind) {
  // Counters written from the check's thread and read from the test's, hence atomic: exchanges
  // begun, exchanges under way and functions handed to the window. The callbacks hold it by
  // shared_ptr, so it outlives the control whatever becomes of them.
  struct Probe {
    std::atomic<int> asked{0};
    std::atomic<int> running{0};
    std::atomic<int> posts{0};
  };
  enum class Moment { handshake, answer, startup };
  struct Case {
    const char* name;
    Moment moment;
  };
  const Case cases[] = {
      {"a manual check cancelled in the TLS handshake", Moment::handshake},
      {"a manual check cancelled while the answer arrives", Moment::answer},
      {"the start-up check under way", Moment::startup},
  };
  SilentListener silent;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dialogs->shown.clear();
    // The silent listener holds an exchange in the handshake, while the dribble path keeps an
    // answer arriving, so neither ends by itself before the cancel.
    use_feed(c.moment == Moment::answer ? server->url("/going/dribble") : silent.url(), server->ca_file());
    auto probe = std::make_shared<Probe>();
    // A control of the test's own, beside the window's, with both of its callbacks wrapped for
    // counting. The second still runs the real check_update_feed.
    auto control = std::make_unique<ZamrelUpdateControl>(
        win->window(), dialogs,
        [probe](std::function<void()> fn) {
          ++probe->posts;
          QMetaObject::invokeMethod(qApp, std::move(fn), Qt::QueuedConnection);
        },
        [probe](const UpdateSource& source, const std::string& own_version, const std::atomic<bool>* cancel) {
          // Raised before asked, so that whoever sees asked == 1 knows the exchange is already
          // counted as running.
          ++probe->running;
          ++probe->asked;
          UpdateVerdict found = check_update_feed(source, own_version, cancel);
          --probe->running;
          return found;
        });

    if (c.moment == Moment::startup) {
      control->check_for_updates_on_startup();
      // Waits for the exchange to begin; otherwise the control could be destroyed before there was
      // anything to cancel.
      ASSERT_TRUE(wait_until([&] { return probe->asked == 1; }, 20000));
    } else {
      // The server's count runs on across cases, so the request of this exchange shows as a change
      // from the number taken here.
      const int requests_before = server->request_count();
      bool pressed = false;
      QTimer presser;
      QObject::connect(&presser, &QTimer::timeout, [&] {
        if (pressed) return;
        // For the answer case, holds the press back until the server has received the request, so
        // the cancel does not land in the handshake instead.
        if (c.moment == Moment::answer && server->request_count() == requests_before) return;
        for (QWidget* w : QApplication::topLevelWidgets()) {
          auto* busy = dynamic_cast<ZamrelCheckingDialog*>(w);
          if (busy && busy->isVisible() && probe->asked == 1) {
            pressed = true;
            busy->cancel_btn->click();
          }
        }
      });
      presser.start(20);
      // Returns only once the check is settled, so the presser's timer has to be running already.
      control->_check_for_updates(false);
      EXPECT_TRUE(pressed);
    }
    // The destructor has to do the cancelling and the waiting itself: no events run between it and
    // the next line, so an exchange still under way would show in running.
    control.reset();
    EXPECT_EQ(probe->running, 0) << "an exchange outlived its control";
    EXPECT_EQ(probe->posts, 0);
    // Lets anything queued for the window run, so that a late box or dialog would be caught.
    run_events_for(100);
    EXPECT_TRUE(dialogs->shown.empty());
    EXPECT_TRUE(update_dialogs().isEmpty());
  }
}

// Text of the feed is shown as it is: control characters and bidirectional
// overrides written out, so that notes cannot forge lines or reverse a name.
TEST_F(UpdateCheck, FeedTextIsShownWithItsControlsWrittenOut) {
  update().offer_release("2.0", "Fixes\r\nGet \u202Eexe.live\u202C now\x1b[2J\nDone", "https://x.example/a");
  ASSERT_EQ(update_dialogs().size(), 1);
  ZamrelUpdateDialog* d = update_dialogs().front();
  EXPECT_EQ(d->notes_text->toPlainText(), "Fixes\nGet \\u202eexe.live\\u202c now\\x1b[2J\nDone");
}

// Offers a release directly, without a feed, and checks the dialog's looks and what each way of
// leaving it opens.
TEST_F(UpdateCheck, UpdateDialogLayoutAndButtons) {
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  std::string long_notes;
  // Sixty lines are more than a dialog 350 pixels high can show, so the notes have to scroll
  // rather than stretch it.
  for (int i = 0; i < 60; ++i) long_notes += "Line " + std::to_string(i) + " of the notes\n";

  struct Case {
    const char* name;
    std::string url;
    const char* press;   // "download", "later" or "close"
    const char* opened;  // the address handed to the browser, or nullptr
  };
  // Download passes on http and https addresses only; with another scheme the button just closes
  // the dialog.
  const Case cases[] = {
      {"https address", "https://updates.example/a.zip", "download", "https://updates.example/a.zip"},
      {"http address", "http://updates.example/a.zip", "download", "http://updates.example/a.zip"},
      {"file address only closes", "file:///etc/passwd", "download", nullptr},
      {"custom handler only closes", "zamrel-run://x", "download", nullptr},
      {"later", "https://updates.example/a.zip", "later", nullptr},
      {"title bar close", "https://updates.example/a.zip", "close", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dialogs->shown.clear();
    update().offer_release("2.0", long_notes + "<a href='x'>link</a>", c.url);
    ASSERT_EQ(update_dialogs().size(), 1);
    ZamrelUpdateDialog* d = update_dialogs().front();
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(d->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(d->windowTitle(), "Update Available");
    EXPECT_EQ(d->size(), QSize(450, 350));
    // Centred on the primary screen: half of 450 is 225 and half of 350 is 175, so on a 1920 by
    // 1080 screen the corner is at 735, 365.
    EXPECT_EQ(d->pos(), QPoint(screen.width() / 2 - 225, screen.height() / 2 - 175));
    EXPECT_EQ(d->new_version_label->text(), "New Version Available: 2.0");
    EXPECT_EQ(d->current_version_label->text(), "Current Version: 1.0.1");
    EXPECT_EQ(d->whats_new_label->text(), "What's New:");
    EXPECT_EQ(d->download_btn->text(), "Download Update");
    EXPECT_EQ(button_style(d->download_btn), "success");
    EXPECT_EQ(d->later_btn->text(), "Later");
    // By default a QLabel guesses whether its text is rich, so markup in a version would be
    // rendered; plain text has to be set explicitly.
    for (QLabel* label : {d->new_version_label, d->current_version_label}) {
      EXPECT_EQ(label->textFormat(), Qt::PlainText);
    }
    EXPECT_TRUE(d->notes_text->isReadOnly());
    // Had the notes been taken as HTML, the tags would be missing from the plain text and only
    // "link" would remain.
    EXPECT_TRUE(d->notes_text->toPlainText().endsWith("<a href='x'>link</a>"));
    EXPECT_GT(d->notes_text->verticalScrollBar()->maximum(), 0) << "long notes scroll";
    EXPECT_EQ(d->size(), QSize(450, 350));

    if (std::string(c.press) == "download") d->download_btn->click();
    if (std::string(c.press) == "later") d->later_btn->click();
    if (std::string(c.press) == "close") d->close();
    // Carries out the deletion that leaving the dialog has posted, so that the next case again
    // finds exactly one dialog.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(update_dialogs().isEmpty());
    if (c.opened) {
      ASSERT_EQ(dialogs->shown.size(), 1u);
      EXPECT_EQ(dialogs->shown[0].kind, "url");
      EXPECT_EQ(dialogs->shown[0].title, c.opened);
    } else {
      EXPECT_TRUE(dialogs->shown.empty());
    }
  }
}

}  // namespace
