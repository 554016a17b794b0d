#pragma once
#include "app/cli.h"

// Exit codes: 0 done, 1 failed at run time, 2 bad command line.
int RunApp(int argc, const char* const* argv);
int RunHeadless(const AppOptions& options);
int RunWindowed(const AppOptions& options);
int RunServe(const AppOptions& options);
int RunJoin(const AppOptions& options);
// A --serve room's match, driven through stdin and stdout (online/match_pipe.h).
int RunRoomMatch(const AppOptions& options);

// The first scene a run starts in.
std::string StartScene(const AppOptions& options);
// --seats N: the first stage's human seats (keyboard halves, then pads; the driver's with --autopilot).
void OfferCommandLineSeats(const AppOptions& o);
// Loads the run's first scene, or starts the replay it was given; false (with a line) when
// neither can start.
bool StartRun(const AppOptions& o);
// The autopilot's steering for a seat, its command dropped: what a replay of its match repeats.
void AutopilotProbe(int seat, unsigned tick);
