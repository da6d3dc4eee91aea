#pragma once

#include <arpa/inet.h>
#include <mosquitto.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"

// A Mosquitto broker of the test's own on 127.0.0.1, on a free port, with a
// configuration file of its own; stop() and start() again keep the port.
class MosquittoBroker {
 public:
  explicit MosquittoBroker(std::string folder, std::string extra_config = {})
      : folder_(std::move(folder)), extra_(std::move(extra_config)) {
    port_ = free_port();
    start();
  }
  ~MosquittoBroker() { stop(); }

  int port() const { return port_; }
  void start() {
    const std::string config = folder_ + "/mosquitto.conf";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // broker reads it. A nonempty extra_ replaces the allow_anonymous line instead of adding to
    // it, so it has to settle access itself.
    std::ofstream(config) << "listener " << port_ << " 127.0.0.1\n"
                          << "persistence false\n"
                          << (extra_.empty() ? "allow_anonymous true\n" : extra_);
    process_ = std::make_unique<ChildProcess>("/usr/sbin/mosquitto", std::vector<std::string>{"-c", config},
                                              std::map<std::string, std::string>{}, folder_ + "/broker.out",
                                              folder_ + "/broker.err");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The process exists before it listens, so clients could be refused without this wait.
    while (!accepts()) {
      if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("the broker did not start");
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  void stop() {
    // Makes a second stop() harmless, as when the destructor follows an explicit one.
    if (!process_) return;
    process_->signal(SIGTERM);
    // SIGTERM lets the broker close down in order; if it is still running after 20 s, reset()
    // destroys the ChildProcess, which kills it.
    process_->wait(20);
    process_.reset();
  }

 private:
  // Binding to port 0 makes the kernel choose an unused port, and getsockname reads back which
  // one; the socket is closed so that the broker can bind there.
  static int free_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), size);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
  }
  bool accepts() const {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port_));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
  }

  std::string folder_;
  std::string extra_;
  int port_ = 0;
  std::unique_ptr<ChildProcess> process_;
};

// The configuration that makes a MosquittoBroker keep its clients' sessions
// across a stop() and start(), in a folder of its own under `folder`: a
// subscriber with a session of its own then gets what was published while
// it was away, however late it comes back.
inline std::string broker_config_keeping_sessions(const std::string& folder) {
  const std::string store = folder + "/broker-store";
  std::filesystem::create_directories(store);
  // A broker started as root writes as the user "mosquitto".
  std::filesystem::permissions(folder, std::filesystem::perms::others_exec | std::filesystem::perms::group_exec,
                               std::filesystem::perm_options::add);
  std::filesystem::permissions(store, std::filesystem::perms::all, std::filesystem::perm_options::add);
  return "allow_anonymous true\npersistence true\npersistence_location " + store +
         "/\nmax_queued_messages 0\n";
}

// A TCP listener on 127.0.0.1 that takes every connection and never sends a
// byte back: a broker that hangs.
class SilentListener {
 public:
  SilentListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(fd_, 16) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      throw std::runtime_error("the silent listener cannot listen");
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~SilentListener() {
    stop_ = true;
    thread_.join();
    for (const int fd : clients_) ::close(fd);
    ::close(fd_);
  }
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;

  int port() const { return port_; }
  // The connections taken so far.
  int accepted() const { return accepted_; }

 private:
  void serve() {
    while (!stop_) {
      pollfd ready{fd_, POLLIN, 0};
      if (::poll(&ready, 1, 20) <= 0) continue;
      const int client = ::accept(fd_, nullptr, nullptr);
      if (client < 0) continue;
      clients_.push_back(client);  // held open, never read or written
      ++accepted_;
    }
  }

  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  std::vector<int> clients_;  // the serving thread's until it ends
  std::thread thread_;
};

// A client that subscribes to `filter` and keeps every message it gets, in
// order; it reconnects by itself when the broker comes back. With a
// `session` name its session outlives its connection, so the broker keeps
// for it what comes while it is away.
class MqttSubscriber {
 public:
  struct Message {
    std::string topic;
    std::string payload;
    bool retained;
  };

  MqttSubscriber(int port, std::string filter, const std::string& session = {}) : filter_(std::move(filter)) {
    mosquitto_lib_init();
    mosq_ = session.empty() ? mosquitto_new(nullptr, true, this) : mosquitto_new(session.c_str(), false, this);
    mosquitto_connect_callback_set(mosq_, [](mosquitto* m, void* self, int rc) {
      auto* s = static_cast<MqttSubscriber*>(self);
      if (rc == 0) mosquitto_subscribe(m, nullptr, s->filter_.c_str(), 1);
    });
    mosquitto_subscribe_callback_set(mosq_, [](mosquitto*, void* self, int, int, const int*) {
      auto* s = static_cast<MqttSubscriber*>(self);
      std::lock_guard<std::mutex> guard(s->mutex_);
      ++s->subscriptions_;
    });
    mosquitto_message_callback_set(mosq_, [](mosquitto*, void* self, const mosquitto_message* m) {
      auto* s = static_cast<MqttSubscriber*>(self);
      std::lock_guard<std::mutex> guard(s->mutex_);
      s->messages_.push_back({m->topic, std::string(static_cast<const char*>(m->payload), m->payloadlen), m->retain});
    });
    mosquitto_reconnect_delay_set(mosq_, 1, 1, false);
    mosquitto_connect_async(mosq_, "127.0.0.1", port, 10);
    mosquitto_loop_start(mosq_);
  }
  ~MqttSubscriber() {
    mosquitto_disconnect(mosq_);
    mosquitto_loop_stop(mosq_, false);
    mosquitto_destroy(mosq_);
  }

  std::vector<Message> messages() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return messages_;
  }
  int subscriptions() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return subscriptions_;
  }
  // Waits until `done` holds for the messages so far, at most `timeout_s`.
  template <typename Done>
  bool wait_for(Done done, double timeout_s) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
    // `done` gets a copy and runs without the mutex, so a slow check does not hold up the
    // callbacks.
    while (!done(messages())) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }
  // `count` is the total since construction, not the number of new subscriptions.
  bool wait_subscribed(int count, double timeout_s) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
    while (subscriptions() < count) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

 private:
  std::string filter_;
  mosquitto* mosq_ = nullptr;
  mutable std::mutex mutex_;
  std::vector<Message> messages_;  // guarded by mutex_
  int subscriptions_ = 0;          // guarded by mutex_
};
