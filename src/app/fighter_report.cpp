/*
 * Polls the scene's fighters and folds what it sees into one running record per fighter, which is
 * turned into JSON at the end. A sample finds the tagged roots, picks the physical rig of each,
 * looks up its record and updates it; a root with no such rig leaves no record. Jumps and
 * footsteps are not detected here: they show up as a rise in a Telemetry counter since the last
 * sample, so much of a record is state carried from one step to the next. The JSON reads some
 * counters from Telemetry again by fighter name, so it has to be built while they still hold the
 * run's values. All state is file-wide and has no locking.
 */
#include "app/fighter_report.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/if_collision.h"
#include "fighter/balance_control_single.h"
#include "fighter/copy_rotation_manager.h"
#include "fighter/role_game.h"
#include "platform/game_object.h"
#include "platform/physics/rigidbody.h"
#include "platform/telemetry.h"
#include "platform/time.h"

namespace {

// Inclusive: a trunk tilted exactly 20 degrees still counts as upright.
constexpr float kUprightDeg = 20;
constexpr double kJumpWatchSeconds = 1.5;

struct JumpWatch {
  double start = 0;
  float startHeight = 0;
  float peak = 0;
  bool startedInAir = false;
};

// The two peaks are kept apart and may come from different hands or steps: 2 kg at 5 m/s gives the
// momentum peak 10, 1 kg at 8 m/s the speed peak 8.
struct SwingRecord {
  float peakSpeed = 0;
  float peakMomentum = 0;  // hand mass times speed
};

// Outlives its root: once the object is gone the Ref reads as null, and the name is what ties the
// record to a successor.
struct FighterRecord {
  Ref<GameObject> root;
  std::string name;
  std::string kind;
  bool ai = true;
  long long steps = 0;
  long long uprightSteps = 0;
  float maxTiltDeg = 0;
  double bodyTravel = 0;
  bool havePosition = false;
  Vector3 lastPosition{0};
  Vector3 firstPosition{0};
  // Jumps: counter seen last step, foot contact seen last step (what a jump this step saw).
  double jumpsSeen = 0;
  // Starts true, so a jump or footstep counted in the very first sample is not taken for an
  // airborne one.
  bool feetDownLastStep = true;
  std::vector<JumpWatch> jumps;
  bool watchingJump = false;
  // Swings.
  bool swinging = false;
  std::vector<SwingRecord> swings;
  float peakHandSpeed = 0;
  // Footsteps.
  double footstepsSeen = 0;
  int airborneFootsteps = 0;
};

std::vector<FighterRecord> g_records;
std::vector<GameObject*> g_roots;  // look-up scratch, kept from step to step

bool HasTrunkBody(const RoleGame* rig) { return rig->body && rig->body->GetComponent<Rigidbody>(); }

// The first active RoleGame under go (go first, then its children in order) whose trunk has a body.
RoleGame* FirstRig(GameObject* go) {
  if (!go->activeInHierarchy()) return nullptr;
  for (auto& c : go->components())
    if (auto* rig = GameObjectDetail::ComponentCast<RoleGame>(c.get()); rig && !c->IsDestroyRequested() && HasTrunkBody(rig)) return rig;
  for (Transform* child : go->transform()->children())
    if (RoleGame* rig = FirstRig(child->gameObject())) return rig;
  return nullptr;
}

// The answer for one root, kept while nothing below the root came, went or was switched.
struct RigChoice {
  Ref<GameObject> root;
  Ref<RoleGame> rig;
  unsigned long long treeVersion = 0;
};
std::vector<RigChoice> g_rigChoices;

// The chosen physical rig of a fighter root: the first active RoleGame whose trunk has a body.
RoleGame* ActiveRig(GameObject* root) {
  // The cached rig is checked again even when the tree version matches, because its trunk or the
  // trunk's body is not covered by that version alone. A null answer is not reused, so a root
  // without a rig is searched on every call.
  RigChoice* choice = nullptr;
  for (RigChoice& c : g_rigChoices)
    if (c.root.Get() == root) choice = &c;
  const unsigned long long version = root->transform()->treeVersion();
  if (choice && choice->treeVersion == version) {
    RoleGame* rig = choice->rig.Get();
    if (rig && HasTrunkBody(rig)) return rig;
  }
  RoleGame* rig = FirstRig(root);
  if (!choice) {
    // Roots of an unloaded scene make room for the new ones.
    g_rigChoices.erase(std::remove_if(g_rigChoices.begin(), g_rigChoices.end(), [](const RigChoice& c) { return !c.root; }),
                       g_rigChoices.end());
    // The erase above can move entries, which is harmless only because no choice was held at that
    // point.
    choice = &g_rigChoices.emplace_back();
    choice->root = root;
  }
  choice->rig = rig;
  choice->treeVersion = version;
  return rig;
}

// Live roots are compared first, so a fighter never takes over the record of a living namesake.
// The returned reference holds only until the next new record, since push_back may move the
// vector.
FighterRecord& RecordFor(GameObject* root) {
  for (FighterRecord& r : g_records)
    if (r.root.Get() == root) return r;
  for (FighterRecord& r : g_records)  // the same fighter in a reloaded scene continues its record
    if (!r.root && r.name == root->name) {
      r.root = root;
      // Otherwise the distance from the old scene's last position to the new spawn point would
      // count as travel.
      r.havePosition = false;
      return r;
    }
  FighterRecord r;
  r.root = root;
  r.name = root->name;
  g_records.push_back(std::move(r));
  return g_records.back();
}

// One touching foot is enough. With no sensor on either leg the answer is true, so such a rig
// never reports airborne jumps or footsteps.
bool FeetDown(RoleGame* rig) {
  bool anySensor = false;
  for (const Ref<GameObject>& leg : {rig->leftLeg, rig->rightLeg}) {
    if (!leg) continue;
    if (auto* s = leg->GetComponent<IfCollision>()) {
      anySensor = true;
      if (s->ifCollision) return true;
    }
  }
  return !anySensor;
}

void SampleFighter(GameObject* root) {
  RoleGame* rig = ActiveRig(root);
  if (!rig) return;
  FighterRecord& r = RecordFor(root);
  r.kind = RoleTypeName(rig->roleType);
  GameObject* trunk = rig->body.Get();
  const auto* balance = root->GetComponent<BalanceControlSingle>();
  r.ai = !(balance && balance->ifPlayer);
  // Without a balance component the fighter counts as AI and as never knocked down.
  const bool down = balance && !balance->ifBalance;

  const Vector3 p = trunk->transform()->position();
  const float previousHeight = r.havePosition ? r.lastPosition.y : p.y;
  if (r.havePosition) {
    const Vector3 d = p - r.lastPosition;
    // Height is left out: a step of 3 along x and 4 along z adds 5, however far the trunk rose.
    r.bodyTravel += std::sqrt(d.x * d.x + d.z * d.z);
  } else if (r.steps == 0) {
    r.firstPosition = p;
  }
  r.lastPosition = p;
  r.havePosition = true;

  const float tilt = Math::Angle(trunk->transform()->up(), Math::Up());
  // Counts knocked-down steps too, so they lower the upright fraction: 100 steps with 40 down and
  // 50 upright give 0.5.
  ++r.steps;
  if (!down) {
    r.maxTiltDeg = std::max(r.maxTiltDeg, tilt);
    if (tilt <= kUprightDeg) ++r.uprightSteps;
  }

  // Jumps: a new count this step started from the pose and contacts of the step before.
  const double jumps = Telemetry::Counter(root->name, "jumps");
  // Several counts within one step open a single watch, so the list of rises can be shorter than
  // the jump counter.
  if (jumps > r.jumpsSeen) {
    JumpWatch w;
    w.start = Time::timeAsDouble;
    w.startHeight = previousHeight;
    w.startedInAir = !r.feetDownLastStep;
    w.peak = p.y;
    r.jumps.push_back(w);
    r.watchingJump = true;
  }
  // Copied even when the counter fell, so that counting from a lower value is noticed again.
  r.jumpsSeen = jumps;
  if (r.watchingJump) {
    // Only the newest jump is followed; another one inside the 1.5 seconds freezes the peak of the
    // one before.
    JumpWatch& w = r.jumps.back();
    w.peak = std::max(w.peak, p.y);
    if (Time::timeAsDouble - w.start > kJumpWatchSeconds) r.watchingJump = false;
  }

  // Footsteps: one counted this step was decided on last step's contacts.
  const bool feetDown = FeetDown(rig);
  const double footsteps = Telemetry::Counter(root->name, "footsteps");
  // Adds the whole difference: a counter going from 3 to 5 adds 2. The contact flag must still be
  // last step's here, so it is overwritten only after this and the jump check.
  if (footsteps > r.footstepsSeen && !r.feetDownLastStep) r.airborneFootsteps += static_cast<int>(footsteps - r.footstepsSeen);
  r.footstepsSeen = footsteps;
  r.feetDownLastStep = feetDown;

  // Swings: while the arms follow the pose, watch the hands.
  const auto* follower = rig->GetComponent<CopyRotationManager>();
  const bool swinging = follower && follower->ifStart;
  // A new entry is made only when swinging turns on, which also guarantees that back() below has
  // an element.
  if (swinging && !r.swinging) r.swings.push_back({});
  r.swinging = swinging;
  if (swinging) {
    SwingRecord& s = r.swings.back();
    for (const Ref<GameObject>& hand : {rig->lefthand, rig->righthand}) {
      if (!hand) continue;
      const auto* rb = hand->GetComponent<Rigidbody>();
      if (!rb) continue;
      const float speed = Math::Magnitude(rb->velocity());
      s.peakSpeed = std::max(s.peakSpeed, speed);
      s.peakMomentum = std::max(s.peakMomentum, rb->mass * speed);
      r.peakHandSpeed = std::max(r.peakHandSpeed, speed);
    }
  }
}

}  // namespace

// Rig choices go too, so no cached answer from an earlier run is used.
void FighterReportBegin() {
  g_records.clear();
  g_rigChoices.clear();
}

void FighterReportSample() {
  GameObject::FindGameObjectsWithTag("Player", g_roots);
  for (GameObject* root : g_roots) SampleFighter(root);
}

nlohmann::json FighterReportJson() {
  nlohmann::json out = nlohmann::json::array();
  for (const FighterRecord& r : g_records) {
    nlohmann::json j;
    j["name"] = r.name;
    j["kind"] = r.kind;
    j["ai"] = r.ai;
    j["bodyTravel"] = r.bodyTravel;
    // Straight line from first to last position, height included, unlike bodyTravel; it can
    // therefore exceed it after a fall.
    j["bodyDisplacement"] = Math::Magnitude(r.lastPosition - r.firstPosition);
    j["maxTiltDeg"] = r.maxTiltDeg;
    j["uprightFraction"] = r.steps > 0 ? double(r.uprightSteps) / double(r.steps) : 0.0;
    j["sampledSteps"] = r.steps;
    j["jumps"] = static_cast<long long>(Telemetry::Counter(r.name, "jumps"));
    nlohmann::json rises = nlohmann::json::array();
    int inAir = 0;
    double minRise = 0;
    for (size_t i = 0; i < r.jumps.size(); ++i) {
      // A start at 2.0 with a peak of 2.75 gives 0.75. The value is negative if the trunk was
      // never sampled as high as it started.
      const double rise = r.jumps[i].peak - r.jumps[i].startHeight;
      rises.push_back(rise);
      minRise = i == 0 ? rise : std::min(minRise, rise);
      if (r.jumps[i].startedInAir) ++inAir;
    }
    j["jumpRises"] = rises;
    // Also 0 when there were no jumps; an empty jumpRises tells the two apart.
    j["minJumpRise"] = minRise;
    j["jumpsStartedInAir"] = inAir;
    j["recoveryPushes"] = static_cast<long long>(Telemetry::Counter(r.name, "recoveryPushes"));
    j["knockDownsDealt"] = static_cast<long long>(Telemetry::Counter(r.name, "knockDownsDealt"));
    j["swings"] = r.swings.size();
    j["peakHandSpeed"] = r.peakHandSpeed;
    nlohmann::json speeds = nlohmann::json::array(), momenta = nlohmann::json::array();
    for (const SwingRecord& s : r.swings) {
      speeds.push_back(s.peakSpeed);
      momenta.push_back(s.peakMomentum);
    }
    j["swingPeakHandSpeeds"] = speeds;
    j["swingPeakHandMomenta"] = momenta;
    j["footsteps"] = static_cast<long long>(Telemetry::Counter(r.name, "footsteps"));
    j["footstepsAirborne"] = r.airborneFootsteps;
    out.push_back(std::move(j));
  }
  return out;
}

// The walk goes on to the root without stopping at a match, so the last hit, the topmost, wins: a
// tagged object nested in another tagged one yields the outer. A null go skips the loop and
// returns null.
GameObject* FighterCounterOwner(GameObject* go) {
  GameObject* owner = nullptr;
  for (Transform* t = go ? go->transform() : nullptr; t; t = t->parent())
    if (t->gameObject()->tag == "Player") owner = t->gameObject();
  return owner;
}
