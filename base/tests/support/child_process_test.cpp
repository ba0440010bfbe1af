/*
 * Tests ChildProcess and its helpers against real programs (sh, sleep, true). Each test gets a
 * fresh temporary directory for its logs, made in SetUp and removed in TearDown, and starts
 * children through the fixture's start, which turns a failed start into a test failure. Children
 * are checked by exit code, log contents, a pipe given as descriptor 3 and signals sent to their
 * PID, with wait_until_ready holding a test back until the child has reached a known point.
 */
#include "test_support/child_process.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::ChildOptions;
using test_support::ChildProcess;
using test_support::Readiness;

std::string read_file(const fs::path& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ChildProcessTest : public testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "child-process-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, which is why the pattern is a mutable string that
        // then names the directory.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    ChildProcess start(ChildOptions options) {
        auto child = ChildProcess::start(options);
        // The message is streamed only when the assertion fails, so error() is read only after a
        // failed start; the default ChildProcess returned then has PID -1 and lets the test go on.
        EXPECT_TRUE(child) << child.error().message;
        return child ? std::move(*child) : ChildProcess{};
    }

    fs::path dir_;
};

TEST_F(ChildProcessTest, GetsItsArgumentsEnvironmentDirectoryAndDescriptorThree) {
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    // sh -c takes the word after the script as $0, so the log should read "first given <dir_>\n"
    // and "three\n" goes to the pipe.
    auto child = start({.argv = {"sh", "-c", "echo \"$0 $CHILD_TEST_VALUE $(pwd)\"; echo three >&3", "first"},
                        .log = dir_ / "log",
                        .env = {{"CHILD_TEST_VALUE", "given"}},
                        .cwd = dir_,
                        .fd3 = pipe_fds[1]});
    // The parent's write end is closed so that the child holds the only one; a read then ends at
    // end of file instead of blocking should the child write nothing.
    close(pipe_fds[1]);
    EXPECT_EQ(child.wait_exit(20s), 0);
    EXPECT_EQ(read_file(dir_ / "log"), "first given " + dir_.string() + "\n");
    char buffer[16] = {};
    // At most 15 bytes are read, so the zeroed last byte stays as the terminator that EXPECT_STREQ
    // needs.
    EXPECT_EQ(read(pipe_fds[0], buffer, sizeof buffer - 1), 6);
    EXPECT_STREQ(buffer, "three\n");
    close(pipe_fds[0]);
}

TEST_F(ChildProcessTest, ProgramThatCannotBeExecuted_EndsWith127) {
    auto child = start({.argv = {"/nonexistent/program"}});
    EXPECT_EQ(child.wait_exit(20s), 127);
}

TEST_F(ChildProcessTest, Stop_EndsAChildThatHeedsSigtermWithIt) {
    auto child = start({.argv = {"sleep", "600"}});
    child.stop();
    EXPECT_EQ(child.exit_code(), 128 + SIGTERM);
    EXPECT_FALSE(child.running());
}

TEST_F(ChildProcessTest, Stop_KillsAChildThatIgnoresSigtermOnceTheGraceHasPassed) {
    // The shell says it is ready only once the trap is set, so the SIGTERM cannot come before it.
    auto child = start(
        {.argv = {"sh", "-c", "trap '' TERM; echo ready; while :; do sleep 1; done"}, .log = dir_ / "log"});
    ASSERT_EQ(test_support::wait_until_ready(
                  child, [&] { return read_file(dir_ / "log") == "ready\n"; }, 20s),
              Readiness::Ready);
    // The shell ignores TERM, so once 200 ms have passed stop sends SIGKILL and the code is 128 +
    // 9 = 137.
    child.stop(200ms);
    EXPECT_EQ(child.exit_code(), 128 + SIGKILL);
}

TEST_F(ChildProcessTest, StartsWithTheSignalsItIsGivenAtTheirDefaultOrIgnoredWhateverThisProcessDoes) {
    // SIGINT ignored here, as in a test run started as a shell's background job.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction before {};
    ASSERT_EQ(sigaction(SIGINT, &ignore, &before), 0);
    auto interrupted = start({.argv = {"sleep", "600"}, .default_signals = {SIGINT}});
    auto hung_up = start({.argv = {"sleep", "600"}, .ignored_signals = {SIGHUP}});
    // Restored at once, so only the two starts above ran with SIGINT ignored here.
    ASSERT_EQ(sigaction(SIGINT, &before, nullptr), 0);

    // Until it has executed the program, a child has this process's dispositions.
    for (ChildProcess* child : {&interrupted, &hung_up}) {
        const fs::path comm = "/proc/" + std::to_string(child->pid()) + "/comm";
        ASSERT_EQ(test_support::wait_until_ready(
                      *child, [&] { return read_file(comm) == "sleep\n"; }, 20s),
                  Readiness::Ready);
    }
    ASSERT_EQ(kill(interrupted.pid(), SIGINT), 0);
    EXPECT_EQ(interrupted.wait_exit(20s), 128 + SIGINT);
    ASSERT_EQ(kill(hung_up.pid(), SIGHUP), 0);
    // SIGHUP is ignored in this child and leaves it running, so the SIGTERM that follows is what
    // ends it: 128 + SIGTERM, not 128 + SIGHUP.
    ASSERT_EQ(kill(hung_up.pid(), SIGTERM), 0);
    EXPECT_EQ(hung_up.wait_exit(20s), 128 + SIGTERM);
}

TEST_F(ChildProcessTest, WaitUntilReady_TellsAChildThatEndedFromOneThatIsNotReadyYet) {
    // true ends at once and the predicate never holds, so the result must be Ended rather than a
    // wait for the full 20 s.
    auto ended = start({.argv = {"true"}});
    EXPECT_EQ(test_support::wait_until_ready(
                  ended, [] { return false; }, 20s),
              Readiness::Ended);
    auto slow = start({.argv = {"sleep", "600"}});
    EXPECT_EQ(test_support::wait_until_ready(
                  slow, [] { return false; }, 50ms),
              Readiness::TimedOut);
}

TEST_F(ChildProcessTest, RunCommand_GivesTheExitCodeAndStandardOutputAndLogsStandardError) {
    const auto result =
        test_support::run_command({"sh", "-c", "echo out; echo err >&2; exit 3"}, dir_ / "errors");
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(result.out, "out\n");
    EXPECT_EQ(read_file(dir_ / "errors"), "err\n");
}

}  // namespace
