#pragma once
// Every match a run plays: its replay, recorded as it is played and written to the data folder
// when the match ends, and its summary for the report (the same for the match and its replay).
#include <string>

#include <nlohmann/json_fwd.hpp>

struct Replay;

namespace MatchLog {
// What drove the seats: the autopilot probes the physics world for floor as it steers, and a
// query brings the world's bodies and bounds up to date, so its replay repeats the probes.
using Probe = void (*)(int seat, unsigned tick);
// From now on matches are recorded (and saved when saveReplays); probe is the driver's, if any.
void Attach(bool saveReplays, Probe driver = nullptr);
void Detach();
// After each tick: a match whose stage has been left is over.
void AfterTick();
// The finished matches of the run so far.
nlohmann::json Summaries();

// A replay played back: its set-up offered to the stage, the engine's clock set to the match's
// start, the seats' commands from the file. False with one line when the replay cannot start.
// autopilotProbe is run for each seat in each tick of a match the autopilot played.
bool BeginPlayback(const Replay& replay, std::string& why, Probe autopilotProbe);
// The playback has reached the end of the recorded match.
bool PlaybackDone();
// Ticks played and recorded, for a timeline.
unsigned PlaybackTick();
unsigned PlaybackLength();
void EndPlayback();
}  // namespace MatchLog
