#include "sensors/termios_serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// Errors that mean the device has gone away, as when a USB adapter is pulled.
bool device_gone(int err) { return err == EIO || err == ENXIO || err == ENODEV; }

[[noreturn]] void fail(const std::string& what, int err) {
  if (device_gone(err)) throw SerialHangup(what + ": " + std::strerror(err));
  throw SerialError(what + ": " + std::strerror(err));
}

}  // namespace

TermiosSerialPort::TermiosSerialPort(const std::string& device, int read_timeout_ms)
    : device_(device), read_timeout_ms_(read_timeout_ms) {
  int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  // A terminal claimed with TIOCEXCL refuses the open with EBUSY.
  if (fd < 0 && errno == EBUSY) throw SerialBusy(device + " is in exclusive use by another program");
  if (fd < 0) fail("cannot open " + device, errno);

  termios tio{};
  if (::tcgetattr(fd, &tio) != 0) {
    int err = errno;
    ::close(fd);
    fail("not a serial device: " + device, err);
  }
  // Another program's port is left as it is, before anything is changed on
  // it. open() refuses a terminal claimed with TIOCEXCL only to users
  // without CAP_SYS_ADMIN, so the claim is asked for; programs that claim a
  // port with flock() are seen by taking the same lock, which this port then
  // holds until it is closed, so that two copies of this program never read
  // one board.
  int exclusive = 0;
  if (::ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive) {
    ::close(fd);
    throw SerialBusy(device + " is in exclusive use by another program");
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    ::close(fd);
    throw SerialBusy(device + " is locked by another program");
  }
  ::cfmakeraw(&tio);
  tio.c_cflag |= CLOCAL | CREAD;
  tio.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS);
  tio.c_cflag = (tio.c_cflag & ~CSIZE) | CS8;
  tio.c_iflag &= ~(IXON | IXOFF | IXANY);
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  ::cfsetispeed(&tio, B115200);
  ::cfsetospeed(&tio, B115200);
  if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
    int err = errno;
    ::close(fd);
    fail("cannot configure " + device, err);
  }
  fd_ = fd;
}

TermiosSerialPort::~TermiosSerialPort() { close(); }

int TermiosSerialPort::checked_fd() const {
  if (fd_ < 0) throw SerialError("port " + device_ + " is closed");
  return fd_;
}

std::size_t TermiosSerialPort::in_waiting() {
  std::lock_guard<std::mutex> guard(mutex_);
  int fd = checked_fd();
  // A hung-up terminal may still answer FIONREAD with 0, or fail it; poll
  // tells the difference, so an unplugged board reads as gone once the
  // bytes it sent before are read.
  pollfd pfd{fd, POLLIN, 0};
  if (::poll(&pfd, 1, 0) < 0) fail("poll " + device_, errno);
  const bool hung_up = pfd.revents & (POLLHUP | POLLERR | POLLNVAL);
  int count = 0;
  if (::ioctl(fd, FIONREAD, &count) != 0) {
    if (hung_up) throw SerialHangup("port " + device_ + " hung up");
    fail("FIONREAD " + device_, errno);
  }
  if (count <= 0 && hung_up) throw SerialHangup("port " + device_ + " hung up");
  return count > 0 ? static_cast<std::size_t>(count) : 0;
}

std::string TermiosSerialPort::read(std::size_t count) {
  std::lock_guard<std::mutex> guard(mutex_);
  int fd = checked_fd();
  std::string out;
  if (count == 0) return out;
  out.resize(count);
  std::size_t got = 0;
  while (got < count) {
    pollfd pfd{fd, POLLIN, 0};
    int ready = ::poll(&pfd, 1, got == 0 ? read_timeout_ms_ : 0);
    if (ready < 0) {
      if (errno == EINTR) continue;
      fail("poll " + device_, errno);
    }
    if (ready == 0) break;
    ssize_t n = ::read(fd, &out[got], count - got);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      fail("read " + device_, errno);
    }
    if (n == 0) {
      if (got == 0) throw SerialHangup("port " + device_ + " hung up");
      break;
    }
    got += static_cast<std::size_t>(n);
  }
  out.resize(got);
  return out;
}

std::string TermiosSerialPort::read_available(std::size_t limit) {
  std::lock_guard<std::mutex> guard(mutex_);
  int fd = checked_fd();
  std::string out;
  char chunk[16384];
  while (out.size() < limit) {
    ssize_t n = ::read(fd, chunk, std::min(sizeof chunk, limit - out.size()));
    if (n > 0) {
      out.append(chunk, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) {
      if (out.empty()) fail("read " + device_, errno);
    }
    // Nothing more right now: with VMIN and VTIME at 0 an empty terminal reads
    // 0 bytes, so a hang-up is told by in_waiting(), not here.
    break;
  }
  return out;
}

void TermiosSerialPort::reset_input_buffer() {
  std::lock_guard<std::mutex> guard(mutex_);
  if (::tcflush(checked_fd(), TCIFLUSH) != 0) fail("tcflush " + device_, errno);
}

void TermiosSerialPort::write(const std::string& bytes) {
  std::lock_guard<std::mutex> guard(mutex_);
  int fd = checked_fd();
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + sent, bytes.size() - sent);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        pollfd pfd{fd, POLLOUT, 0};
        if (::poll(&pfd, 1, read_timeout_ms_) <= 0) throw SerialError("write time-out on " + device_);
        continue;
      }
      fail("write " + device_, errno);
    }
    sent += static_cast<std::size_t>(n);
  }
}

void TermiosSerialPort::flush() {
  std::lock_guard<std::mutex> guard(mutex_);
  if (::tcdrain(checked_fd()) != 0) fail("tcdrain " + device_, errno);
}

void TermiosSerialPort::close() {
  std::lock_guard<std::mutex> guard(mutex_);
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}
