#pragma once
// The AI's and assembly's share of the report's fighters list.
#include <nlohmann/json_fwd.hpp>

// Adds to each fighter entry (matched by root name): chases, randomWalks, the tags of the chased
// targets, the assembly's chosen index and rejected draws; and knockDowns, alive, health and
// skills where the entry does not have them yet.
void FighterReportAddAI(nlohmann::json& fighters);
