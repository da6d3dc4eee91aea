#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "support/scratch_folder.h"
#include "support/window_fixture.h"

namespace {

// Each case has a home folder of its own, which is not the folder the tests
// run in.
class SaveFolders : public WindowTest {
 protected:
  void SetUp() override {
    // Copied before setenv, which may invalidate the pointer getenv gave. An unset HOME leaves the
    // optional empty, so TearDown can remove the variable rather than set it to nothing.
    if (const char* home = std::getenv("HOME")) saved_home_ = home;
    ::setenv("HOME", home_.path().c_str(), 1);
    // If both were the same folder, a dialog opening in the working folder would pass for one
    // opening in the home folder.
    ASSERT_NE(QDir::currentPath(), QString::fromStdString(home_.path()));
    make_app();
    win->pretend_mode(ZamrelMode::button);
  }
  void TearDown() override {
    WindowTest::TearDown();
    if (saved_home_) {
      ::setenv("HOME", saved_home_->c_str(), 1);
    } else {
      ::unsetenv("HOME");
    }
  }
  void export_to(const std::filesystem::path& path) {
    dialogs->save_answer = QString::fromStdString(path.string());
    win->widgets().export_btn->click();
  }
  void save_graph_to(const std::filesystem::path& path) {
    dialogs->save_answer = QString::fromStdString(path.string());
    win->widgets().save_graph_btn->click();
  }
  // Where the last save dialog opened.
  std::string last_folder() const {
    // Calling back() on an empty list would be undefined, so with no dialog yet this gives an
    // empty string and the comparison fails instead.
    return dialogs->save_folders.empty() ? std::string() : dialogs->save_folders.back().toStdString();
  }

  ScratchFolder home_;
  ScratchFolder elsewhere_;
  std::optional<std::string> saved_home_;
};

TEST_F(SaveFolders, EachKindOfFileOpensWhereTheLastOneWentAndAtFirstInTheHomeFolder) {
  const std::filesystem::path workbooks = elsewhere_.path() / "workbooks";
  const std::filesystem::path graphs = elsewhere_.path() / "graphs";
  std::filesystem::create_directory(workbooks);
  std::filesystem::create_directory(graphs);

  export_to(workbooks / "first.xlsx");
  EXPECT_EQ(last_folder(), home_.path().string());
  ASSERT_TRUE(std::filesystem::exists(workbooks / "first.xlsx"));
  export_to(workbooks / "second.xlsx");
  EXPECT_EQ(last_folder(), workbooks.string());

  // The graph keeps its own folder.
  save_graph_to(graphs / "first.png");
  EXPECT_EQ(last_folder(), home_.path().string());
  ASSERT_TRUE(std::filesystem::exists(graphs / "first.png"));
  save_graph_to(graphs / "second.png");
  EXPECT_EQ(last_folder(), graphs.string());
  export_to(workbooks / "third.xlsx");
  EXPECT_EQ(last_folder(), workbooks.string());
}

TEST_F(SaveFolders, AFailedOrCancelledSaveKeepsTheFolderAndAVanishedFolderGivesTheHomeFolder) {
  const std::filesystem::path kept = elsewhere_.path() / "kept";
  std::filesystem::create_directory(kept);
  export_to(kept / "one.xlsx");

  // No such folder: the export fails with its box.
  export_to(elsewhere_.path() / "missing" / "two.xlsx");
  EXPECT_EQ(dialogs->shown.back().kind, "error");
  export_to(std::filesystem::path());  // cancelled
  // This save shows what the cancelled one left behind. The four dialogs open in home, kept, kept
  // and kept, hence the loop from index 1.
  export_to(kept / "three.xlsx");
  EXPECT_EQ(dialogs->save_folders.size(), 4u);
  for (std::size_t k = 1; k < dialogs->save_folders.size(); ++k) {
    EXPECT_EQ(dialogs->save_folders[k].toStdString(), kept.string()) << k;
  }

  std::filesystem::remove_all(kept);
  export_to(elsewhere_.path() / "four.xlsx");
  EXPECT_EQ(last_folder(), home_.path().string());
}

TEST(SaveDialog, QtsDialogOpensInTheStartFolderWithTheNameFilledIn) {
  ScratchFolder start;
  QString opened_in;
  QString selected;
  QTimer poll;
  // ask_save_file returns only once its dialog is closed, so the timer has to be running before
  // the call; it reads the visible dialog and then rejects it.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<QFileDialog*>(widget);
      if (!dialog || !dialog->isVisible()) continue;
      opened_in = dialog->directory().absolutePath();
      selected = dialog->selectedFiles().value(0);
      dialog->reject();
    }
  });
  poll.start(10);
  QtDialogs dialogs;
  const QString answer = dialogs.ask_save_file(nullptr, "Export to Excel", {"Excel files (*.xlsx)"}, "xlsx",
                                               "Zamrel_20260101_120000.xlsx", QString::fromStdString(start.path()));
  EXPECT_EQ(answer, QString());
  EXPECT_EQ(opened_in.toStdString(), start.path().string());
  EXPECT_EQ(selected.toStdString(), start.file("Zamrel_20260101_120000.xlsx"));
}

}  // namespace
