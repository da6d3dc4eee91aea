/*
 * Runs an HTTPS server script as a child process over a temporary folder. The constructor makes
 * the certificates and the web root, forks, and waits for the port number on the child's first
 * line of output. From then on put() adds files under www and request_count() reads the log there,
 * with no other channel to the child.
 */
#include "support/update_feed_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace {

// -nodes leaves the key without a passphrase, so nothing prompts for one. The address is also
// given as subjectAltName, where TLS clients look when they check an IP address.
void make_certificate(const std::string& folder, const std::string& name) {
  const std::string command =
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
      "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" +
      folder + "/" + name + ".key' -out '" + folder + "/" + name + ".crt' 2>/dev/null";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("openssl could not make a certificate");
}

}  // namespace

UpdateFeedServer::UpdateFeedServer() {
  char pattern[] = "/tmp/zamrel-feed-XXXXXX";
  if (!::mkdtemp(pattern)) throw std::runtime_error("no temporary folder");
  folder_ = pattern;
  make_certificate(folder_, "server");
  // Signed by its own key, so a client that trusts only this one must reject the server.
  make_certificate(folder_, "other");
  ca_file_ = folder_ + "/server.crt";
  other_ca_file_ = folder_ + "/other.crt";
  fs::create_directories(folder_ + "/www");

  // Everything the child needs is made before the fork: it only execs.
  const std::string cert = folder_ + "/server.crt", key = folder_ + "/server.key", root = folder_ + "/www";
  int out[2];
  if (::pipe(out) != 0) throw std::runtime_error("no pipe");
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::close(out[0]);
    ::close(out[1]);
    ::execl("/usr/bin/python3", "python3", ZAMREL_FEED_SERVER_SCRIPT, "--cert", cert.c_str(), "--key", key.c_str(),
            "--root", root.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  // Reading ends at a newline or at end of file. The parent closed its write end above; otherwise
  // a child that died silently would leave this loop waiting forever.
  std::string line;
  char c;
  while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
  ::close(out[0]);
  // An empty line gives 0, so a failed exec ends in the branch below.
  port_ = std::atoi(line.c_str());
  if (port_ <= 0) {
    // The destructor does not run for an object that failed to construct.
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
    throw std::runtime_error("the feed server did not start");
  }
}

UpdateFeedServer::~UpdateFeedServer() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  // The child has been reaped by now and can no longer write into the folder. The error code keeps
  // remove_all from throwing in a destructor.
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
}

void UpdateFeedServer::put(const std::string& path, const std::string& body) {
  // Appending an absolute path would replace the folder, so the leading slash is dropped:
  // "/a/b.json" becomes www/a/b.json.
  const fs::path file = fs::path(folder_) / "www" / fs::path(path).relative_path();
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << body;
}

std::string UpdateFeedServer::url(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + path;
}

int UpdateFeedServer::request_count() const {
  // Without a log file the loop reads nothing and the count is 0.
  std::ifstream log(folder_ + "/www/requests.log");
  int count = 0;
  for (std::string line; std::getline(log, line);) ++count;
  return count;
}

std::string UpdateFeedServer::refused_url() {
  // A port the system just handed out and that was closed again.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // Zeroed, so the port is 0 and bind picks a free one, which getsockname then reports.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  const int port = ntohs(address.sin_port);
  ::close(fd);
  return "https://127.0.0.1:" + std::to_string(port) + "/updates/versions_zamrel.json";
}
