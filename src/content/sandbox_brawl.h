#pragma once
namespace Content {
// "SandboxBrawl": four AI fighters on a raised arena, brawling by themselves. Falling off is not
// fatal here; the fallen wander on the ground below.
void RegisterBrawlSandbox();

struct BrawlTuning {
  float arenaSize = 16;      // square, metres
  float arenaHeight = 6;     // above the ground below
  float spawnDistance = 3;   // of each fighter from the centre
};
const BrawlTuning& Brawl();
}  // namespace Content
