#pragma once

#include <sys/types.h>

#include <string>

// A real HTTPS server on 127.0.0.1 in a child process, with a self-signed
// certificate made for it by openssl. Files put() under a path are served
// there; other paths give 404, a path ending in "/stall" stalls mid-body, and
// one ending in "/dribble" sends a byte of its body every half second.
// Throws std::runtime_error when it cannot start.
class UpdateFeedServer {
 public:
  UpdateFeedServer();
  ~UpdateFeedServer();
  UpdateFeedServer(const UpdateFeedServer&) = delete;
  UpdateFeedServer& operator=(const UpdateFeedServer&) = delete;

  void put(const std::string& path, const std::string& body);
  std::string url(const std::string& path) const;
  // The server's certificate, to be trusted by the client.
  const std::string& ca_file() const { return ca_file_; }
  // A certificate of the same kind that the server's does not chain to.
  const std::string& other_ca_file() const { return other_ca_file_; }
  // How many requests reached the server so far.
  int request_count() const;

  // An address on 127.0.0.1 where nothing listens.
  static std::string refused_url();

 private:
  std::string folder_;
  std::string ca_file_;
  std::string other_ca_file_;
  int port_ = 0;
  pid_t pid_ = -1;
};
