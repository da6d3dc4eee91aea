#include "update/zamrel_update_feed.h"

#include <curl/curl.h>

#include <QUrl>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <vector>

#include "texts/zamrel_json_depth.h"
#include "update/version.h"

namespace {

using json = nlohmann::ordered_json;

// A feed is a few hundred bytes; a server that never stops sending must not
// fill the memory of a program that runs for hours.
constexpr std::size_t kMaxFeedBytes = 4 * 1024 * 1024;
constexpr std::size_t kMaxVersionLength = 64;
// The longest a cancel waits for the transfer to notice it.
constexpr int kCancelSliceMs = 50;

std::once_flag curl_ready;

using Clock = std::chrono::steady_clock;

// The transfer's state, shared by libcurl's callbacks on the calling thread.
struct Transfer {
  CURL* curl = nullptr;
  Clock::duration wait_limit{};
  const std::atomic<bool>* cancel = nullptr;
  bool cancelled = false;
  std::string body;
  bool too_large = false;
  bool stalled = false;
  // The last time bytes moved, once the connection is made.
  std::optional<Clock::time_point> last_progress;
  curl_off_t last_sent = 0;
  curl_off_t last_received = 0;
};

size_t collect(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t bytes = size * count;
  if (transfer->body.size() + bytes > kMaxFeedBytes) {
    transfer->too_large = true;
    return 0;
  }
  transfer->body.append(data, bytes);
  return bytes;
}

// libcurl's own low-speed limit averages over several seconds, so a server
// that stops mid-answer would be given up only after about 1.5 times the
// limit. This ends the transfer when no byte has moved for the limit, from
// the moment the connection (with TLS) is made; connecting has its own limit.
int watch_progress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent) {
  auto* transfer = static_cast<Transfer*>(user);
  if (transfer->cancel && transfer->cancel->load()) {
    transfer->cancelled = true;
    return 1;
  }
  const Clock::time_point now = Clock::now();
  if (!transfer->last_progress) {
    curl_off_t connected = 0;
    curl_easy_getinfo(transfer->curl, CURLINFO_APPCONNECT_TIME_T, &connected);
    if (connected == 0) return 0;
    transfer->last_progress = now;
  }
  if (received != transfer->last_received || sent != transfer->last_sent) {
    transfer->last_received = received;
    transfer->last_sent = sent;
    transfer->last_progress = now;
    return 0;
  }
  if (now - *transfer->last_progress < transfer->wait_limit) return 0;
  transfer->stalled = true;
  return 1;
}

// Runs the transfer to its end. While the network is quiet libcurl's own
// loop calls the progress function only about once a second, so a cancel
// would wait that long; here each wait is a short slice, and a cancel ends
// the transfer within one.
CURLcode run_transfer(Transfer& transfer) {
  CURLM* multi = curl_multi_init();
  if (!multi) return CURLE_OUT_OF_MEMORY;
  CURLcode code = CURLE_OK;
  if (curl_multi_add_handle(multi, transfer.curl) != CURLM_OK) {
    curl_multi_cleanup(multi);
    return CURLE_FAILED_INIT;
  }
  bool finished = false;
  while (!finished) {
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      code = CURLE_RECV_ERROR;
      break;
    }
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == transfer.curl) {
        code = message->data.result;
        finished = true;
      }
    }
    if (finished) break;
    if (transfer.cancel && transfer.cancel->load()) {
      transfer.cancelled = true;
      code = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    if (curl_multi_poll(multi, nullptr, 0, kCancelSliceMs, nullptr) != CURLM_OK) {
      code = CURLE_RECV_ERROR;
      break;
    }
  }
  curl_multi_remove_handle(multi, transfer.curl);
  curl_multi_cleanup(multi);
  return code;
}

UpdateVerdict verdict(UpdateVerdict::Kind kind, std::string description = {}) {
  UpdateVerdict v;
  v.kind = kind;
  v.description = std::move(description);
  return v;
}

// Failures before the request has gone out (name lookup, refusal, a
// time-out while connecting, TLS) and HTTP error statuses are connection
// failures; anything later is a failure of the check itself.
bool is_connection_failure(CURLcode code, long request_bytes) {
  switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_HTTP_RETURNED_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
      return true;
    default:
      return request_bytes == 0;
  }
}

std::string trim_blanks(const std::string& text) {
  const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
  auto begin = std::find_if_not(text.begin(), text.end(), blank);
  auto end = std::find_if_not(text.rbegin(), text.rend(), blank).base();
  return begin < end ? std::string(begin, end) : std::string();
}

// A version piece as a sign and its digits without leading zeros, so that
// numbers of any length compare without overflow.
struct Piece {
  bool negative = false;
  std::string digits;  // "0" for zero
};

Piece parse_piece(const std::string& raw) {
  const std::string text = trim_blanks(raw);
  std::size_t at = 0;
  Piece piece;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) piece.negative = text[at++] == '-';
  if (at == text.size() || !std::all_of(text.begin() + at, text.end(), [](unsigned char c) { return std::isdigit(c); }))
    throw std::invalid_argument("invalid version number: '" + raw + "'");
  piece.digits = text.substr(std::min(text.find_first_not_of('0', at), text.size() - 1));
  if (piece.digits == "0") piece.negative = false;
  return piece;
}

std::vector<Piece> parse_version(const std::string& version) {
  std::vector<Piece> pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = version.find('.', start);
    pieces.push_back(parse_piece(version.substr(start, dot == std::string::npos ? std::string::npos : dot - start)));
    if (dot == std::string::npos) return pieces;
    start = dot + 1;
  }
}

int compare_pieces(const Piece& a, const Piece& b) {
  if (a.negative != b.negative) return a.negative ? -1 : 1;
  int magnitude =
      a.digits.size() != b.digits.size() ? (a.digits.size() < b.digits.size() ? -1 : 1) : a.digits.compare(b.digits);
  magnitude = magnitude < 0 ? -1 : (magnitude > 0 ? 1 : 0);
  return a.negative ? -magnitude : magnitude;
}

// Digits in pieces between single dots, at most kMaxVersionLength characters.
bool is_plain_version(const std::string& version) {
  if (version.empty() || version.size() > kMaxVersionLength) return false;
  bool piece_started = false;
  for (char c : version) {
    if (c == '.') {
      if (!piece_started) return false;
      piece_started = false;
    } else if (c >= '0' && c <= '9') {
      piece_started = true;
    } else {
      return false;
    }
  }
  return piece_started;
}

// A JSON value that counts as no value: null, false, 0, "", [] and {}.
bool is_blank(const json& value) {
  // empty() is false for every string, so strings are asked themselves.
  return value.is_null() || (value.is_boolean() && !value.get<bool>()) || (value.is_number() && value == 0) ||
         (value.is_string() && value.get_ref<const std::string&>().empty()) ||
         ((value.is_array() || value.is_object()) && value.empty());
}

}  // namespace

UpdateSource update_source_from_environment() {
  UpdateSource source;
  const char* url = std::getenv("ZAMREL_UPDATE_URL");
  source.url = url && *url ? url : UPDATE_URL;
  if (const char* ca = std::getenv("ZAMREL_UPDATE_CA_FILE")) source.ca_file = ca;
  if (const char* timeout = std::getenv("ZAMREL_UPDATE_TIMEOUT_S")) {
    const long seconds = std::strtol(timeout, nullptr, 10);
    if (seconds > 0) source.timeout_s = seconds;
  }
  if (const char* total = std::getenv("ZAMREL_UPDATE_TOTAL_S")) {
    const long seconds = std::strtol(total, nullptr, 10);
    if (seconds > 0) source.total_s = seconds;
  }
  return source;
}

UpdateVerdict check_update_feed(const UpdateSource& source, const std::string& own_version,
                                const std::atomic<bool>* cancel) {
  std::call_once(curl_ready, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  CURL* curl = curl_easy_init();
  if (!curl) return verdict(UpdateVerdict::Kind::failed, "the HTTPS client could not start");
  Transfer transfer;
  transfer.curl = curl;
  transfer.wait_limit = std::chrono::seconds(source.timeout_s);
  transfer.cancel = cancel;
  char error[CURL_ERROR_SIZE] = {};
  const std::string agent = std::string(APP_NAME) + "/" + APP_VERSION;
  curl_easy_setopt(curl, CURLOPT_URL, source.url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.c_str());
  // Each network wait is bounded (connecting with the TLS handshake, and
  // every wait for more of the answer), and so is the whole exchange: a
  // server that sends a byte now and then never trips a single wait.
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, source.timeout_s);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, source.total_s);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, watch_progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
  if (!source.ca_file.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, source.ca_file.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);

  const CURLcode code = run_transfer(transfer);
  long request_bytes = 0;
  curl_easy_getinfo(curl, CURLINFO_REQUEST_SIZE, &request_bytes);
  curl_easy_cleanup(curl);

  if (transfer.cancelled) return verdict(UpdateVerdict::Kind::cancelled);
  if (code == CURLE_OK) return judge_update_feed(transfer.body, own_version);
  if (code == CURLE_OPERATION_TIMEDOUT && !transfer.stalled && request_bytes > 0) {
    return verdict(UpdateVerdict::Kind::connection_failed,
                   "no complete answer from the update server within " + std::to_string(source.total_s) + " s");
  }
  if (transfer.too_large) return verdict(UpdateVerdict::Kind::failed, "the update feed is larger than 4 MiB");
  if (transfer.stalled) {
    return verdict(request_bytes == 0 ? UpdateVerdict::Kind::connection_failed : UpdateVerdict::Kind::failed,
                   "no answer from the update server for " + std::to_string(source.timeout_s) + " s");
  }
  std::string description = error[0] ? error : curl_easy_strerror(code);
  return verdict(
      is_connection_failure(code, request_bytes) ? UpdateVerdict::Kind::connection_failed : UpdateVerdict::Kind::failed,
      std::move(description));
}

UpdateVerdict judge_update_feed(const std::string& body, const std::string& own_version) {
  using Kind = UpdateVerdict::Kind;
  // The JSON reader skips a byte-order mark; a strict UTF-8 decoder does not.
  if (body.compare(0, 3, "\xEF\xBB\xBF") == 0)
    return verdict(Kind::failed, "the update feed begins with a byte-order mark");
  json feed;
  bool too_deep = false;
  try {
    feed = json::parse(body, json_depth_limit(too_deep));
  } catch (const json::parse_error& e) {
    return verdict(Kind::failed, "the update feed is not valid UTF-8 JSON (byte " + std::to_string(e.byte) + ")");
  } catch (const json::exception&) {
    // The reader reports a number beyond the range of a double this way,
    // not as a parse error; uncaught, it would end the program.
    return verdict(Kind::failed, "the update feed holds a number out of range");
  }
  if (too_deep)
    return verdict(Kind::failed, "the update feed nests deeper than " + std::to_string(kMaxJsonDepth) + " levels");
  if (!feed.is_object()) return verdict(Kind::failed, "the update feed is not a JSON object");

  const json latest = feed.value("latest", json(""));
  if (is_blank(latest)) return verdict(Kind::no_latest);
  if (!latest.is_string()) return verdict(Kind::failed, "\"latest\" is not a string");
  const std::string version = latest.get<std::string>();
  // What the comparison reads, and nothing else: a version that carries more
  // (blanks, line breaks, a sign) would be shown as something it is not.
  if (!is_plain_version(version)) return verdict(Kind::failed, "\"latest\" is not a version");
  try {
    if (compare_versions(version, own_version) <= 0) return verdict(Kind::up_to_date);
  } catch (const std::invalid_argument& e) {
    return verdict(Kind::failed, e.what());
  }

  const json releases = feed.value("releases", json::object());
  if (!releases.is_object()) return verdict(Kind::failed, "\"releases\" is not an object");
  const json record = releases.value(version, json::object());
  if (!record.is_object()) return verdict(Kind::failed, "the release record of " + version + " is not an object");
  UpdateVerdict v = verdict(Kind::newer);
  v.version = version;
  // A member of another type is treated as absent.
  const auto url = record.find("download_url");
  v.download_url = url != record.end() && url->is_string() ? url->get<std::string>() : "";
  const auto notes = record.find("release_notes");
  v.release_notes =
      notes != record.end() && notes->is_string() ? notes->get<std::string>() : "No release notes available.";
  return v;
}

int compare_versions(const std::string& candidate, const std::string& reference) {
  std::vector<Piece> a = parse_version(candidate);
  std::vector<Piece> b = parse_version(reference);
  const std::size_t length = std::max(a.size(), b.size());
  a.resize(length, Piece{false, "0"});
  b.resize(length, Piece{false, "0"});
  for (std::size_t i = 0; i < length; ++i) {
    if (int order = compare_pieces(a[i], b[i]); order != 0) return order;
  }
  return 0;
}

bool is_web_address(const std::string& url) {
  const QUrl address(QString::fromStdString(url), QUrl::StrictMode);
  const QString scheme = address.scheme().toLower();
  return address.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http")) &&
         !address.host().isEmpty();
}
