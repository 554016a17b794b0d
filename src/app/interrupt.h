#pragma once
// Ctrl-C and SIGTERM end a run between frames instead of killing it mid-write: the handler only
// notes the signal; the run loop looks once a frame, finishes, writes and saves.
//
// Catches SIGINT and SIGTERM until ReleaseInterrupts(). A second signal of either kind gets the
// system's default (the process ends at once), for a run that does not stop.
void CatchInterrupts();
void ReleaseInterrupts();
// The signal that arrived since CatchInterrupts(), or 0.
int InterruptSignal();
// "SIGINT", "SIGTERM" or "".
const char* InterruptName(int signal);
