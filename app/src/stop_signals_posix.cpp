#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>

#include "stop_signals.hpp"

namespace app {

namespace {

constexpr std::array STOP_SIGNALS{SIGTERM, SIGINT, SIGHUP};

// The handler can reach nothing but a global; an int that is always lock-free is safe to read there.
std::atomic<int> signal_socket{-1};
static_assert(std::atomic<int>::is_always_lock_free);

// What the first instance set up and the last one undoes; only the main thread touches it.
struct Installed {
    int instances = 0;
    int read_end = -1;
    int write_end = -1;
    std::array<struct sigaction, STOP_SIGNALS.size()> previous{};
    std::array<bool, STOP_SIGNALS.size()> handled{};
};
Installed installed;

extern "C" void on_stop_signal(int /*signal*/) {
    const int saved = errno;
    const int fd = signal_socket.load(std::memory_order_relaxed);
    const char byte = 1;
    // A full socket already tells the loop that a signal came; the byte may be lost.
    if (fd >= 0) {
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = saved;
}

bool ignored(const struct sigaction& action) {
    return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_IGN;
}

void install() {
    int ends[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends) != 0) return;
    installed.read_end = ends[0];
    installed.write_end = ends[1];
    signal_socket.store(ends[1]);

    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    // A step that blocks in a system call when a signal comes goes on as if nothing happened.
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < STOP_SIGNALS.size(); ++i) {
        ::sigaction(STOP_SIGNALS[i], nullptr, &installed.previous[i]);
        installed.handled[i] = !ignored(installed.previous[i]);
        if (installed.handled[i]) ::sigaction(STOP_SIGNALS[i], &action, nullptr);
    }
}

void uninstall() {
    if (installed.write_end < 0) return;
    for (std::size_t i = 0; i < STOP_SIGNALS.size(); ++i)
        if (installed.handled[i]) ::sigaction(STOP_SIGNALS[i], &installed.previous[i], nullptr);
    signal_socket.store(-1);
    ::close(installed.write_end);
    ::close(installed.read_end);
    installed.write_end = -1;
    installed.read_end = -1;
}

}  // namespace

StopSignals::StopSignals() {
    if (installed.instances++ == 0) install();
    read_end_ = installed.read_end;
}

StopSignals::~StopSignals() {
    if (--installed.instances == 0) uninstall();
}

bool StopSignals::take() {
    if (read_end_ < 0) return false;
    bool came = false;
    std::array<char, 64> bytes{};
    for (;;) {
        const ssize_t n = ::read(static_cast<int>(read_end_), bytes.data(), bytes.size());
        if (n > 0) {
            came = true;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return came;
        }
    }
}

}  // namespace app
