#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <thread>

#include "test_support/x_session.hpp"

namespace test_support {

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// What Xvfb writes to its -displayfd descriptor: the display number and a line end, once it listens.
// Empty when the descriptor closed or the deadline passed first, or the text is not a number.
std::string read_display_number(int fd, Clock::time_point deadline) {
    std::string text;
    while (text.find('\n') == std::string::npos && Clock::now() < deadline) {
        pollfd ready{fd, POLLIN, 0};
        const int polled = poll(&ready, 1, 100);
        if (polled < 0 && errno != EINTR) break;
        if (polled <= 0) continue;
        char buffer[16];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    const std::string number = text.substr(0, text.find('\n'));
    const bool digits =
        !number.empty() && text.find('\n') != std::string::npos &&
        std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
    return digits ? number : std::string();
}

std::string read_log(const fs::path& path) {
    if (path.empty()) return {};
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

base::Result<XSession> XSession::start(const XSessionOptions& options) {
    const auto deadline = Clock::now() + options.timeout;
    const fs::path xvfb_log = options.log_dir.empty() ? fs::path() : options.log_dir / "xvfb.log";
    const fs::path wm_log = options.log_dir.empty() ? fs::path() : options.log_dir / "openbox.log";
    const auto failed = [&](const std::string& what) {
        return base::fail(base::ErrorKind::Other,
                          what + "\nxvfb.log:\n" + read_log(xvfb_log) + "openbox.log:\n" + read_log(wm_log));
    };

    XSession session;
    // Xvfb picks a free display number itself and writes it to the descriptor once it listens.
    // -noreset: the probes below connect and leave, and a server that resets whenever its last client
    // has gone would do so just as the window manager connects, which then gives up for good.
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) return std::unexpected(base::last_os_error());
    auto xvfb = ChildProcess::start({.argv = {"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24",
                                              "-nolisten", "tcp", "-br", "-noreset"},
                                     .log = xvfb_log,
                                     .fd3 = pipe_fds[1]});
    close(pipe_fds[1]);
    if (!xvfb) {
        close(pipe_fds[0]);
        return failed("Xvfb could not be started: " + xvfb.error().message);
    }
    session.xvfb_ = std::move(*xvfb);
    const std::string number = read_display_number(pipe_fds[0], deadline);
    close(pipe_fds[0]);
    if (number.empty()) return failed("Xvfb did not give its display number");
    session.display_ = ":" + number;

    // A display that has a number may not let a client in yet, and the window manager gives up when
    // its first connection fails: a client of our own must have been let in before it starts.
    const auto answers = [&] { return run_command({"xdpyinfo", "-display", session.display_}).status == 0; };
    switch (wait_until_ready(session.xvfb_, answers, deadline - Clock::now(), 20ms)) {
        case Readiness::Ready:
            break;
        case Readiness::Ended:
            return failed("Xvfb ended at start-up");
        case Readiness::TimedOut:
            return failed("Xvfb's display " + session.display_ + " did not let a client in");
    }

    // The window manager manages the screen once it has announced itself on the root window. Should it
    // end before that, it is started again until the deadline.
    const std::vector<std::string> announced = {"env", "DISPLAY=" + session.display_, "wmctrl", "-m"};
    while (run_command(announced).status != 0) {
        if (!session.xvfb_.running()) return failed("Xvfb ended at start-up");
        if (Clock::now() > deadline) return failed("openbox did not come up on " + session.display_);
        if (!session.window_manager_.running()) {
            auto started = ChildProcess::start(
                {.argv = options.window_manager, .log = wm_log, .env = {{"DISPLAY", session.display_}}});
            if (!started)
                return failed("the window manager could not be started: " + started.error().message);
            session.window_manager_ = std::move(*started);
        }
        std::this_thread::sleep_for(20ms);
    }
    return session;
}

void XSession::stop() {
    window_manager_.stop();
    xvfb_.stop();
}

}  // namespace test_support
