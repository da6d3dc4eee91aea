#pragma once

#include <atomic>
#include <string>

// Where the update check asks, how long it waits on each network wait and
// how long the whole exchange may take. Every run reads it the same way:
// ZAMREL_UPDATE_URL (else UPDATE_URL), ZAMREL_UPDATE_CA_FILE (else the
// system's certificates), ZAMREL_UPDATE_TIMEOUT_S (whole seconds, else 10)
// and ZAMREL_UPDATE_TOTAL_S (whole seconds, else 30).
struct UpdateSource {
  std::string url;
  std::string ca_file;
  long timeout_s = 10;
  long total_s = 30;
};
UpdateSource update_source_from_environment();

// What the update check found; `description` explains a failure.
struct UpdateVerdict {
  enum class Kind { newer, up_to_date, no_latest, connection_failed, failed, cancelled };
  Kind kind = Kind::failed;
  std::string version;  // the feed's "latest" when newer
  std::string release_notes;
  std::string download_url;
  std::string description;
};

// GETs the feed over HTTPS only, certificates verified, and judges it
// against `own_version`. No widget, no text lookup: runs on any thread. An
// exchange not complete within `total_s` is a connection failure; once
// `cancel` is set (from any thread) the exchange ends soon as cancelled.
UpdateVerdict check_update_feed(const UpdateSource& source, const std::string& own_version,
                                const std::atomic<bool>* cancel = nullptr);

// The verdict on a received feed body (UTF-8, no byte-order mark, a JSON
// object).
UpdateVerdict judge_update_feed(const std::string& body, const std::string& own_version);

// 1 when `candidate` is newer than `reference`, -1 when older, 0 when equal.
// Pieces between dots are whole numbers (blanks and a sign allowed), missing
// trailing pieces count as 0. Throws std::invalid_argument on any other piece.
int compare_versions(const std::string& candidate, const std::string& reference);

// Whether the download button may hand `url` to the browser: an http: or
// https: address with a host. Anything else (file:, custom handlers) is not.
bool is_web_address(const std::string& url);
