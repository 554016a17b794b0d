#pragma once
namespace Content {
// "SandboxDuel": two fighters face each other at arm's reach, one attacks every 1.5 s (and walks
// back into reach after knocking the other away). "SandboxTapDuel": the same with the tap-to-strike
// setting on and the striker tapping (press and release in consecutive frames). "SandboxSkills": one fighter of each kind uses
// its skill every 5 s next to a standing target. Kinds in the duel follow the seed: the striker
// is kind (seed - 1) mod 6, the target the next kind.
void RegisterCombatSandbox();
}  // namespace Content
