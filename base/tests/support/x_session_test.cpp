/*
 * Tests XSession against real Xvfb and openbox: a normal start whose display answers xdpyinfo and
 * names Openbox through wmctrl, a window manager that ends once and is started again, and one that
 * never comes up, whose failure must carry its log and leave no server behind.
 */
#include "test_support/x_session.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::run_command;
using test_support::XSession;
using test_support::XSessionOptions;

class XSessionTest : public testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "x-session-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A window manager of the test's own: a shell script that ends with openbox.
    std::vector<std::string> window_manager(const std::string& body) {
        const fs::path script = dir_ / "window_manager.sh";
        // The body runs first and the shell is then replaced by openbox, so a body that does not
        // exit ends with a working window manager.
        std::ofstream(script) << "#!/bin/sh\n" << body << "\nexec openbox --sm-disable\n";
        // Made executable so that the script's path alone can be argv[0]; holding a "/", it is not
        // looked up on PATH.
        chmod(script.c_str(), 0755);
        return {script.string()};
    }

    static bool answers(const std::string& display) {
        return run_command({"xdpyinfo", "-display", display}).status == 0;
    }
    static std::string window_manager_name(const std::string& display) {
        return run_command({"env", "DISPLAY=" + display, "wmctrl", "-m"}).out;
    }

    fs::path dir_;
};

TEST_F(XSessionTest, StartsADisplayWithOpenboxManagingIt_AndStopTakesTheDisplayAway) {
    // DISPLAY is read before the start so the test can check that XSession leaves this process's
    // own variable as it was.
    const char* before = std::getenv("DISPLAY");
    const std::optional<std::string> display_before =
        before ? std::optional<std::string>(before) : std::nullopt;
    auto session = XSession::start({.log_dir = dir_});
    ASSERT_TRUE(session) << session.error().message;
    EXPECT_TRUE(answers(session->display()));
    EXPECT_NE(window_manager_name(session->display()).find("Openbox"), std::string::npos);
    const char* after = std::getenv("DISPLAY");
    EXPECT_EQ(after ? std::optional<std::string>(after) : std::nullopt, display_before);

    session->stop();
    EXPECT_FALSE(answers(session->display()));
}

TEST_F(XSessionTest, WindowManagerThatEndsBeforeManagingTheScreen_IsStartedAgain) {
    // Ends at its first start, as openbox does when its first connection fails.
    auto session = XSession::start(
        {.log_dir = dir_,
         .window_manager = window_manager("[ -e \"$0.tried\" ] || { : >\"$0.tried\"; exit 1; }")});
    ASSERT_TRUE(session) << session.error().message;
    // In the script $0 is its own path, so this marker beside it shows that a first run exited and
    // a second was started.
    EXPECT_TRUE(fs::exists(dir_ / "window_manager.sh.tried"));
    EXPECT_NE(window_manager_name(session->display()).find("Openbox"), std::string::npos);
}

TEST_F(XSessionTest, WindowManagerThatNeverComesUp_FailsTheStartWithItsLog_AndLeavesNoServer) {
    auto session = XSession::start(
        {.log_dir = dir_, .timeout = 5s, .window_manager = {"sh", "-c", "echo no screen to manage; exit 1"}});
    ASSERT_FALSE(session);
    const std::string& message = session.error().message;
    const std::string said = "openbox did not come up on :";
    const auto at = message.find(said);
    ASSERT_NE(at, std::string::npos) << message;
    EXPECT_NE(message.find("no screen to manage"), std::string::npos) << message;
    // stoi stops at the first non-digit, so ":7\nxvfb.log:..." after the prefix gives ":7", the
    // display the failed start used.
    const std::string display = ":" + std::to_string(std::stoi(message.substr(at + said.size())));
    // The failed start's session went with its children, so nothing should answer on that display
    // any more.
    EXPECT_FALSE(answers(display)) << display;
}

}  // namespace
