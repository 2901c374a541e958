// Mapped windows over image files. A window maps two megabytes (and a
// little more, so that a sector across the boundary still fits) around the
// bytes asked for. A few windows stay mapped, so that reads that go back and
// forth (the directory walk) find their pages again; when a read falls
// outside all of them the least recently used one moves. Only the pages near
// recent positions stay resident. A window mapped where the one before it
// ended is taken for a run of reads in order (a search), and the kernel is
// told so, to read ahead and drop the pages behind.
//
// A file that shrinks under its mapping turns reads of the vanished pages
// into a bus error. The handler below catches the error inside a copy of
// ours: it maps a page of zeros over the faulting page so that the copy can
// finish, and marks the copy failed; the drive then reads with pread, which
// reports the missing sector. Any other bus error goes on to the handler that
// was there before. The page the new end falls in is no help: past the end
// it reads as zeros. So a copy also touches the page after its last byte,
// which faults when the file no longer reaches it (the file's last page as
// opened asks the file for its size instead).
#include "media/mapped_window.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace pc {

namespace {

constexpr uint64_t window_bytes = 2 * 1024 * 1024;

// The copy in progress on this thread, for the bus-error handler.
struct Guard {
    const uint8_t* begin = nullptr;
    const uint8_t* end = nullptr;
    volatile sig_atomic_t faulted = 0;
};
thread_local Guard guard;

struct sigaction previous_handler {};

uint64_t page_size() {
    static const uint64_t size = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

void pass_on(int signal_number, siginfo_t* info, void* context) {
    if ((previous_handler.sa_flags & SA_SIGINFO) != 0 && previous_handler.sa_sigaction != nullptr) {
        previous_handler.sa_sigaction(signal_number, info, context);
        return;
    }
    if (previous_handler.sa_handler != SIG_DFL && previous_handler.sa_handler != SIG_IGN) {
        previous_handler.sa_handler(signal_number);
        return;
    }
    // The default action: returning re-runs the faulting access, which now
    // ends the process as it would have without us.
    signal(signal_number, SIG_DFL);
}

void on_bus_error(int signal_number, siginfo_t* info, void* context) {
    auto* at = static_cast<const uint8_t*>(info->si_addr);
    const bool ours =
        info->si_code > 0 && guard.begin != nullptr && at >= guard.begin && at < guard.end;
    if (!ours) return pass_on(signal_number, info, context);
    const auto page = reinterpret_cast<uintptr_t>(at) & ~(page_size() - 1);
    void* zeros = ::mmap(reinterpret_cast<void*>(page), page_size(), PROT_READ,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (zeros == MAP_FAILED) return pass_on(signal_number, info, context);
    guard.faulted = 1;
}

// Puts the handler on top unless it is there already (a front end may have
// put its own crash handler over it since the last window was mapped).
void install_handler() {
    struct sigaction current {};
    if (sigaction(SIGBUS, nullptr, &current) != 0) return;
    if ((current.sa_flags & SA_SIGINFO) != 0 && current.sa_sigaction == on_bus_error) return;
    struct sigaction action {};
    action.sa_sigaction = on_bus_error;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO;
    previous_handler = current;
    sigaction(SIGBUS, &action, nullptr);
}

}  // namespace

MappedWindow::MappedWindow(int fd, bool usable) : fd_(fd), usable_(usable) {
    struct stat st {};
    if (usable_ && ::fstat(fd_, &st) == 0)
        file_size_ = static_cast<uint64_t>(st.st_size);
    else
        usable_ = false;
}

MappedWindow::~MappedWindow() {
    unmap_all();
}

void MappedWindow::unmap_all() {
    for (Window& w : windows_) {
        if (w.start != nullptr) ::munmap(w.start, w.mapped);
        w = Window{};
    }
    last_ = nullptr;
}

bool MappedWindow::Window::holds(uint64_t offset, size_t length) const {
    return start != nullptr && offset >= first && offset - first <= mapped &&
           length <= mapped - (offset - first);
}

// Reads mostly stay in the window of the read before; the others are looked
// through only when they leave it.
MappedWindow::Window* MappedWindow::window_for(uint64_t offset, size_t length) {
    if (last_ != nullptr && last_->holds(offset, length)) return last_;
    return other_window_for(offset, length);
}

MappedWindow::Window* MappedWindow::other_window_for(uint64_t offset, size_t length) {
    Window* oldest = &windows_[0];
    Window* found = nullptr;
    for (Window& w : windows_) {
        if (w.holds(offset, length)) found = &w;
        if (w.used < oldest->used) oldest = &w;
    }
    const uint64_t follows = last_ != nullptr ? last_->first + window_bytes : 0;
    if (found == nullptr) found = map_around(*oldest, offset, length, follows) ? oldest : nullptr;
    if (found != nullptr) found->used = ++copies_;
    last_ = found;
    return found;
}

bool MappedWindow::map_around(Window& w, uint64_t offset, size_t length, uint64_t follows) {
    if (w.start != nullptr) ::munmap(w.start, w.mapped);
    if (last_ == &w) last_ = nullptr;
    w = Window{};
    install_handler();
    const uint64_t first = offset & ~(window_bytes - 1);
    const uint64_t end = offset + length;
    size_t bytes = static_cast<size_t>(window_bytes + max_copy);
    if (first + bytes < end) bytes = static_cast<size_t>(end - first);
    void* p = ::mmap(nullptr, bytes, PROT_READ, MAP_SHARED, fd_, static_cast<off_t>(first));
    if (p == MAP_FAILED) {
        usable_ = false;
        unmap_all();
        return false;
    }
    ::madvise(p, bytes, MADV_SEQUENTIAL);
    if (first == follows && first != 0) ::madvise(p, bytes, MADV_SEQUENTIAL);
    w.start = static_cast<uint8_t*>(p);
    w.first = first;
    w.mapped = bytes;
    return true;
}

// Marks the copy failed (as a bus error would) unless the file still holds
// every byte before `end`.
void MappedWindow::confirm_file_reaches(const Window& w, uint64_t end) {
    const uint64_t next_page = (end + page_size() - 1) & ~(page_size() - 1);
    if (next_page < file_size_ && next_page - w.first < w.mapped) {
        const volatile uint8_t* probe = w.start + (next_page - w.first);
        static_cast<void>(*probe);
        return;
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || static_cast<uint64_t>(st.st_size) < end) guard.faulted = 1;
}

bool MappedWindow::copy(uint64_t offset, void* buffer, size_t length) {
    if (length == 0) return true;  // nothing to copy, and maybe no buffer to copy to
    if (!usable_ || length > max_copy) return false;
    Window* w = window_for(offset, length);
    if (w == nullptr) return false;
    guard.begin = w->start;
    guard.end = w->start + w->mapped;
    guard.faulted = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    std::memcpy(buffer, w->start + (offset - w->first), length);
    confirm_file_reaches(*w, offset + length);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    guard.begin = nullptr;
    guard.end = nullptr;
    if (guard.faulted == 0) return true;
    // The file has shrunk: its pages are no longer to be trusted.
    unmap_all();
    usable_ = false;
    return false;
}

}  // namespace pc
