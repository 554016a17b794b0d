#pragma once
// The stage's moving bodies as the room sends them and the clients find them: every rigid body
// outside the fighters, in the scene's order (the stage's builders make the same ones in the
// same order on both ends, so the n-th one here is the n-th there).
#include <cstdint>
#include <vector>

#include "platform/math.h"
#include "platform/object.h"

class Component;
class GameObject;
class Scene;

std::vector<GameObject*> PropBodies();
// Its box in metres (a cut piece's mesh is smaller than its scale says).
Vector3 PropSize(GameObject* go);

// What a client can build for a body its own build of the stage lacks: the template the stage
// renews props from (a crate that fell out comes back from it), else a box of the sent size.
enum PropLook : uint8_t { kLookBox = 0, kLookCrate = 1 };
uint8_t PropLookOf(GameObject* go);
// A client's body for a room's prop it lacks, inert (InertOnClient), in the active scene.
GameObject* BuildStandIn(Scene& s, uint8_t look, Vector3 size);
// What of a prop or a puppet a client keeps running: its looks, colliders and bodies (made
// kinematic); everything else, its mechanism and controls, is switched off.
bool KeptOnClient(Component* c);
void MakeInert(GameObject* go);  // it and its children

class ClayDeformation;

// A clay prop's dents as the room sends them, replayed with the clay's own simulation on the
// room's clock: each impact starts its window at its tick, and the steps between are the
// physics' 0.02 s, as on the stage. A clay built anew (a new level, a rebuilt scene) is dented
// again from the first.
class DentReplay {
 public:
  struct Dent {
    uint32_t tick = 0;
    Vector3 point{0};  // the impact's centre, in the clay's mesh space
    float force = 0;
  };
  // On the wire a dent is an event: the prop's id, its push in hundredths, and its centre in the
  // mesh's space times this as its position (so the stage's 1 mm steps are a sixteenth of that:
  // the push's direction near the centre follows the centre closely).
  static constexpr float kPointScale = 16, kForceSteps = 100;
  void Add(const Dent& d) { dents_.push_back(d); }  // in the room's order
  // Runs the clay's simulation up to `tick`.
  void AdvanceTo(ClayDeformation& clay, uint32_t tick);
  size_t Applied() const { return next_; }

 private:
  std::vector<Dent> dents_;
  size_t next_ = 0;
  Ref<ClayDeformation> on_;
  double at_ = 0;      // the room's tick the simulation stands at
  int stepsLeft_ = 0;  // of the running window
};
