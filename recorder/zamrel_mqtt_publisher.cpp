#include "recorder/zamrel_mqtt_publisher.h"

#include <mosquitto.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>

#include "recorder/zamrel_journal_format.h"
#include "recorder/zamrel_sample_tap.h"

namespace {

constexpr auto kPassInterval = std::chrono::milliseconds(50);
// Published and not yet acknowledged at most; the rest waits in our queue,
// whose bound is the one that counts.
constexpr int kInFlight = 1000;
constexpr int kKeepAliveS = 10;
// How long the end of a run waits for the broker to take what is queued.
constexpr auto kEndFlush = std::chrono::seconds(3);

std::once_flag library_ready;

struct Message {
  std::string topic;
  std::string payload;
};

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

std::string mqtt_address(const ZamrelMqttSettings& settings) {
  return settings.host + ":" + std::to_string(settings.port);
}

struct ZamrelMqttPublisher::State {
  enum class Link { connecting, connected, down, refused, failed };

  State(ZamrelSerialManager& manager, ZamrelMqttSettings s) : tap(manager), settings(std::move(s)) {}

  ZamrelSampleTap tap;  // guarded by mutex
  ZamrelMqttSettings settings;
  std::function<void(std::string)> log;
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

  std::atomic<bool> connected{false};
  std::atomic<int> in_flight{0};
  std::atomic<std::uint64_t> dropped{0};

  // Publisher thread only.
  std::deque<Message> queue;
  std::map<std::string, std::uint64_t> sequence;  // by sensor id
  std::map<std::string, std::string> topics;      // by sensor id
  bool dropping = false;
  std::uint64_t dropped_logged = 0;

  void set_link(Link next, const std::string& line) {
    {
      std::lock_guard<std::mutex> guard(mutex);
      if (link == next) return;
      link = next;
    }
    log(line);
  }

  void enqueue(const ZamrelTapPass& pass) {
    for (const auto& s : pass.samples) {
      auto [place, added] = topics.try_emplace(s.id);
      if (added) place->second = settings.topic + "/" + s.uuid + "/" + s.type;
      const std::string unit = nlohmann::json(s.unit).dump();
      std::uint64_t& seq = sequence[s.id];
      for (std::size_t i = 0; i < s.time.size(); ++i) {
        ++seq;
        if (queue.size() >= settings.queue_limit) {
          ++dropped;
          continue;
        }
        queue.push_back({place->second, "{\"seq\":" + std::to_string(seq) + ",\"t\":" +
                                            zamrel_journal::number(s.time[i]) + ",\"value\":" +
                                            zamrel_journal::number(s.value[i]) + ",\"unit\":" + unit + "}"});
      }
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
    while (connected && !queue.empty() && in_flight < kInFlight) {
      const Message& m = queue.front();
      const int rc = mosquitto_publish(mosq, nullptr, m.topic.c_str(), static_cast<int>(m.payload.size()),
                                       m.payload.data(), 1, false);
      if (rc != MOSQ_ERR_SUCCESS) return;  // kept for after the reconnection
      ++in_flight;
      queue.pop_front();
    }
  }

  void run() {
    while (true) {
      ZamrelTapPass pass;
      bool end = false;
      {
        std::unique_lock<std::mutex> guard(mutex);
        changed.wait_for(guard, kPassInterval, [&] { return ending; });
        end = ending;
        pass = end ? std::move(final_pass) : tap.pass();
      }
      enqueue(pass);
      send_queued();
      if (end) break;
    }
    finish_run();
  }

  void finish_run() {
    const auto deadline = std::chrono::steady_clock::now() + kEndFlush;
    while ((!queue.empty() || in_flight > 0) && connected && std::chrono::steady_clock::now() < deadline) {
      send_queued();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!queue.empty() || dropped > 0) {
      log("MQTT: " + std::to_string(dropped + queue.size()) + " samples of this run were not published");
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
    mosquitto_publish(mosq, nullptr, s->status_topic.c_str(), static_cast<int>(s->online.size()), s->online.data(), 1,
                      true);
    s->connected = true;
    s->set_link(Link::connected, "[SUCCESS] MQTT: publishing to " + mqtt_address(s->settings) + " under " +
                                     s->settings.topic);
  }

  static void on_disconnect(mosquitto*, void* self, int rc) {
    auto* s = static_cast<State*>(self);
    s->connected = false;
    if (rc != 0) {
      s->set_link(Link::down, "[WARNING] MQTT: the connection to " + mqtt_address(s->settings) +
                                  " is lost; retrying in the background");
    }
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
    if (s->in_flight > 0) --s->in_flight;
  }
};

ZamrelMqttPublisher::ZamrelMqttPublisher(ZamrelSerialManager& manager, ZamrelMqttSettings settings,
                                         std::string run_start, std::function<void(std::string)> log)
    : state_(std::make_shared<State>(manager, std::move(settings))) {
  std::call_once(library_ready, [] { mosquitto_lib_init(); });
  State& s = *state_;
  s.log = std::move(log);
  s.status_topic = s.settings.topic + "/status";

  nlohmann::ordered_json boards = nlohmann::ordered_json::array();
  {
    ZamrelLinkLock guard(manager.lock);
    for (const auto& connection : manager.port_connections) {
      nlohmann::ordered_json sensors = nlohmann::ordered_json::array();
      for (const auto& entry : manager.sensors) {
        const ZamrelSensor& sensor = *entry.second;
        if (sensor.port_name != connection.first) continue;
        sensors.push_back(
            {{"type", sensor_kind_name(sensor.sensor_type)}, {"unit", stored_unit(sensor)}, {"board_unit", board_unit(sensor)}});
      }
      boards.push_back({{"uuid", connection.second.uuid}, {"port", connection.first}, {"sensors", sensors}});
    }
  }
  s.online = nlohmann::ordered_json{{"state", "online"}, {"start", run_start}, {"boards", boards}}.dump(
      -1, ' ', false, nlohmann::json::error_handler_t::replace);
  s.offline = nlohmann::ordered_json{{"state", "offline"}, {"start", run_start}}.dump(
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
  const int rc = mosquitto_connect_async(s.mosq, s.settings.host.c_str(), s.settings.port, kKeepAliveS);
  if (rc != MOSQ_ERR_SUCCESS) {
    s.set_link(State::Link::down, "[WARNING] MQTT: cannot reach " + mqtt_address(s.settings) + " (" +
                                      mosquitto_strerror(rc) + "); retrying in the background");
  }
  if (mosquitto_loop_start(s.mosq) != MOSQ_ERR_SUCCESS) fail("cannot start the network thread");
  std::thread([state = state_] { state->run(); }).detach();
}

ZamrelMqttPublisher::~ZamrelMqttPublisher() {
  end();
  std::unique_lock<std::mutex> guard(state_->mutex);
  state_->changed.wait(guard, [&] { return state_->closed; });
}

void ZamrelMqttPublisher::end() {
  std::lock_guard<std::mutex> guard(state_->mutex);
  if (state_->ending) return;
  state_->final_pass = state_->tap.pass();
  state_->ending = true;
  state_->changed.notify_all();
}

bool ZamrelMqttPublisher::wait_closed(double timeout_s) {
  std::unique_lock<std::mutex> guard(state_->mutex);
  return state_->changed.wait_for(guard, std::chrono::duration<double>(timeout_s), [&] { return state_->closed; });
}

std::uint64_t ZamrelMqttPublisher::dropped() const { return state_->dropped; }

ZamrelMqttSettings mqtt_settings_from(const nlohmann::ordered_json& settings, std::string& error) {
  ZamrelMqttSettings out;
  const auto member = settings.find("mqtt");
  if (member == settings.end() || member->is_null()) return out;
  const auto text = [&](const char* name, std::string& into) {
    const auto m = member->find(name);
    if (m == member->end()) return true;
    if (!m->is_string()) return false;
    into = m->get<std::string>();
    return true;
  };
  ZamrelMqttSettings read;
  bool ok = member->is_object() && text("host", read.host) && text("topic", read.topic) &&
            text("cafile", read.cafile);
  if (ok && member->contains("port")) {
    const auto& port = (*member)["port"];
    ok = port.is_number_integer() && port.get<long long>() > 0 && port.get<long long>() < 65536;
    if (ok) read.port = static_cast<int>(port.get<long long>());
  }
  ok = ok && !read.host.empty() && !read.topic.empty() && read.topic.find_first_of("#+") == std::string::npos;
  if (!ok) {
    error = "the settings' \"mqtt\" member wants {\"host\": text, \"port\": 1 to 65535, \"topic\": text without "
            "'#' or '+', \"cafile\": text}; runs are not published";
    return out;
  }
  return read;
}
