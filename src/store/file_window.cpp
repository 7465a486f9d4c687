#include "store/file_window.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>

namespace tomel {
namespace {

// The mappings in use, as the bus-error handler finds them: it may run at
// any moment in any thread, so it reads only these atomics.
struct Guarded {
  std::atomic<bool> used{false};
  std::atomic<uintptr_t> begin{0}, end{0};
  std::atomic<bool> lost{false};
};
constexpr int kSlots = 64;
Guarded g_slots[kSlots];
struct sigaction g_before;  // the handling the program had before
uintptr_t g_page = 4096;

// A fault in a guarded mapping gets a page of zeros in place of the one its
// file no longer holds, and the read goes on; any other bus error is
// handled as it was before.
void OnBusError(int signal, siginfo_t* info, void*) {
  const int saved_errno = errno;
  const auto at = reinterpret_cast<uintptr_t>(info->si_addr);
  if (info->si_code > 0) {
    for (Guarded& slot : g_slots) {
      if (!slot.used.load() || at < slot.begin.load() || at >= slot.end.load()) continue;
      void* page = reinterpret_cast<void*>(at & ~(g_page - 1));
      if (mmap(page, g_page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) ==
          MAP_FAILED)
        break;
      slot.lost.store(true);
      errno = saved_errno;
      return;
    }
  }
  sigaction(SIGBUS, &g_before, nullptr);
  if (info->si_code <= 0) raise(signal);  // sent, not a fault: sent again
  // A fault happens again on return, now handled as before.
  errno = saved_errno;
}

void InstallGuard() {
  static std::once_flag once;
  std::call_once(once, [] {
    g_page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    struct sigaction action {};
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, &g_before);
  });
}

int ClaimSlot(uintptr_t begin, uintptr_t end) {
  for (int i = 0; i < kSlots; ++i) {
    bool expected = false;
    if (!g_slots[i].used.compare_exchange_strong(expected, true)) continue;
    g_slots[i].lost.store(false);
    g_slots[i].begin.store(begin);
    g_slots[i].end.store(end);
    return i;
  }
  return -1;
}

}  // namespace

bool FileWindow::Map(int fd, off_t offset, std::size_t size) {
  Unmap();
  if (size == 0 || offset < 0) return false;
  InstallGuard();
  const off_t start = offset & ~static_cast<off_t>(g_page - 1);
  const std::size_t length = size + static_cast<std::size_t>(offset - start);
  void* base = mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, start);
  if (base == MAP_FAILED) return false;
  const auto begin = reinterpret_cast<uintptr_t>(base);
  const int slot = ClaimSlot(begin, begin + length);
  if (slot < 0) {  // more windows than the guard keeps: read the other way
    munmap(base, length);
    return false;
  }
  base_ = base;
  length_ = length;
  slot_ = slot;
  data_ = static_cast<const char*>(base) + (offset - start);
  size_ = size;
  return true;
}

void FileWindow::Unmap() {
  if (base_ == nullptr) return;
  Guarded& slot = g_slots[slot_];
  lost_ = lost_ || slot.lost.load();
  slot.begin.store(0);
  slot.end.store(0);
  munmap(base_, length_);
  slot.used.store(false);
  base_ = nullptr;
  data_ = nullptr;
  length_ = size_ = 0;
  slot_ = -1;
}

bool FileWindow::BytesLost() const { return lost_ || (slot_ >= 0 && g_slots[slot_].lost.load()); }

}  // namespace tomel
