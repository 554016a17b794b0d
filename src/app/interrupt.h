#pragma once
// Ctrl-C and SIGTERM end a run between frames instead of killing it mid-write: the handler only
// notes the signal; the run loop looks once a frame, finishes, writes and saves.
//
// A second signal while the run is ending waits for the report and the settings to be written
// (FinishedWriting), at most kGraceSeconds, and then ends the process at once; after the writes
// any further signal ends it at once. So a report is the old one or the whole new one, and a run
// that does not stop still stops.
inline constexpr unsigned kGraceSeconds = 3;

// Catches SIGINT and SIGTERM until ReleaseInterrupts(). Install it before anything else: a
// signal during start-up is then noted too. A call while already catching changes nothing.
void CatchInterrupts();
void ReleaseInterrupts();
// The signal that arrived since CatchInterrupts(), or 0.
int InterruptSignal();
// The run's report and settings are written: a second signal that waited ends the process now.
void FinishedWriting();
// "SIGINT", "SIGTERM" or "".
const char* InterruptName(int signal);
