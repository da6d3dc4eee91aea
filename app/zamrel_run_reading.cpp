#include "app/zamrel_run_reading.h"

#include <memory>

#include "app/zamrel_long_task.h"
#include "texts/zamrel_texts.h"

ZamrelRunReading ZamrelRunReading::read(ZamrelDialogs& dialogs, QWidget* parent, const QString& title,
                                        int show_after_ms, const std::string& path) {
  // The work owns what it fills: the window may close before it ends.
  auto reading = std::make_shared<ZamrelRunReading>();
  const bool finished =
      ZamrelLongTask::run(dialogs, parent, title, show_after_ms, [reading, path](ZamrelLongTask::Progress& progress) {
        try {
          reading->file = ZamrelRunOpener::open(
              path, [&progress] { return progress.cancelled.load(); },
              [&progress](std::uint64_t done, std::uint64_t total) {
                progress.total = total;
                progress.done = done;
              });
        } catch (const std::exception& e) {
          reading->error = e.what();
        }
      });
  if (!finished || (!reading->file && reading->error.empty())) {
    ZamrelRunReading cancelled;
    cancelled.cancelled = true;
    return cancelled;
  }
  return std::move(*reading);
}

std::string fill_text(const std::string& key, const std::vector<std::string>& values) {
  const std::string text = get_text(key);
  std::string out;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '{' && at + 2 < text.size() && text[at + 2] == '}' && text[at + 1] >= '0' &&
        static_cast<std::size_t>(text[at + 1] - '0') < values.size()) {
      out += values[static_cast<std::size_t>(text[at + 1] - '0')];
      at += 2;
    } else {
      out += text[at];
    }
  }
  return out;
}
