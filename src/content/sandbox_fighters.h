#pragma once
class Scene;
namespace Content {
// "SandboxStand", "SandboxWalk", "SandboxJump", "SandboxSwing": one fighter on a floor, for tuning
// and checks. The fighter's kind follows the seed: kind = (seed - 1) mod 6, so seed 1 is a Chef.
void RegisterFighterSandboxes();
// An 80 x 80 m ground tagged "Floor", for the sandboxes.
void SandboxFloor(Scene& s);
}  // namespace Content
