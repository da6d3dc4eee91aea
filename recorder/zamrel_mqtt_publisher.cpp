#include "recorder/zamrel_mqtt_publisher.h"

#include <mosquitto.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <initializer_list>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "analysis/zamrel_running_counter.h"
#include "analysis/zamrel_sample_vectors.h"
#include "recorder/zamrel_journal_format.h"
#include "recorder/zamrel_sample_tap.h"
#include "samples/zamrel_link_reader.h"

namespace {

constexpr auto kPassInterval = std::chrono::milliseconds(50);
// Published and not yet acknowledged at most; the rest waits in our queue,
// whose bound is the one that counts.
constexpr int kInFlight = 1000;
constexpr int kKeepAliveS = 10;
// How long the end of a run waits for the broker to take what is queued.
constexpr auto kEndFlush = std::chrono::seconds(3);
// A broker that took the connection and has sent nothing back by then is
// said to be silent, well before the library's own keep-alive gives up.
constexpr auto kAnswerWait = std::chrono::seconds(5);
// Until the library has one attempt under way, its loop thread waits and
// retries nothing: the first connection is retried here, as the library
// retries a lost one.
constexpr auto kFirstRetry = std::chrono::seconds(1);
constexpr auto kLongestRetry = std::chrono::seconds(4);
constexpr std::size_t kLevelLimit = 64;
constexpr std::size_t kLevelKept = 48;
// A board's charge and energy go out this often, not with every sample.
constexpr auto kCounterInterval = std::chrono::seconds(1);

// The library is set up once per process, however many publishers are made.
std::once_flag library_ready;

// Where the samples of one sensor go, and whether its refusal was said.
struct Route {
  std::string topic;
  std::string level;  // the board's level, as short as its topic shows it
  std::string type;
  bool refusal_logged = false;
};

struct Message {
  Route* route;  // one per sensor, for the whole run
  std::string payload;
};

// What the library will refuse however often the message is tried.
bool refused_for_good(int rc) {
  switch (rc) {
    case MOSQ_ERR_INVAL:
    case MOSQ_ERR_MALFORMED_UTF8:
    case MOSQ_ERR_PAYLOAD_SIZE:
    case MOSQ_ERR_OVERSIZE_PACKET:
    case MOSQ_ERR_QOS_NOT_SUPPORTED:
    case MOSQ_ERR_NOT_SUPPORTED:
      return true;
    default:
      return false;
  }
}

// Unix seconds with three decimals, rounded to the millisecond.
std::string unix_seconds(std::timespec start, double run_time) {
  const double ms = static_cast<double>(start.tv_sec) * 1000.0 + static_cast<double>(start.tv_nsec) / 1e6 +
                    run_time * 1000.0;
  if (!std::isfinite(ms)) return "null";
  const long long total = std::llround(ms);
  const unsigned long long magnitude = total < 0 ? 0ULL - static_cast<unsigned long long>(total)
                                                 : static_cast<unsigned long long>(total);
  char text[32];
  std::snprintf(text, sizeof text, "%s%llu.%03llu", total < 0 ? "-" : "", magnitude / 1000, magnitude % 1000);
  return text;
}

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

std::string mqtt_topic_level(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string level;
  level.reserve(text.size());
  for (const char byte : text) {
    const auto c = static_cast<unsigned char>(byte);
    const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                      c == '_' || c == '-';
    if (kept) {
      level += byte;
    } else {
      level += '%';
      level += kHex[c >> 4];
      level += kHex[c & 0x0F];
    }
  }
  if (level.size() <= kLevelLimit) return level;
  std::uint64_t hash = 14695981039346656037ULL;  // FNV-1a, 64 bits
  for (const char byte : text) {
    hash ^= static_cast<unsigned char>(byte);
    hash *= 1099511628211ULL;
  }
  char digits[17];
  std::snprintf(digits, sizeof digits, "%015llx", static_cast<unsigned long long>(hash >> 4));
  level.resize(kLevelKept);
  return level + "~" + digits;
}

std::string mqtt_address(const ZamrelMqttSettings& settings) {
  return settings.host + ":" + std::to_string(settings.port);
}

struct ZamrelMqttPublisher::State {
  enum class Link { connecting, connected, down, refused, failed, silent };

  State(ZamrelSerialManager& manager, ZamrelMqttSettings s) : tap(manager), settings(std::move(s)) {}

  ZamrelSampleTap tap;  // guarded by mutex
  ZamrelMqttSettings settings;
  std::function<void(std::string)> log;
  std::timespec run_start{};
  std::string status_topic;
  std::string online;   // the retained status while the run goes
  std::string offline;  // the last will, and the status at the end
  mosquitto* mosq = nullptr;

  std::mutex mutex;
  std::condition_variable changed;
  bool ending = false;       // guarded by mutex
  bool closed = false;       // guarded by mutex
  ZamrelTapPass final_pass;  // guarded by mutex
  Link link = Link::connecting;  // guarded by mutex

  // Set by the callbacks on the network thread and read by the publisher thread, which sends only
  // while it is true.
  std::atomic<bool> connected{false};
  std::atomic<int> in_flight{0};
  std::atomic<std::uint64_t> dropped{0};

  // Publisher thread only.
  std::deque<Message> queue;
  std::map<std::string, std::uint64_t> sequence;  // by sensor id
  std::map<std::string, Route> routes;            // by sensor id; never erased while messages point in
  Route marks_route;                              // the run's marks
  std::uint64_t refused = 0;                      // samples the library would not take
  bool dropping = false;
  std::uint64_t dropped_logged = 0;
  // The first connection, until the library has an attempt under way.
  bool attempted = false;
  bool attempt_under_way = false;
  std::chrono::steady_clock::time_point next_attempt;
  std::chrono::steady_clock::duration retry_delay = kFirstRetry;
  // Each board's charge and energy since Start, by UUID, with the time of
  // its latest sample, from the same samples that are published.
  struct Counted {
    ZamrelRunningCounter counter;
    double latest = 0;
    bool changed = false;
  };
  std::map<std::string, Counted> counted;
  std::vector<ZamrelBoardEvent> events;  // the run's lost and found so far
  std::chrono::steady_clock::time_point next_counters;
  // The latest figures not sent yet, by topic: a newer one replaces one the
  // broker has not taken, so a broker that is away costs nothing here, and
  // none of it counts among the samples queued or left out.
  std::map<Route*, std::string> counters_waiting;

  void set_link(Link next, const std::string& line) { change_link({}, next, line); }
  // Changes the state only from one of `from` (from any when empty), and
  // logs the line when it does.
  void change_link(std::initializer_list<Link> from, Link next, const std::string& line) {
    {
      std::lock_guard<std::mutex> guard(mutex);
      if (link == next) return;
      if (from.size() > 0 && std::find(from.begin(), from.end(), link) == from.end()) return;
      link = next;
    }
    log(line);
  }

  Route& route_of(const ZamrelTapPass::Samples& s) {
    auto [place, added] = routes.try_emplace(s.id);
    Route& route = place->second;
    if (added) {
      route.level = mqtt_topic_level(s.uuid);
      route.type = s.type;
      route.topic = settings.topic + "/" + route.level + "/" + mqtt_topic_level(s.type);
    }
    return route;
  }

  Route& counter_route(const std::string& uuid, const char* what) {
    auto [place, added] = routes.try_emplace(uuid + "\n" + what);
    Route& route = place->second;
    if (added) {
      route.level = mqtt_topic_level(uuid);
      route.type = what;
      route.topic = settings.topic + "/" + route.level + "/" + what;
    }
    return route;
  }

  // The pass's samples go through each board's counter, both lines of a
  // board in time order together; no board's figures join across its gaps.
  void count(const ZamrelTapPass& pass) {
    events.insert(events.end(), pass.events.begin(), pass.events.end());
    std::map<std::string, std::pair<const ZamrelTapPass::Samples*, const ZamrelTapPass::Samples*>> boards;
    for (const auto& s : pass.samples) {
      auto& pair = boards[s.uuid];
      (s.type == "Voltage" ? pair.first : pair.second) = &s;
    }
    const std::vector<double> none;
    for (const auto& [uuid, pair] : boards) {
      Counted& c = counted[uuid];
      const ZamrelSampleVectors voltage = pair.first ? ZamrelSampleVectors(pair.first->time, pair.first->value)
                                                     : ZamrelSampleVectors(none, none);
      const ZamrelSampleVectors current = pair.second ? ZamrelSampleVectors(pair.second->time, pair.second->value)
                                                      : ZamrelSampleVectors(none, none);
      feed_board(c.counter, voltage, 0, current, 0, gaps_of(events, uuid),
                 [&](char, double t, double) { c.latest = std::max(c.latest, t); });
      c.changed = true;
    }
  }

  // {"t", "value", "unit", "ts"} of each board whose figures moved, at most
  // once a `kCounterInterval` unless `now_anyway` (the run's last figures).
  void enqueue_counters(bool now_anyway) {
    const auto now = std::chrono::steady_clock::now();
    if (!now_anyway && now < next_counters) return;
    next_counters = now + kCounterInterval;
    for (auto& [uuid, c] : counted) {
      if (!c.changed && !now_anyway) continue;
      c.changed = false;
      const ZamrelCounterFigures figures = c.counter.figures();
      auto put = [&](const char* what, double value, const char* unit) {
        counters_waiting[&counter_route(uuid, what)] = "{\"t\":" + zamrel_journal::number(c.latest) +
                                                       ",\"value\":" + zamrel_journal::number(value) +
                                                       ",\"unit\":\"" + unit +
                                                       "\",\"ts\":" + unix_seconds(run_start, c.latest) + "}";
      };
      if (figures.current_samples > 0) put("charge", figures.milliamp_hours(), "mAh");
      if (const std::optional<double> energy = figures.milliwatt_hours()) put("energy", *energy, "mWh");
    }
  }

  void enqueue(const ZamrelTapPass& pass, bool last) {
    count(pass);
    enqueue_samples(pass);
    enqueue_counters(last);
  }

  void enqueue_samples(const ZamrelTapPass& pass) {
    for (const auto& s : pass.samples) {
      Route& route = route_of(s);
      const std::string unit = nlohmann::json(s.unit).dump();
      std::uint64_t& seq = sequence[s.id];
      for (std::size_t i = 0; i < s.time.size(); ++i) {
        ++seq;
        if (queue.size() >= settings.queue_limit) {
          ++dropped;
          continue;
        }
        queue.push_back({&route, "{\"seq\":" + std::to_string(seq) + ",\"t\":" + zamrel_journal::number(s.time[i]) +
                                     ",\"value\":" + zamrel_journal::number(s.value[i]) + ",\"unit\":" + unit +
                                     ",\"ts\":" + unix_seconds(run_start, s.time[i]) + "}"});
      }
    }
    // The few marks of a run are never left out for the samples' queue.
    for (const ZamrelMark& m : pass.marks) {
      queue.push_back({&marks_route, "{\"t\":" + zamrel_journal::number(m.time) + ",\"text\":" +
                                         nlohmann::json(m.text).dump(-1, ' ', false,
                                                                    nlohmann::json::error_handler_t::replace) +
                                         ",\"ts\":" + unix_seconds(run_start, m.time) + "}"});
    }
    // Said when dropping begins and when it ends, never per sample.
    const std::uint64_t now_dropped = dropped;
    if (now_dropped != dropped_logged && !dropping) {
      dropping = true;
      log("[WARNING] MQTT: the queue of " + std::to_string(settings.queue_limit) +
          " samples is full; samples are left out of the publication (they stay in the run)");
    } else if (now_dropped == dropped_logged && dropping) {
      dropping = false;
      log("MQTT: " + std::to_string(now_dropped) + " samples of this run left out of the publication so far");
    }
    dropped_logged = now_dropped;
  }

  void send_queued() {
    while (connected && !counters_waiting.empty() && in_flight < kInFlight) {
      const auto first = counters_waiting.begin();
      const int rc = mosquitto_publish(mosq, nullptr, first->first->topic.c_str(),
                                       static_cast<int>(first->second.size()), first->second.data(), 1, false);
      if (rc == MOSQ_ERR_SUCCESS) {
        ++in_flight;
      } else if (!refused_for_good(rc)) {
        break;  // kept for after the reconnection
      }
      // A topic the library refuses is that of the board's samples, which
      // says so once.
      counters_waiting.erase(first);
    }
    while (connected && !queue.empty() && in_flight < kInFlight) {
      const Message& m = queue.front();
      const int rc = mosquitto_publish(mosq, nullptr, m.route->topic.c_str(), static_cast<int>(m.payload.size()),
                                       m.payload.data(), 1, false);
      if (rc == MOSQ_ERR_SUCCESS) {
        ++in_flight;
      } else if (refused_for_good(rc)) {
        refuse(*m.route, rc);
      } else {
        return;  // kept for after the reconnection
      }
      queue.pop_front();
    }
  }

  // The message is left out, so that the ones behind it, of every sensor,
  // still go.
  void refuse(Route& route, int rc) {
    ++refused;
    if (route.refusal_logged) return;
    route.refusal_logged = true;
    if (&route == &marks_route) {
      log(std::string("[ERROR] MQTT: the library refuses a mark of the run (") + mosquitto_strerror(rc) +
          "); it is left out of the publication");
      return;
    }
    log("[ERROR] MQTT: the library refuses the " + route.type + " samples of board " + route.level + " (" +
        mosquitto_strerror(rc) + "); they are left out of the publication, the other sensors go on");
  }

  // The library's loop thread takes over the retries once an attempt is
  // under way; until then the attempts are made here, off the caller's
  // thread, name lookup included.
  void connect_first(std::chrono::steady_clock::time_point now) {
    if (attempt_under_way || now < next_attempt) return;
    const int rc = attempted ? mosquitto_reconnect_async(mosq)
                             : mosquitto_connect_async(mosq, settings.host.c_str(), settings.port, kKeepAliveS);
    attempted = true;
    if (rc == MOSQ_ERR_SUCCESS) {
      attempt_under_way = true;
      return;
    }
    change_link({Link::connecting}, Link::down,
                "[WARNING] MQTT: cannot reach " + mqtt_address(settings) + " (" + mosquitto_strerror(rc) +
                    "); retrying in the background");
    next_attempt = now + retry_delay;
    retry_delay = std::min<std::chrono::steady_clock::duration>(retry_delay * 2, kLongestRetry);
  }

  void run() {
    const auto started = std::chrono::steady_clock::now();
    connect_first(started);
    while (true) {
      ZamrelTapPass pass;
      bool end = false;
      {
        std::unique_lock<std::mutex> guard(mutex);
        changed.wait_for(guard, kPassInterval, [&] { return ending; });
        end = ending;
        pass = end ? std::move(final_pass) : tap.pass();
      }
      const auto now = std::chrono::steady_clock::now();
      if (!end) connect_first(now);
      if (now - started >= kAnswerWait) {
        change_link({Link::connecting}, Link::silent,
                    "[WARNING] MQTT: the broker at " + mqtt_address(settings) + " has not answered in " +
                        std::to_string(std::chrono::duration_cast<std::chrono::seconds>(kAnswerWait).count()) +
                        " s; the samples wait while it is retried in the background");
      }
      enqueue(pass, end);
      send_queued();
      if (end) break;
    }
    finish_run();
  }

  void finish_run() {
    const auto deadline = std::chrono::steady_clock::now() + kEndFlush;
    while ((!queue.empty() || !counters_waiting.empty() || in_flight > 0) && connected &&
           std::chrono::steady_clock::now() < deadline) {
      send_queued();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!queue.empty() || dropped > 0 || refused > 0) {
      log("MQTT: " + std::to_string(dropped + refused + queue.size()) + " samples of this run were not published");
    }
    // The status goes out before the disconnection, on the same connection.
    if (connected) {
      mosquitto_publish(mosq, nullptr, status_topic.c_str(), static_cast<int>(offline.size()), offline.data(), 1, true);
    }
    mosquitto_disconnect(mosq);
    mosquitto_loop_stop(mosq, false);
    mosquitto_destroy(mosq);
    mosq = nullptr;
    std::lock_guard<std::mutex> guard(mutex);
    closed = true;
    changed.notify_all();
  }

  static void on_connect(mosquitto* mosq, void* self, int rc) {
    auto* s = static_cast<State*>(self);
    if (rc != 0) {
      s->set_link(Link::refused, std::string("[ERROR] MQTT: the broker at ") + mqtt_address(s->settings) +
                                     " refused the connection: " + mosquitto_connack_string(rc));
      return;
    }
    // Whatever was in flight when the link went is resent by the library or lost.
    s->in_flight = 0;
    // The online status goes out before `connected` lets the publisher thread send, so it precedes
    // the samples of this connection. The in-flight count is reset before that too, or it would
    // lose new messages.
    mosquitto_publish(mosq, nullptr, s->status_topic.c_str(), static_cast<int>(s->online.size()), s->online.data(), 1,
                      true);
    s->connected = true;
    s->set_link(Link::connected, "[SUCCESS] MQTT: publishing to " + mqtt_address(s->settings) + " under " +
                                     s->settings.topic);
  }

  static void on_disconnect(mosquitto*, void* self, int rc) {
    auto* s = static_cast<State*>(self);
    s->connected = false;
    if (rc == 0) return;
    // A first attempt whose connection was refused after it was under way
    // ends here, as a lost connection does; a refused login or a silent
    // broker was said so already.
    s->change_link({Link::connecting}, Link::down,
                   "[WARNING] MQTT: cannot reach " + mqtt_address(s->settings) + " (" + mosquitto_strerror(rc) +
                       "); retrying in the background");
    s->change_link({Link::connected}, Link::down,
                   "[WARNING] MQTT: the connection to " + mqtt_address(s->settings) +
                       " is lost; retrying in the background");
  }

  // The library says why a connection failed only here (a certificate that
  // does not verify, above all); its loop gives up on such a failure.
  static void on_log(mosquitto*, void* self, int level, const char* text) {
    if (level != MOSQ_LOG_ERR || !text) return;
    auto* s = static_cast<State*>(self);
    s->set_link(Link::failed, "[ERROR] MQTT: the connection to " + mqtt_address(s->settings) + " failed: " + text +
                                  "; the run is not published");
  }

  static void on_publish(mosquitto*, void* self, int) {
    auto* s = static_cast<State*>(self);
    // Status messages are acknowledged here too although they were not counted, so the count is
    // kept from going below zero.
    if (s->in_flight > 0) --s->in_flight;
  }
};

ZamrelMqttPublisher::ZamrelMqttPublisher(ZamrelSerialManager& manager, ZamrelMqttSettings settings,
                                         std::timespec run_start, std::function<void(std::string)> log)
    : state_(std::make_shared<State>(manager, std::move(settings))) {
  std::call_once(library_ready, [] { mosquitto_lib_init(); });
  State& s = *state_;
  s.log = std::move(log);
  s.run_start = run_start;
  const std::string start_text = zamrel_journal::iso_local_time(run_start);
  s.status_topic = s.settings.topic + "/status";
  s.marks_route.topic = s.settings.topic + "/marks";

  nlohmann::ordered_json boards = nlohmann::ordered_json::array();
  {
    for (const ZamrelBoard& board : ZamrelLinkReader(manager).ports()) {
      nlohmann::ordered_json sensors = nlohmann::ordered_json::array();
      for (const ZamrelChannel& c : board.channels) {
        const ZamrelSensor& sensor = *c.sensor;
        sensors.push_back({{"type", sensor_kind_name(sensor.sensor_type)},
                           {"unit", stored_unit(sensor)},
                           {"board_unit", board_unit(sensor, c.units)}});
      }
      boards.push_back({{"uuid", board.uuid}, {"port", board.port}, {"sensors", sensors}});
    }
  }
  s.online = nlohmann::ordered_json{{"state", "online"}, {"start", start_text}, {"boards", boards}}.dump(
      -1, ' ', false, nlohmann::json::error_handler_t::replace);
  s.offline = nlohmann::ordered_json{{"state", "offline"}, {"start", start_text}}.dump(
      -1, ' ', false, nlohmann::json::error_handler_t::replace);

  s.mosq = mosquitto_new(nullptr, true, &s);
  if (!s.mosq) throw std::runtime_error("MQTT: out of memory");
  auto fail = [&](const std::string& what) {
    mosquitto_destroy(s.mosq);
    s.mosq = nullptr;
    throw std::runtime_error("MQTT: " + what);
  };
  mosquitto_int_option(s.mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
  mosquitto_connect_callback_set(s.mosq, &State::on_connect);
  mosquitto_disconnect_callback_set(s.mosq, &State::on_disconnect);
  mosquitto_publish_callback_set(s.mosq, &State::on_publish);
  mosquitto_log_callback_set(s.mosq, &State::on_log);
  mosquitto_reconnect_delay_set(s.mosq, 1, 4, true);
  mosquitto_will_set(s.mosq, s.status_topic.c_str(), static_cast<int>(s.offline.size()), s.offline.data(), 1, true);
  const std::string user = env("ZAMREL_MQTT_USERNAME"), password = env("ZAMREL_MQTT_PASSWORD");
  if (!user.empty() &&
      mosquitto_username_pw_set(s.mosq, user.c_str(), password.empty() ? nullptr : password.c_str()) != MOSQ_ERR_SUCCESS)
    fail("the user name is not accepted");
  if (!s.settings.cafile.empty()) {
    const int rc = mosquitto_tls_set(s.mosq, s.settings.cafile.c_str(), nullptr, nullptr, nullptr, nullptr);
    if (rc != MOSQ_ERR_SUCCESS) fail("cannot use the CA file " + s.settings.cafile + ": " + mosquitto_strerror(rc));
  }
  // The loop thread waits for the publisher's thread to make the first attempt.
  if (mosquitto_loop_start(s.mosq) != MOSQ_ERR_SUCCESS) fail("cannot start the network thread");
  std::thread([state = state_] { state->run(); }).detach();
}

// Blocks until the publisher thread has closed the connection, with no time limit of its own.
ZamrelMqttPublisher::~ZamrelMqttPublisher() {
  end();
  std::unique_lock<std::mutex> guard(state_->mutex);
  state_->changed.wait(guard, [&] { return state_->closed; });
}

// Returns without waiting for the broker. The last pass and the flag are set under one lock, so
// the publisher thread cannot see one without the other. Further calls do nothing.
void ZamrelMqttPublisher::end() {
  std::lock_guard<std::mutex> guard(state_->mutex);
  if (state_->ending) return;
  state_->final_pass = state_->tap.pass();
  state_->ending = true;
  state_->changed.notify_all();
}

// False when the time runs out; the publisher thread then goes on closing by itself.
bool ZamrelMqttPublisher::wait_closed(double timeout_s) {
  std::unique_lock<std::mutex> guard(state_->mutex);
  return state_->changed.wait_for(guard, std::chrono::duration<double>(timeout_s), [&] { return state_->closed; });
}

std::uint64_t ZamrelMqttPublisher::dropped() const { return state_->dropped; }

// A missing or null member gives the default settings and leaves `error` alone. A malformed one
// gives the defaults too, with `error` set.
ZamrelMqttSettings mqtt_settings_from(const nlohmann::ordered_json& settings, std::string& error) {
  ZamrelMqttSettings out;
  const auto member = settings.find("mqtt");
  if (member == settings.end() || member->is_null()) return out;
  const auto text = [&](const char* name, std::string& into) {
    const auto m = member->find(name);
    // An absent text is fine and keeps its default; only one of another type is refused.
    if (m == member->end()) return true;
    if (!m->is_string()) return false;
    into = m->get<std::string>();
    return true;
  };
  // Filled apart from `out`, so a member that turns out wrong halfway leaves nothing behind in the
  // result.
  ZamrelMqttSettings read;
  bool ok = member->is_object() && text("host", read.host) && text("topic", read.topic) &&
            text("cafile", read.cafile);
  if (ok && member->contains("port")) {
    const auto& port = (*member)["port"];
    // Takes 1 to 65535 as a JSON integer; 0, 65536, 1883.0 and "1883" are refused.
    ok = port.is_number_integer() && port.get<long long>() > 0 && port.get<long long>() < 65536;
    if (ok) read.port = static_cast<int>(port.get<long long>());
  }
  // '#' and '+' are wildcards for subscribers, and MQTT does not allow them in a topic that is
  // published to.
  ok = ok && !read.host.empty() && !read.topic.empty() && read.topic.find_first_of("#+") == std::string::npos;
  if (!ok) {
    error = "the settings' \"mqtt\" member wants {\"host\": text, \"port\": 1 to 65535, \"topic\": text without "
            "'#' or '+', \"cafile\": text}; runs are not published";
    return out;
  }
  return read;
}
