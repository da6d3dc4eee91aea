#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "sensors/zamrel_serial_manager.h"

// Where a run is published. The broker's user name and password are never
// part of it: they come from ZAMREL_MQTT_USERNAME and ZAMREL_MQTT_PASSWORD.
struct ZamrelMqttSettings {
  std::string host;  // empty: no publishing
  int port = 1883;
  std::string topic;   // the prefix of every topic
  std::string cafile;  // TLS, trusting these certificates; empty: plain TCP
  // Samples waiting for the broker; past it, new samples are left out of
  // the publication (never out of the histories) and counted.
  std::size_t queue_limit = 100000;
};

// Publishes every sample of one run with libmosquitto: a JSON object
// {"seq", "t", "value", "unit", "ts"} at "<topic>/<uuid level>/<type level>"
// (mqtt_topic_level), the sequence number rising by one a sample of its
// sensor, so a consumer sees a gap, and "ts" the sample's time in Unix
// seconds (the wall-clock time of Start plus its run time); each board's
// charge and energy since Start (ZamrelRunningCounter over the samples
// published) as {"t", "value", "unit", "ts"} at "<topic>/<uuid level>/charge"
// in mAh and ".../energy" in mWh, "t" its latest sample's run time, once a
// second while they change and once more at the end; each mark of the run
// as {"t", "text", "ts"} at "<topic>/marks"; and a retained
// status at "<topic>/status": online with the run's start and its boards
// while connected, offline at the end and as the connection's last will. A
// thread of its own copies the new samples in one short hold of the
// manager's lock per pass, as the journal does, so the data thread never
// waits for the network. A broker that is down, silent or goes away is
// retried in the background, from the first connection on; each change of
// state is logged once, and a broker that has not answered is said within
// seconds. A message the library refuses is left out, and said once for its
// sensor; the other sensors go on.
class ZamrelMqttPublisher {
 public:
  // Starts connecting; a setting the library refuses (a CA file it cannot
  // read) throws std::runtime_error. `run_start` is the wall-clock time of
  // Start, at which the samples' run time is zero. `log` may be called from
  // any thread.
  ZamrelMqttPublisher(ZamrelSerialManager& manager, ZamrelMqttSettings settings, std::timespec run_start,
                      std::function<void(std::string)> log);
  ~ZamrelMqttPublisher();
  ZamrelMqttPublisher(const ZamrelMqttPublisher&) = delete;
  ZamrelMqttPublisher& operator=(const ZamrelMqttPublisher&) = delete;

  // Takes the samples not yet copied, in one hold of the manager's lock, and
  // lets the publisher's thread send what is left, the offline status and
  // disconnect, without the caller. Call once the histories are final.
  void end();
  // Waits, at most `timeout_s`, until the publisher has disconnected.
  bool wait_closed(double timeout_s);

  // Samples left out of the publication because the queue was full.
  std::uint64_t dropped() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// One level of a topic, from text a board sent (its UUID): every byte but
// A-Z, a-z, 0-9, '.', '_' and '-' is written as '%' and two upper-case hex
// digits, so that no byte can add a level, make a wildcard, end the topic
// early or stand for another byte. A level that comes out longer than 64
// bytes becomes its first 48 bytes, '~' and the top 60 bits of the FNV-1a
// 64-bit hash of the whole text in 15 lower-case hex digits: the same on
// every machine and run, and as good as never the same for two texts.
std::string mqtt_topic_level(std::string_view text);

// "<host>:<port>"
std::string mqtt_address(const ZamrelMqttSettings& settings);

// The settings file's "mqtt" member, {"host", "port", "topic", "cafile"}:
// no member gives no publishing; a member that is not what it should be
// gives none either, and says why in `error`.
ZamrelMqttSettings mqtt_settings_from(const nlohmann::ordered_json& settings, std::string& error);
