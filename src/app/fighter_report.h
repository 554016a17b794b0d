#pragma once
// Per-fighter figures of a run, sampled after each physics step: how far the trunk went (its
// path over the ground), how far it tilted while not knocked down, the jumps and how high they
// lifted it, the swings (arms following the pose) and how fast the hands moved in them, and the
// footsteps, with any that sounded while both feet were off the ground.
#include <nlohmann/json_fwd.hpp>

class GameObject;

void FighterReportBegin();
void FighterReportSample();
// One object per fighter root seen during the run (tagged "Player"), in the order first seen.
nlohmann::json FighterReportJson();
// The report's counters belong to fighters: the topmost object tagged "Player" above (or at) go,
// null outside any fighter. Handed to Telemetry::SetCounterOwner.
GameObject* FighterCounterOwner(GameObject* go);
