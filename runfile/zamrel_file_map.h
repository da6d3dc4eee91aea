#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// A read-only map of a stretch of a file, shared with the page cache, so
// that the samples in it cost no anonymous memory. Another program may cut
// the file under it: a read of a page that is gone would end the process
// with SIGBUS, so every map is known to a handler that puts a page of quiet
// NaNs where such a page was and counts the fault; a fault anywhere else
// goes on to the handler there was before. faults() lets the owner see that
// it happened and say so.
class ZamrelFileMap {
 public:
  // Maps `length` bytes of `fd` from `offset`, a multiple of page_size().
  // Null, with errno set, when the system refuses.
  static std::shared_ptr<const ZamrelFileMap> map(int fd, std::uint64_t offset, std::size_t length);
  ~ZamrelFileMap();
  ZamrelFileMap(const ZamrelFileMap&) = delete;
  ZamrelFileMap& operator=(const ZamrelFileMap&) = delete;

  const unsigned char* data() const { return static_cast<const unsigned char*>(address_); }
  std::size_t size() const { return length_; }

  static std::size_t page_size();
  // Faults on the maps of this process since it started.
  static std::uint64_t faults();

 private:
  ZamrelFileMap(void* address, std::size_t length, std::size_t slot)
      : address_(address), length_(length), slot_(slot) {}
  void* address_;
  std::size_t length_;
  std::size_t slot_;
};
