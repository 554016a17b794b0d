#pragma once
// The stage props with the level designer's values: each builder places one working prop (its
// look, colliders, sensors and mechanism) in a scene. The props sandbox and the stages use them.
#include <string>
#include <vector>

#include "platform/render/mesh_data.h"
#include "platform/scene.h"

class SplitScheduler;

namespace Content::Props {

// A puddle that slows the first fighter part that steps in (TriggerSpeed).
GameObject* SlowingPuddle(Scene& s, Vector3 centre, Vector2 size);

// A windmill that turns only while a fighter stands in the zone at its foot
// (TriggerStartAnimation); zoneCentre/zoneSize place that zone.
GameObject* Windmill(Scene& s, Vector3 at, Vector3 zoneCentre, Vector3 zoneSize);

// A turret that keeps turning toward target (TriggerTargetOrientation); target may be set later
// through the returned object's component.
GameObject* Turret(Scene& s, Vector3 at, GameObject* target);

// A hook hanging over a zone that grabs the first body with a listed tag to come in and never
// lets go (TriggerConnection). Empty tags: anything with a body.
GameObject* GrabHook(Scene& s, Vector3 zoneCentre, std::vector<std::string> tags);

// A post that grabs whatever touches it (CollisionConnection).
GameObject* StickyPost(Scene& s, Vector3 at);

// A wall that turns passable for a second when opener's hierarchy runs into it
// (CollisionClosed), and a switch plate that keeps it shut while key lies on it
// (TriggerCollisionClosed). key may be null (no plate is made).
struct Gate {
  GameObject* wall = nullptr;
  GameObject* plate = nullptr;
};
Gate SwitchGate(Scene& s, Vector3 at, Vector3 size, GameObject* opener, GameObject* key, Vector3 plateAt);

// A heavy ball on a rope that blasts away fighter parts it hits while swinging fast
// (CollisionExplosion), set swinging across x at start (LaunchObject).
GameObject* WreckingBall(Scene& s, Vector3 pivot, float rope, float launchSpeed);

// A ball that rolls off along +x at start (LaunchObject).
GameObject* RollingBall(Scene& s, Vector3 at, float speed);

// A bar spinning about its centre at knee height (RotateObject, all the time).
GameObject* Sweeper(Scene& s, Vector3 at, float length);

// A platform stepped along its x between limits by buttons (AnObjectMove).
GameObject* SlidingPlatform(Scene& s, Vector3 at, float minX, float maxX, float step);

// Flags that are switched on at start (InvokeObject).
GameObject* Bunting(Scene& s, Vector3 from, Vector3 to, int flags);

// A block of soft clay that keeps the dents of hard hits (ClayDeformation).
GameObject* ClayBlock(Scene& s, Vector3 at, float size);

// The scheduler the swipe cuts queue on, and a crate that can be cut with a swipe (and its
// pieces again): Splittable, world UV mapping and a MouseSplit.
SplitScheduler* SwipeCutter(Scene& s);
GameObject* CuttableCrate(Scene& s, Vector3 at, float size, SplitScheduler* scheduler);

// The props of the two stages, placed where they liven the fights; opener is the fighter root
// the barrier lets through (the player's). Call after the fighters are spawned.
// "ChallengeSingle1" (the 14 m ring): a sweeper in the middle, puddles on two sides, a wrecking
// ball over one edge, clay and cuttable crates in the corners, a hook by a post.
void PlaceRingProps(Scene& s, GameObject* opener);
// "ChallengeSingle2" (two islands and a bridge): a barrier across the bridge that opens for the
// opener and is locked while the key crate sits on its plate,
// a puddle and clay on one island, a wrecking ball, cuttable crates and a hook on the other.
void PlaceIslandsProps(Scene& s, GameObject* opener);

// A box of size with cells x cells quads on each face, closed, outward wound.
MeshData SubdividedBox(Vector3 size, int cells);

}  // namespace Content::Props
