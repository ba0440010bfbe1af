#include "stop_signals.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <csignal>

namespace {

using app::StopSignals;

bool is_default(int signal) {
    struct sigaction now {};
    sigaction(signal, nullptr, &now);
    return (now.sa_flags & SA_SIGINFO) == 0 && now.sa_handler == SIG_DFL;
}

bool is_ignored(int signal) {
    struct sigaction now {};
    sigaction(signal, nullptr, &now);
    return (now.sa_flags & SA_SIGINFO) == 0 && now.sa_handler == SIG_IGN;
}

// A program started with nohup, or by a launcher that detaches it from its terminal, must not end
// on the hang-up it was told to ignore; the other stop signals still reach it.
TEST(StopSignals, SignalIgnoredAtStart_StaysIgnoredWhileTheOthersAreCaught) {
    std::signal(SIGHUP, SIG_IGN);
    {
        StopSignals signals;
        EXPECT_TRUE(is_ignored(SIGHUP));
        std::raise(SIGHUP);
        EXPECT_FALSE(signals.take());
        std::raise(SIGTERM);
        EXPECT_TRUE(signals.take());
    }
    EXPECT_TRUE(is_ignored(SIGHUP));
    EXPECT_TRUE(is_default(SIGTERM));
    std::signal(SIGHUP, SIG_DFL);
}

// The program holds the signals until its report has gone; the window's own hold ends first, and a
// signal after that must still be caught, not end the process.
TEST(StopSignals, InnerHoldGone_OuterStillCatchesEverySignalUntilItGoesToo) {
    {
        StopSignals program;
        {
            StopSignals window;
            std::raise(SIGINT);
            EXPECT_TRUE(window.take());
        }
        for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
            std::raise(signal);
            EXPECT_TRUE(program.take()) << signal;
        }
    }
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) EXPECT_TRUE(is_default(signal)) << signal;
}

}  // namespace
