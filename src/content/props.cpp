/*
 * Builds the stages' props from primitives, physics bodies, sensors and mechanism components, and
 * sets the numbers they work with; what happens in play is up to those components. Where a prop
 * reacts to someone standing near, the sensing is often done by a separate zone object that is
 * handed to the mechanism. Builders differ in what they return: the puddle gives its zone, the
 * hook gives the hook itself. The two Place functions near the end call the builders with the
 * fixed layouts of the ring and the islands, and SubdividedBox makes the fine mesh that clay
 * needs.
 */
#include "content/props.h"

#include <cmath>
#include <memory>

#include "content/scene_kit.h"
#include "core/if_collision.h"
#include "core/if_trigger.h"
#include "mechanisms/an_object_move.h"
#include "mechanisms/clay_deformation.h"
#include "mechanisms/collision_closed.h"
#include "mechanisms/collision_connection.h"
#include "mechanisms/collision_explosion.h"
#include "mechanisms/invoke_object.h"
#include "mechanisms/launch_object.h"
#include "mechanisms/mouse_split.h"
#include "mechanisms/rotate_object.h"
#include "mechanisms/trigger_collision_closed.h"
#include "mechanisms/trigger_connection.h"
#include "mechanisms/trigger_speed.h"
#include "mechanisms/trigger_start_animation.h"
#include "mechanisms/trigger_target_orientation.h"
#include "platform/anim/animation_clip.h"
#include "platform/anim/animator.h"
#include "platform/audio/audio_clip.h"
#include "platform/mesh/split_scheduler.h"
#include "platform/mesh/splittable.h"
#include "platform/mesh/world_uv_mapping.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/configurable_joint.h"
#include "platform/physics/hinge_joint.h"
#include "platform/physics/mesh_collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/sphere_collider.h"
#include "platform/render/material.h"
#include "platform/render/mesh.h"
#include "platform/render/mesh_filter.h"
#include "platform/render/mesh_renderer.h"
#include "platform/resources.h"

namespace Content::Props {
namespace {

using Kit::Block;
using Kit::Paint;

// A static trigger box with a sensor that records any body coming in.
IfTrigger* Zone(GameObject* go, Vector3 size, Vector3 centre = Vector3(0)) {
  // A trigger, so bodies pass through it and are noticed instead of being stopped.
  auto* box = go->AddComponent<BoxCollider>();
  box->size = size;
  box->center = centre;
  box->isTrigger = true;
  return go->AddComponent<IfTrigger>();
}

// The windmill's sails: a full turn every two seconds.
std::shared_ptr<AnimatorController> WindmillController() {
  auto clip = std::make_shared<AnimationClip>("windmillTurn", 2.f, true);
  // Keys at 0, 0.5, 1, 1.5 and 2 seconds hold 0 to -360 degrees, so the end matches the start and
  // the loop shows no jump. Quarter turns leave no doubt about the direction. The path must match
  // the name of the child made in Windmill.
  for (int i = 0; i <= 4; ++i) clip->AddEulerKey("Sails", 0.5f * i, Vector3(0, 0, -90.f * i));
  return AnimatorController::SingleClip(clip);
}

// New pieces of a cuttable crate get their own swipe tool, so they can be cut again.
void DressPiece(GameObject* piece, GameObject* from) {
  // A piece that already has the tool keeps its settings, so calling this twice does no harm.
  if (piece->GetComponent<MouseSplit>()) return;
  auto* tool = piece->AddComponent<MouseSplit>();
  // Without a source, or with one that lacks the tool, the new tool stays at its defaults.
  // Otherwise the piece follows the same limits as the crate it came from and can pass them on in
  // turn.
  if (const MouseSplit* original = from ? from->GetComponent<MouseSplit>() : nullptr) {
    tool->scheduler = original->scheduler;
    tool->raycastCount = original->raycastCount;
    tool->minMass = original->minMass;
  }
}

}  // namespace

GameObject* SlowingPuddle(Scene& s, Vector3 centre, Vector2 size) {
  auto water = Paint("Puddle", Color(0.25f, 0.5f, 0.85f, 0.8f), 0.9f);
  // A cylinder is two units high at scale 1, so its y scale is half its height. Raising this one
  // by 0.01 sets its underside on the ground.
  GameObject* puddle = Block(s, "SlowingPuddle", PrimitiveType::Cylinder, centre + Vector3(0, 0.01f, 0),
                             Vector3(size.x, 0.01f, size.y), water, false);
  puddle->GetComponent<MeshRenderer>()->castShadows = false;
  // The zone reaches from the ground to above a fighter's head (the puddle's scale is flat).
  GameObject* zone = s.CreateGameObject("SlowingZone");
  // Two metres high and centred one metre up, the zone spans 0 to 2 above the ground. A puddle of
  // 2.4 by 3 gets a zone of 1.92 by 2.4, so its rim does not slow anyone.
  zone->transform()->SetPosition(centre + Vector3(0, 1, 0));
  // Only the parts it slows count as occupants, so the one it reports is always one of them.
  Zone(zone, Vector3(size.x * 0.8f, 2, size.y * 0.8f))->tagList =
      IfTrigger::TagList{std::string("PlayerBody"), std::string("PlayerHead")};
  zone->AddComponent<TriggerSpeed>();
  // The visible puddle is a separate object and does not follow if the returned zone is moved.
  return zone;
}

GameObject* Windmill(Scene& s, Vector3 at, Vector3 zoneCentre, Vector3 zoneSize) {
  auto wood = Paint("WindmillWood", Color(0.62f, 0.45f, 0.3f));
  auto cloth = Paint("WindmillSail", Color(0.95f, 0.92f, 0.85f));
  GameObject* mill = s.CreateGameObject("Windmill");
  mill->transform()->SetPosition(at);
  Block(s, "Tower", PrimitiveType::Cylinder, at + Vector3(0, 1.5f, 0), Vector3(0.8f, 1.5f, 0.8f), wood, true,
        mill->transform());
  GameObject* sails = NewGameObject("Sails", mill->transform());
  // Level with the top of the tower (twice 1.5), and 0.5 in front of its axis so that the sails
  // clear its radius of 0.4.
  sails->transform()->SetLocalPosition(Vector3(0, 3, -0.5f));
  for (int i = 0; i < 4; ++i) {
    GameObject* arm = NewGameObject("Arm", sails->transform());
    arm->transform()->SetLocalEulerAngles(Vector3(0, 0, 90.f * i));
    // Block takes a place in the world, so the sail is made at the origin and then set in the
    // frame of its turned arm. It reaches from 0.1 to 1.7 out from the hub.
    Block(s, "Sail", PrimitiveType::Cube, Vector3(0), Vector3(0.35f, 1.6f, 0.05f), cloth, false, arm->transform())
        ->transform()
        ->SetLocalPosition(Vector3(0, 0.9f, 0));
  }
  auto* animator = mill->AddComponent<Animator>();
  animator->controller = WindmillController();
  animator->SetEnabled(false);  // still until someone stands at its foot

  GameObject* zone = s.CreateGameObject("WindmillZone");
  zone->transform()->SetPosition(zoneCentre);
  auto* gate = zone->AddComponent<TriggerStartAnimation>();
  gate->ifTrigger = Zone(zone, zoneSize);
  gate->animator = animator;
  return mill;
}

GameObject* Turret(Scene& s, Vector3 at, GameObject* target) {
  auto metal = Paint("TurretMetal", Color(0.35f, 0.38f, 0.42f), 0.7f);
  metal->metallic = 0.6f;
  GameObject* base = Block(s, "TurretBase", PrimitiveType::Cylinder, at + Vector3(0, 0.4f, 0),
                           Vector3(1.2f, 0.4f, 1.2f), metal, true);
  // The head is not a child of the base, so it can turn while the base and its zone stay still.
  // Its origin is the centre of the dome, which the barrel swings around.
  GameObject* head = s.CreateGameObject("TurretHead");
  head->transform()->SetPosition(at + Vector3(0, 1.1f, 0));
  Block(s, "TurretDome", PrimitiveType::Sphere, at + Vector3(0, 1.1f, 0), Vector3(0.9f), metal, false,
        head->transform());
  // A cylinder stands along y; the turn about x lays it along z, the way the head faces. It is 0.9
  // long and reaches from 0.25 to 1.15 in front of the head's centre.
  Block(s, "TurretBarrel", PrimitiveType::Cylinder, at + Vector3(0, 1.1f, 0.7f), Vector3(0.2f, 0.45f, 0.2f),
        Paint("TurretMuzzle", Color(0.9f, 0.3f, 0.2f)), false, head->transform())
      ->transform()
      ->SetLocalEulerAngles(Vector3(90, 0, 0));
  // Its zone only has to exist: the turret watches its target wherever it is.
  auto* sensor = Zone(base, Vector3(6, 2, 6));
  auto* aim = base->AddComponent<TriggerTargetOrientation>();
  aim->triggerObject = sensor;
  aim->oriObject = head;
  aim->rotationSpeed = 40;
  aim->game = target;
  return base;
}

GameObject* GrabHook(Scene& s, Vector3 zoneCentre, std::vector<std::string> tags) {
  auto iron = Paint("HookIron", Color(0.25f, 0.25f, 0.28f), 0.6f);
  GameObject* hook = Block(s, "Hook", PrimitiveType::Sphere, zoneCentre + Vector3(0, 1.4f, 0), Vector3(0.35f), iron,
                           false);
  // Kinematic, so the hook stays in the air as the fixed end of its joint, whatever weight hangs
  // from it.
  hook->AddComponent<Rigidbody>()->isKinematic = true;
  hook->AddComponent<ConfigurableJoint>();
  Block(s, "HookChain", PrimitiveType::Cylinder, zoneCentre + Vector3(0, 2.8f, 0), Vector3(0.06f, 1.3f, 0.06f), iron,
        false);
  GameObject* zone = s.CreateGameObject("HookZone");
  zone->transform()->SetPosition(zoneCentre);
  Zone(zone, Vector3(1.4f, 1.4f, 1.4f));
  auto* grab = zone->AddComponent<TriggerConnection>();
  grab->trigger = zone;
  grab->connection = hook;
  // The tags filter the grab and not the sensor, which is left without a list of its own.
  grab->tagList = std::move(tags);
  return hook;
}

GameObject* StickyPost(Scene& s, Vector3 at) {
  GameObject* post = Block(s, "StickyPost", PrimitiveType::Cylinder, at + Vector3(0, 0.6f, 0),
                           Vector3(0.5f, 0.6f, 0.5f), Paint("Glue", Color(0.55f, 0.85f, 0.3f), 0.8f), true);
  post->AddComponent<Rigidbody>()->isKinematic = true;
  post->AddComponent<IfCollision>();
  post->AddComponent<ConfigurableJoint>();
  auto* grab = post->AddComponent<CollisionConnection>();
  // The post plays both parts: touching it is what counts, and it is also what the toucher gets
  // tied to.
  grab->collide = post;
  grab->connection = post;
  return post;
}

Gate SwitchGate(Scene& s, Vector3 at, Vector3 size, GameObject* opener, GameObject* key, Vector3 plateAt) {
  Gate g;
  // The given place is on the ground, so the wall is lifted by half its height: 0.8 for a wall of
  // 1.6.
  g.wall = Block(s, "Barrier", PrimitiveType::Cube, at + Vector3(0, size.y * 0.5f, 0), size,
                 Paint("Barrier", Color(0.85f, 0.35f, 0.3f, 0.85f), 0.5f), true);
  auto* barrier = g.wall->AddComponent<CollisionClosed>();
  barrier->closedObject = opener;
  // Without a key there is just the wall and its opener; no plate or switch is made, and the plate
  // field keeps its initial value.
  if (!key) return g;
  g.plate = Block(s, "SwitchPlate", PrimitiveType::Cylinder, plateAt + Vector3(0, 0.03f, 0),
                  Vector3(1.6f, 0.03f, 1.6f), Paint("Plate", Color(0.95f, 0.8f, 0.25f), 0.6f), false);
  GameObject* zone = s.CreateGameObject("SwitchZone");
  // The box spans 0 to 1.2 above the plate, enough to hold a crate that rests on it. It needs no
  // IfTrigger, as the switch is given the key object itself.
  zone->transform()->SetPosition(plateAt + Vector3(0, 0.6f, 0));
  auto* box = zone->AddComponent<BoxCollider>();
  box->size = Vector3(1.5f, 1.2f, 1.5f);
  box->isTrigger = true;
  auto* sw = zone->AddComponent<TriggerCollisionClosed>();
  sw->triggerObject = key;
  // The switch acts on this component of the wall, which is why the wall is built first.
  sw->collisionCloseds = {barrier};
  return g;
}

GameObject* WreckingBall(Scene& s, Vector3 pivot, float rope, float launchSpeed) {
  auto steel = Paint("WreckingBall", Color(0.2f, 0.2f, 0.22f), 0.8f);
  steel->metallic = 0.7f;
  GameObject* ball = Block(s, "WreckingBall", PrimitiveType::Sphere, pivot - Vector3(0, rope, 0), Vector3(1), steel,
                           true);
  // The rope hangs from the ball, so it swings with it up to the pivot.
  Block(s, "Rope", PrimitiveType::Cylinder, pivot - Vector3(0, rope * 0.5f, 0), Vector3(0.05f, rope * 0.5f, 0.05f),
        Paint("Rope", Color(0.7f, 0.6f, 0.4f)), false, ball->transform());
  auto* body = ball->AddComponent<Rigidbody>();
  body->mass = 30;
  // Without angular drag the swing is not slowed by damping of its turn.
  body->angularDrag = 0;
  auto* hinge = ball->AddComponent<HingeJoint>();
  // The rope length can be used as it is because the ball has scale 1. With another scale it would
  // have to be divided by that scale, or the pivot would shift.
  hinge->anchor = Vector3(0, rope, 0);  // the pivot, in the ball's space
  hinge->axis = Vector3(0, 0, 1);       // swings across x
  ball->AddComponent<IfCollision>()->ifCollisionStay = true;
  ball->AddComponent<CollisionExplosion>()->explosionForce = 3000;
  // One step of force sets it swinging: F = m v / dt along local x.
  auto* launch = ball->AddComponent<LaunchObject>();
  launch->ifStartLaunch = true;
  launch->ifX = true;
  // 30 kg at 5 m/s in a step of 0.02 s takes 7500. The mass must be set before this line, and a
  // different physics step would change the launch speed.
  launch->force = body->mass * launchSpeed / 0.02f;
  return ball;
}

GameObject* RollingBall(Scene& s, Vector3 at, float speed) {
  GameObject* ball = Block(s, "RollingBall", PrimitiveType::Sphere, at, Vector3(0.5f),
                           Paint("RollingBall", Color(0.95f, 0.55f, 0.2f), 0.6f), true);
  auto* body = ball->AddComponent<Rigidbody>();
  body->mass = 2;
  auto* launch = ball->AddComponent<LaunchObject>();
  launch->ifStartLaunch = true;
  launch->ifX = true;
  // The same sum as for the wrecking ball: 2 kg at 3 m/s takes 300. The ball is not turned when
  // made, so its local x is the world's x.
  launch->force = body->mass * speed / 0.02f;
  return ball;
}

GameObject* Sweeper(Scene& s, Vector3 at, float length) {
  auto paint = Paint("Sweeper", Color(0.95f, 0.75f, 0.15f), 0.5f);
  Block(s, "SweeperHub", PrimitiveType::Cylinder, at + Vector3(0, 0.35f, 0), Vector3(0.6f, 0.35f, 0.6f), paint, true);
  // The arm is separate from the hub, so the hub stands still while the bar goes round.
  GameObject* arm = s.CreateGameObject("Sweeper");
  arm->transform()->SetPosition(at + Vector3(0, 0.35f, 0));
  Block(s, "SweeperBar", PrimitiveType::Cube, at + Vector3(0, 0.35f, 0), Vector3(length, 0.25f, 0.25f), paint, false,
        arm->transform());
  auto* box = arm->AddComponent<BoxCollider>();
  // The collider is on the unscaled arm, so its size is in metres. It repeats the scale of the
  // drawn bar, and the two must change together.
  box->size = Vector3(length, 0.25f, 0.25f);
  // Kinematic, so bodies that it hits are pushed away but cannot slow it or knock it off its hub.
  arm->AddComponent<Rigidbody>()->isKinematic = true;
  arm->AddComponent<RotateObject>()->ifKeyboard = false;
  return arm;
}

GameObject* SlidingPlatform(Scene& s, Vector3 at, float minX, float maxX, float step) {
  GameObject* rail = s.CreateGameObject("SlidingRail");
  rail->transform()->SetPosition(at);
  // As a child of the rail, the platform starts at local x 0. Its underside is level with the
  // given place and its top is 0.3 higher.
  GameObject* platform = Block(s, "SlidingPlatform", PrimitiveType::Cube, at + Vector3(0, 0.15f, 0),
                               Vector3(2, 0.3f, 2), Paint("Platform", Color(0.4f, 0.7f, 0.9f)), true, rail->transform());
  platform->AddComponent<Rigidbody>()->isKinematic = true;
  auto* move = platform->AddComponent<AnObjectMove>();
  move->minValue = minX;
  move->maxValue = maxX;
  move->speed3 = step;
  move->audioClip = Resources::Load<AudioClip>("声音\\道具\\开关1");
  return platform;
}

GameObject* Bunting(Scene& s, Vector3 from, Vector3 to, int flags) {
  GameObject* line = s.CreateGameObject("Bunting");
  const Color colours[] = {Color(0.9f, 0.25f, 0.25f), Color(0.98f, 0.8f, 0.2f), Color(0.25f, 0.6f, 0.9f),
                           Color(0.35f, 0.8f, 0.4f)};
  for (int i = 0; i < flags; ++i) {
    // Five flags sit at 0, 0.25, 0.5, 0.75 and 1, both ends included. A single flag goes in the
    // middle, which also avoids a division by zero; with none the line stays empty.
    const float t = flags > 1 ? static_cast<float>(i) / (flags - 1) : 0.5f;
    GameObject* flag = Block(s, "Flag", PrimitiveType::Cube, Math::Lerp(from, to, t), Vector3(0.4f, 0.5f, 0.03f),
                             Paint("Flag", colours[i % 4]), false, line->transform());
    flag->SetActive(false);  // up when the prop's switch runs
  }
  auto* invoke = line->AddComponent<InvokeObject>();
  // The line names itself here, and the hidden flags are its children.
  invoke->game = line;
  invoke->ifStartInvoke = true;
  return line;
}

GameObject* ClayBlock(Scene& s, Vector3 at, float size) {
  GameObject* clay = s.CreateGameObject("ClayBlock");
  clay->transform()->SetPosition(at + Vector3(0, size * 0.5f, 0));
  // A plain box has vertices only at its corners, so a dent within a face would have nothing to
  // move. Twelve cells put them about 8 cm apart on a block of 1 m. The mesh is made anew for each
  // block, so a dent in one leaves the others whole.
  MeshData mesh = SubdividedBox(Vector3(size), 12);
  clay->AddComponent<MeshFilter>()->sharedMesh = Mesh::Create(mesh, "ClayBlock");
  clay->AddComponent<MeshRenderer>()->SetMaterial(Paint("Clay", Color(0.78f, 0.45f, 0.3f), 0.15f));
  clay->AddComponent<MeshCollider>()->SetMesh(mesh);  // a kinematic prop keeps its true shape
  auto* body = clay->AddComponent<Rigidbody>();
  body->isKinematic = true;
  body->mass = 1;
  auto* soft = clay->AddComponent<ClayDeformation>();
  // Grows with the square of the size, as a squared distance does: a block of 1.1 gets about
  // 0.145, whose root of 0.38 is roughly a third of 1.1.
  soft->scope = 0.12f * size * size;  // a dent about a third of the block across
  soft->skewing = -0.05f * size;
  return clay;
}

// Meant to be made once per stage and passed to each crate, so that their cuts share one limit of
// two tasks per frame.
SplitScheduler* SwipeCutter(Scene& s) {
  auto* scheduler = s.CreateGameObject("SplitScheduler")->AddComponent<SplitScheduler>();
  scheduler->tasksPerFrame = 2;
  return scheduler;
}

GameObject* CuttableCrate(Scene& s, Vector3 at, float size, SplitScheduler* scheduler) {
  auto wood = Paint("Crate", Color(0.72f, 0.52f, 0.3f), 0.25f);
  GameObject* crate = Block(s, "Crate", PrimitiveType::Cube, at + Vector3(0, size * 0.5f, 0), Vector3(size), wood,
                            false);
  auto* hull = crate->AddComponent<MeshCollider>();
  // A body that physics moves needs a convex hull, since a free triangle mesh cannot collide as a
  // moving body.
  hull->convex = true;
  // The unit cube is right for any crate, because the object's scale already carries the size.
  hull->SetMesh(Mesh::PrimitiveData(PrimitiveType::Cube));
  // Grows with the volume on top of a fixed kilo: a crate of 0.8 weighs about 2.02 and one of 0.6
  // about 1.43.
  crate->AddComponent<Rigidbody>()->mass = 2 * size * size * size + 1;
  auto* split = crate->AddComponent<Splittable>();
  // Gives new pieces the swipe tool with this crate's settings, so cutting can go on.
  split->onPiece = DressPiece;
  crate->AddComponent<WorldUvMapping>()->scale = 2;
  auto* tool = crate->AddComponent<MouseSplit>();
  tool->scheduler = scheduler;
  // Pieces down to a fifth of a kilo still start a swipe.
  tool->minMass = 0.2f;
  return crate;
}

void PlaceRingProps(Scene& s, GameObject* opener) {
  (void)opener;
  Sweeper(s, Vector3(0), 4.6f);
  // The sweeper reaches 2.3 from the centre and the puddles begin at 4.5 - 1.2 = 3.3, which leaves
  // a dry strip of a metre between them.
  SlowingPuddle(s, Vector3(-4.5f, 0, 0), Vector2(2.4f, 3));
  SlowingPuddle(s, Vector3(4.5f, 0, 0), Vector2(2.4f, 3));
  // The ball hangs with its centre at 6 - 4.4 = 1.6, so its underside passes 1.1 above the floor.
  WreckingBall(s, Vector3(0, 6, -5.2f), 4.4f, 5);
  ClayBlock(s, Vector3(5.2f, 0, 5.2f), 1);
  SplitScheduler* cutter = SwipeCutter(s);
  CuttableCrate(s, Vector3(-5.3f, 0, 5.3f), 0.8f, cutter);
  CuttableCrate(s, Vector3(-4.3f, 0, 5.6f), 0.6f, cutter);
  GrabHook(s, Vector3(5.6f, 0.9f, -5.6f), {"PlayerHead"});
}

void PlaceIslandsProps(Scene& s, GameObject* opener) {
  // A pen in the right island's back corner, the cuttable crates inside: its gate opens for the
  // player alone and stays shut while the key crate sits on its plate. (On the bridge it would
  // keep the AI fighters of the two islands apart, and a level would end only by the timer.)
  GameObject* key = Block(s, "KeyCrate", PrimitiveType::Cube, Vector3(5.3f, 0.35f, -3.7f), Vector3(0.7f),
                          Paint("KeyCrate", Color(0.95f, 0.8f, 0.25f)), true);
  key->AddComponent<Rigidbody>()->mass = 3;
  // The crate's side ends at x 5.65 and the switch zone begins at 5.95, so the key starts off the
  // plate and has to be pushed onto it.
  SwitchGate(s, Vector3(8.1f, 0, -2.85f), Vector3(0.6f, 1.6f, 2.9f), opener, key, Vector3(6.7f, 0, -3.3f));
  // The hedge starts at x 8.1 and z -1.45, while the gate reaches x 8.4 and z -1.4. They overlap
  // at the corner, so no gap is left to slip through.
  Block(s, "Hedge", PrimitiveType::Cube, Vector3(9.75f, 0.35f, -1.2f), Vector3(3.3f, 0.7f, 0.5f),
        Paint("Hedge", Color(0.24f, 0.5f, 0.26f), 0.05f), false);
  Kit::Wall(s, Vector3(9.75f, 0.6f, -1.2f), Vector3(3.3f, 1.2f, 0.8f));
  WreckingBall(s, Vector3(6, 5.5f, 0), 4.2f, 4.5f);
  SlowingPuddle(s, Vector3(-7.5f, 0, 1), Vector2(2.5f, 2));
  ClayBlock(s, Vector3(-10.3f, 0, 3.3f), 1.1f);
  SplitScheduler* cutter = SwipeCutter(s);
  // Crates of 0.75 set a metre apart leave 0.25 between them, so they do not start inside each
  // other.
  for (float z : {-3.2f, -2.2f}) CuttableCrate(s, Vector3(9.6f, 0, z), 0.75f, cutter);
  GrabHook(s, Vector3(6, 0.9f, 3.4f), {"PlayerHead"});
}

// Each face has its own grid of vertices, so the edges stay sharp: 12 cells give 169 per face and
// 1014 in all. Vertices along an edge exist once per face at the same place, and whatever deforms
// the mesh must move them alike or the seam opens.
MeshData SubdividedBox(Vector3 size, int cells) {
  // Zero or a negative count would divide by zero or leave faces empty, so one cell is the least.
  cells = std::max(cells, 1);
  MeshData m;
  const Vector3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (int axis = 0; axis < 3; ++axis) {
    for (const float sign : {1.f, -1.f}) {
      const Vector3 n = axes[axis] * sign;
      // u x v = n keeps the winding outward.
      const Vector3 u = sign > 0 ? axes[(axis + 1) % 3] : axes[(axis + 2) % 3];
      // For +x, u is y and v is z, and y x z = x. For -x the two swap, and z x y = -x.
      const Vector3 v = sign > 0 ? axes[(axis + 2) % 3] : axes[(axis + 1) % 3];
      const uint32_t base = static_cast<uint32_t>(m.positions.size());
      for (int j = 0; j <= cells; ++j)
        for (int i = 0; i <= cells; ++i) {
          const float a = static_cast<float>(i) / cells - 0.5f, b = static_cast<float>(j) / cells - 0.5f;
          // Scaling does not tilt the faces of a box along its axes, so the normal can stay n
          // whatever the size.
          m.positions.push_back((n * 0.5f + u * a + v * b) * size);
          m.normals.push_back(n);
          m.uvs.push_back(Vector2(a + 0.5f, b + 0.5f));
        }
      // A row holds cells + 1 vertices, so with 12 cells id(1, 2) is base + 27. The base skips the
      // vertices of the faces already made.
      const auto id = [&](int i, int j) { return base + static_cast<uint32_t>(j * (cells + 1) + i); };
      for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i)
          m.indices.insert(m.indices.end(), {id(i, j), id(i + 1, j), id(i + 1, j + 1), id(i, j), id(i + 1, j + 1),
                                             id(i, j + 1)});
    }
  }
  return m;
}

}  // namespace Content::Props
