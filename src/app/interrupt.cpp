#include "app/interrupt.h"

#include <unistd.h>

#include <csignal>

namespace {
volatile std::sig_atomic_t g_signal = 0;   // the first signal: the run ends after its frame
volatile std::sig_atomic_t g_second = 0;   // a later one, waiting for the writes to finish
volatile std::sig_atomic_t g_written = 0;  // the writes are done; nothing to wait for
bool g_catching = false;

void Die(int signal) {
  std::signal(signal, SIG_DFL);
  std::raise(signal);  // delivered once the handler returns
}

extern "C" void OnSignal(int signal) {
  if (g_signal == 0) {
    g_signal = signal;
    return;
  }
  if (g_written) return Die(signal);
  if (g_second != 0) return;
  g_second = signal;
#ifndef __EMSCRIPTEN__
  ::alarm(kGraceSeconds);  // the writes get this long, a stuck frame no longer
#endif
}

extern "C" void OnGraceOver(int) { Die(g_second ? g_second : SIGTERM); }

void Install(void (*handler)(int), void (*alarmHandler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  sa.sa_handler = alarmHandler;
  sigaction(SIGALRM, &sa, nullptr);
}
}  // namespace

void CatchInterrupts() {
  if (g_catching) return;
  g_catching = true;
  g_signal = 0;
  g_second = 0;
  g_written = 0;
  Install(OnSignal, OnGraceOver);
}

void ReleaseInterrupts() {
  if (!g_catching) return;
  g_catching = false;
#ifndef __EMSCRIPTEN__
  ::alarm(0);
#endif
  Install(SIG_DFL, SIG_DFL);
}

int InterruptSignal() { return g_signal; }

void FinishedWriting() {
  g_written = 1;
#ifndef __EMSCRIPTEN__
  ::alarm(0);
#endif
  if (g_second) Die(g_second);
}

const char* InterruptName(int signal) {
  switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    default: return "";
  }
}
