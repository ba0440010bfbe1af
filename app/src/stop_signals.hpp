#pragma once

#include <cstdint>

namespace app {

// The signals by which a terminal, a session or a service manager asks the program to end (on POSIX
// SIGTERM, SIGINT and SIGHUP), turned into bytes on a socket that the event loop can watch: the
// handler does nothing else, so the close itself runs on the main thread between two steps.
//
// While an instance lives those signals are the program's. Instances nest and share one socket: the
// program holds one from before its window opens until the report mail has gone, so that a signal
// repeated during the shutdown (a terminal sends SIGHUP more than once, an operator presses Ctrl+C
// again) cannot end it before the mail; the window holds one of its own to watch. The handlers that
// were there before come back when the last instance goes. A signal that was ignored when the first
// instance came stays ignored, as a program started with nohup or detached from its terminal expects.
// Main thread only.
class StopSignals {
  public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // The socket that becomes readable when a signal came, or -1 where there is nothing to watch.
    [[nodiscard]] std::intptr_t descriptor() const { return read_end_; }
    // True when a signal came since the last call; takes what it left on the socket.
    [[nodiscard]] bool take();

  private:
    std::intptr_t read_end_ = -1;
};

}  // namespace app
