#pragma once

// The X session of every test that needs a display: Xvfb on a display number that nobody uses, with
// openbox as the window manager, so that a close is the WM_DELETE_WINDOW that a person's click on the
// title bar sends. Its start holds on a busy machine: it polls each step with a deadline, never sleeps
// for a set time, and stops what it started by PID also when the start fails.

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "test_support/child_process.hpp"

namespace test_support {

struct XSessionOptions {
    // xvfb.log and openbox.log are appended here; empty: nowhere.
    std::filesystem::path log_dir = {};
    // The whole start, from Xvfb to a managed screen; a failure is said at once where it is certain.
    Clock::duration timeout = std::chrono::seconds(60);
    // The window manager's command line; it is started again whenever it ends before it manages the
    // screen. It gets DISPLAY of the session.
    std::vector<std::string> window_manager = {"openbox", "--sm-disable"};
};

// Both processes are stopped when the object goes. This process's own DISPLAY is left alone: the
// display is given to the children that need it.
class XSession {
  public:
    XSession() = default;

    // Fails with the step that did not come up and both logs.
    [[nodiscard]] static base::Result<XSession> start(const XSessionOptions& options = {});

    // ":N".
    [[nodiscard]] const std::string& display() const { return display_; }
    // The X server goes away with its window manager, as at the end of a session.
    void stop();

  private:
    std::string display_;
    // The window manager goes first, so that it does not see its server die.
    ChildProcess xvfb_;
    ChildProcess window_manager_;
};

}  // namespace test_support
