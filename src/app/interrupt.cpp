/*
 * Turns the first SIGINT or SIGTERM into a stored number that the run can poll, and gives both
 * signals back their default action from inside the handler.
 */
#include "app/interrupt.h"

#include <csignal>

namespace {
volatile std::sig_atomic_t g_signal = 0;

extern "C" void OnSignal(int signal) {
  if (g_signal == 0) g_signal = signal;
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
}

void Install(void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}
}  // namespace

void CatchInterrupts() {
  // Cleared before the handler goes in, so a signal arriving right after isn't wiped.
  g_signal = 0;
  Install(OnSignal);
}

void ReleaseInterrupts() { Install(SIG_DFL); }

int InterruptSignal() { return g_signal; }

const char* InterruptName(int signal) {
  switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    default: return "";
  }
}
