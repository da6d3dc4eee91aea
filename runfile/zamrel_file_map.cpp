/*
 * Maps stretches of files and keeps the process alive when a mapped page has lost its file behind
 * it. map() enters each map's bounds in a table of slots, and the destructor takes them out again,
 * both under one mutex. The SIGBUS handler may interrupt a thread that holds that mutex, so it
 * never locks: it reads the slots through atomics, and the order in which they are written is what
 * keeps its view right. A fault inside a known map gets a page of NaNs, and one outside goes to
 * the earlier handler.
 */
#include "runfile/zamrel_file_map.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <mutex>

namespace {

// The maps the handler knows, in slots that it reads without a lock: a slot
// is claimed under the mutex and freed by zeroing its bounds before the map
// goes.
constexpr std::size_t kSlots = std::size_t{1} << 16;
struct Slot {
  std::atomic<std::uintptr_t> begin{0};
  std::atomic<std::uintptr_t> end{0};
};
Slot g_slots[kSlots];
std::atomic<std::size_t> g_used{0};  // slots [0, g_used) may be in use
std::mutex g_claim;
std::atomic<std::uint64_t> g_faults{0};
std::uintptr_t g_page_size = 4096;  // set before the handler is installed
struct sigaction g_previous {};
std::once_flag g_installed;

void pass_on(int signal, siginfo_t* info, void* context) {
  if (g_previous.sa_flags & SA_SIGINFO) {
    if (g_previous.sa_sigaction) {
      g_previous.sa_sigaction(signal, info, context);
      return;
    }
  } else if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN) {
    g_previous.sa_handler(signal);
    return;
  }
  // The default: the fault happens again on return, and ends the process as it would have.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(SIGBUS, &fallback, nullptr);
}

void on_bus_error(int signal, siginfo_t* info, void* context) {
  const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
  const std::size_t used = g_used.load(std::memory_order_acquire);
  for (std::size_t k = 0; k < used; ++k) {
    const std::uintptr_t begin = g_slots[k].begin.load(std::memory_order_acquire);
    // The end is read only after a begin that is not zero, the reverse of the order in which map()
    // writes them.
    if (begin == 0 || at < begin || at >= g_slots[k].end.load(std::memory_order_acquire)) continue;
    const std::uintptr_t page_size = g_page_size;
    // Rounds down to the start of the page: with pages of 4096 bytes, a fault at 0x5a08 replaces
    // 0x5000 to 0x5fff. The rest of the map still shows the file.
    void* page = reinterpret_cast<void*>(at & ~(page_size - 1));
    // mmap and mprotect are plain system calls, safe here in practice.
    void* fresh = ::mmap(page, page_size, PROT_READ | PROT_WRITE, MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (fresh == MAP_FAILED) break;
    auto* values = static_cast<double*>(fresh);
    for (std::size_t i = 0; i < page_size / sizeof(double); ++i) values[i] = std::numeric_limits<double>::quiet_NaN();
    ::mprotect(fresh, page_size, PROT_READ);
    g_faults.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  pass_on(signal, info, context);
}

void install() {
  g_page_size = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  struct sigaction action {};
  action.sa_sigaction = on_bus_error;
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGBUS, &action, &g_previous);
}

}  // namespace

std::size_t ZamrelFileMap::page_size() { return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)); }

std::uint64_t ZamrelFileMap::faults() { return g_faults.load(std::memory_order_relaxed); }

std::shared_ptr<const ZamrelFileMap> ZamrelFileMap::map(int fd, std::uint64_t offset, std::size_t length) {
  if (length == 0 || offset % page_size() != 0) {
    errno = EINVAL;
    return nullptr;
  }
  // Installed before the first map exists, so that no page of one can fault without the handler.
  std::call_once(g_installed, install);
  std::size_t slot = kSlots;
  {
    std::lock_guard<std::mutex> guard(g_claim);
    const std::size_t used = g_used.load(std::memory_order_relaxed);
    // Freed slots are taken again first, which keeps the range the handler has to search short.
    for (std::size_t k = 0; k < used && slot == kSlots; ++k) {
      if (g_slots[k].begin.load(std::memory_order_relaxed) == 0) slot = k;
    }
    if (slot == kSlots && used < kSlots) slot = used;
    if (slot == kSlots) {
      errno = ENOMEM;
      return nullptr;
    }
    void* address = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, static_cast<off_t>(offset));
    if (address == MAP_FAILED) return nullptr;
    const auto begin = reinterpret_cast<std::uintptr_t>(address);
    // The end goes in before the begin, since a begin that is not zero is what makes a slot live.
    // g_used grows last, so a new slot is complete when the handler first counts it.
    g_slots[slot].end.store(begin + length, std::memory_order_release);
    g_slots[slot].begin.store(begin, std::memory_order_release);
    if (slot == used) g_used.store(used + 1, std::memory_order_release);
    return std::shared_ptr<const ZamrelFileMap>(new ZamrelFileMap(address, length, slot));
  }
}

ZamrelFileMap::~ZamrelFileMap() {
  std::lock_guard<std::mutex> guard(g_claim);
  // Forgotten before it is unmapped: the system may give the addresses to something else at once,
  // and a fault there must not be taken for one of this map's.
  g_slots[slot_].begin.store(0, std::memory_order_release);
  g_slots[slot_].end.store(0, std::memory_order_release);
  ::munmap(address_, length_);
}
