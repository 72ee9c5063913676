// Signals as close requests; see close_signals.h.
#include "ui/close_signals.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QWidget>
#include <csignal>

#include "ui/application.h"

namespace ui {
namespace {

// A signal's number travels through a socket pair from the handler to the event loop, where the
// notifier runs TakeSignal, which marks the session as ending and closes the window.
int pipe_ends[2] = {-1, -1};
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Only async-signal-safe work here: the signal's number, one byte, into the pipe; the loop does
// the rest.
void OnSignal(int signal_number) {
  const char byte = static_cast<char>(signal_number);
  [[maybe_unused]] const ssize_t ignored = write(pipe_ends[0], &byte, 1);
}

}  // namespace

CloseSignals::CloseSignals(QWidget* window) : QObject(window), window_(window) {
  // On failure no handler is installed, so the signals keep the disposition they had.
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pipe_ends) != 0) return;
  notifier_ = new QSocketNotifier(pipe_ends[1], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &CloseSignals::TakeSignal);
  struct sigaction action = {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal_number : kSignals) sigaction(signal_number, &action, nullptr);
}

CloseSignals::~CloseSignals() {
  // Default handling returns before the ends are closed, so OnSignal cannot write to a closed
  // descriptor.
  for (int signal_number : kSignals) std::signal(signal_number, SIG_DFL);
  for (int& end : pipe_ends) {
    if (end >= 0) close(end);
    end = -1;
  }
}

void CloseSignals::TakeSignal() {
  char byte = 0;
  // Later signals still close the window but leave taken_ alone: SIGINT (2) then SIGTERM (15)
  // keeps 2.
  if (read(pipe_ends[1], &byte, 1) == 1 && taken_ == 0) taken_ = byte;
  Application().EndSession();
  window_->close();
}

}  // namespace ui
