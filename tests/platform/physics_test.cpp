// Rigid bodies, colliders, contacts, triggers and queries in real Bullet worlds.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/capsule_collider.h"
#include "platform/physics/mesh_collider.h"
#include "platform/physics/physics.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/sphere_collider.h"
#include "platform/render/mesh_data.h"
#include "support/headless_engine.h"
#include "support/numbered_name.h"

namespace {

// Records every contact and trigger callback its object receives.
struct ContactLog : Component {
  struct Entry {
    std::string kind;  // "enter", "stay", "exit", "tenter", "tstay", "texit"
    // The name is copied during the callback, so it can be read after the other object is gone.
    // The pointers inside collision are good only while their objects live.
    std::string other;
    // The step counter as it stood when the callback ran.
    long long step;
    Collision collision;
  };
  std::vector<Entry> entries;
  int Count(const std::string& kind) const {
    int n = 0;
    for (auto& e : entries) n += e.kind == kind;
    return n;
  }
  // The pointer leads into entries, so it is good only until the next callback adds one; take what
  // is needed before stepping on.
  const Entry* First(const std::string& kind) const {
    for (auto& e : entries)
      if (e.kind == kind) return &e;
    return nullptr;
  }
  // Trigger callbacks bring no contact data and leave the Collision at its default.
  void Add(const char* kind, GameObject* other, const Collision& c = {}) {
    entries.push_back({kind, other ? other->name : "", Engine::physicsSteps(), c});
  }
  void OnCollisionEnter(const Collision& c) override { Add("enter", c.gameObject, c); }
  void OnCollisionStay(const Collision& c) override { Add("stay", c.gameObject, c); }
  void OnCollisionExit(const Collision& c) override { Add("exit", c.gameObject, c); }
  void OnTriggerEnter(Collider* c) override { Add("tenter", c->gameObject()); }
  void OnTriggerStay(Collider* c) override { Add("tstay", c->gameObject()); }
  void OnTriggerExit(Collider* c) override { Add("texit", c->gameObject()); }
};

// Pushes its body each fixed step, before the physics step.
struct Pusher : Component {
  std::function<void(Rigidbody*)> push;
  void FixedUpdate() override {
    // The test sets push after adding the component; until then nothing is done.
    if (push) push(GetComponent<Rigidbody>());
  }
};

// A static floor whose top face is at y = 0.5.
GameObject* MakeFloor(HeadlessEngine& engine, const std::string& name = "Floor") {
  GameObject* floor = engine.Create(name);
  floor->AddComponent<BoxCollider>()->size = Vector3(20, 1, 20);
  return floor;
}

// On the floor from MakeFloor such a box rests with its centre at y = 1: 0.5 for the floor's top
// and 0.5 for half its height.
GameObject* MakeBox(HeadlessEngine& engine, const std::string& name, const Vector3& at, float mass = 1) {
  GameObject* box = engine.Create(name);
  box->transform()->SetPosition(at);
  box->AddComponent<BoxCollider>();
  box->AddComponent<Rigidbody>()->mass = mass;
  return box;
}

// A ball that moves only by what the test does to it: gravity and angular drag are off, and the
// spin limit is high enough not to clip the expected values. With the default mass its inertia is
// 0.4 * 2 * 0.5^2 = 0.2.
Rigidbody* FloatingBody(HeadlessEngine& engine, float mass = 2) {
  GameObject* go = engine.Create("Floating");
  go->transform()->SetPosition(Vector3(0, 10, 0));
  go->AddComponent<SphereCollider>()->radius = 0.5f;
  auto* rb = go->AddComponent<Rigidbody>();
  rb->mass = mass;
  rb->useGravity = false;
  rb->angularDrag = 0;
  rb->maxAngularVelocity = 100;
  return rb;
}

TEST(PhysicsContacts, DroppedBoxBeginsOnceRestsAndEndsWhenLifted) {
  HeadlessEngine engine;
  auto* floorLog = MakeFloor(engine)->AddComponent<ContactLog>();
  // Bottom face 1.25 m above the floor: impact at about sqrt(2 g h) = 4.95 m/s.
  GameObject* box = MakeBox(engine, "Box", Vector3(0, 1.0f + 1.25f, 0));
  auto* boxLog = box->AddComponent<ContactLog>();

  // The fall takes about 0.5 s, or 25 steps of 0.02 s; the rest of the 150 is time at rest.
  engine.Steps(150);
  ASSERT_EQ(boxLog->Count("enter"), 1);
  EXPECT_EQ(boxLog->Count("exit"), 0);
  EXPECT_EQ(floorLog->Count("enter"), 1);
  EXPECT_NEAR(box->transform()->position().y, 1.0f, 0.02f);
  // Continues every step while resting.
  const long long enterStep = boxLog->First("enter")->step;
  // The entering step gives no stay, and callbacks see the counter before it advances. If the
  // entry holds 25 and the counter now reads 150, steps 26 to 149 give 150 - 25 - 1 = 124 stays.
  EXPECT_EQ(boxLog->Count("stay"), Engine::physicsSteps() - enterStep - 1);

  const ContactLog::Entry* hit = boxLog->First("enter");
  EXPECT_EQ(hit->other, "Floor");
  // Speed grows by about 0.2 m/s in one step, so the 0.3 covers an impact that falls a step early
  // or late.
  EXPECT_NEAR(glm::length(hit->collision.relativeVelocity), std::sqrt(2 * 9.81f * 1.25f), 0.3f);
  EXPECT_GT(hit->collision.relativeVelocity.y, 0);  // the floor rises towards the falling box
  ASSERT_FALSE(hit->collision.contacts.empty());
  for (const ContactPoint& p : hit->collision.contacts) {
    EXPECT_NEAR(p.normal.y, 1, 1e-3f);  // from the floor towards the box
    EXPECT_NEAR(p.point.y, 0.5f, 0.1f);
  }
  // The floor gets the same contact seen from its side, with relative velocity and normal
  // reversed.
  const ContactLog::Entry* floorHit = floorLog->First("enter");
  EXPECT_EQ(floorHit->other, "Box");
  EXPECT_NEAR(floorHit->collision.relativeVelocity.y, -hit->collision.relativeVelocity.y, 1e-4f);
  EXPECT_NEAR(floorHit->collision.contacts.at(0).normal.y, -1, 1e-3f);
  EXPECT_EQ(floorHit->collision.rigidbody, box->GetComponent<Rigidbody>());

  // Lifted by its transform: the contact ends at the next step, once, on both sides.
  box->transform()->SetPosition(Vector3(0, 3, 0));
  engine.Steps(1);
  EXPECT_EQ(boxLog->Count("exit"), 1);
  EXPECT_EQ(floorLog->Count("exit"), 1);
  // Further steps give a repeated exit the chance to show.
  engine.Steps(3);
  EXPECT_EQ(boxLog->Count("exit"), 1);
}

TEST(PhysicsContacts, ContactsOfChildCollidersGoToTheBodyObject) {
  HeadlessEngine engine;
  auto* floorLog = MakeFloor(engine)->AddComponent<ContactLog>();
  GameObject* root = engine.Create("Root");
  root->transform()->SetPosition(Vector3(0, 1.5f, 0));
  auto* rb = root->AddComponent<Rigidbody>();
  auto* rootLog = root->AddComponent<ContactLog>();
  GameObject* foot = engine.Create("Foot", root->transform());
  // The foot's centre comes to y = 1, so its underside starts level with the floor and the contact
  // begins without a real fall.
  foot->transform()->SetLocalPosition(Vector3(0, -0.5f, 0));
  auto* footCollider = foot->AddComponent<BoxCollider>();
  auto* footLog = foot->AddComponent<ContactLog>();

  engine.Steps(80);
  EXPECT_EQ(footCollider->attachedRigidbody(), rb);
  EXPECT_EQ(rootLog->Count("enter"), 1);
  // The callback goes to the object with the body, even though the collider that touched is on the
  // child.
  EXPECT_EQ(footLog->Count("enter"), 0);
  const ContactLog::Entry* e = floorLog->First("enter");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->other, "Root");
  // The collision still names the child's collider, so a receiver can tell which part was hit.
  EXPECT_EQ(e->collision.collider, footCollider);
}

TEST(PhysicsContacts, DestroyedOrDeactivatedPartyEndsItsContactsCleanly) {
  HeadlessEngine engine;
  auto* floorLog = MakeFloor(engine)->AddComponent<ContactLog>();
  GameObject* a = MakeBox(engine, "A", Vector3(-2, 1, 0));
  GameObject* b = MakeBox(engine, "B", Vector3(2, 1, 0));
  engine.Steps(30);
  ASSERT_EQ(floorLog->Count("enter"), 2);

  // Destroy only marks the object; the exit is delivered when it is removed at the end of the
  // frame.
  Destroy(a);
  engine.Steps(1);  // destroyed at the end of this frame
  ASSERT_EQ(floorLog->Count("exit"), 1);
  // The floor still learns who left, although the object is being destroyed.
  EXPECT_EQ(floorLog->entries.back().other, "A");

  b->SetActive(false);  // ends at once, before the next step
  ASSERT_EQ(floorLog->Count("exit"), 2);
  EXPECT_EQ(floorLog->entries.back().other, "B");
  // Five more steps must add nothing: a party that is gone may leave neither a late stay nor a
  // second exit behind.
  const size_t before = floorLog->entries.size();
  engine.Steps(5);
  EXPECT_EQ(floorLog->entries.size(), before);

  b->SetActive(true);
  engine.Steps(5);
  // Two first landings and B's return make three; switching on again starts a new contact instead
  // of resuming the old one.
  EXPECT_EQ(floorLog->Count("enter"), 3);
  EXPECT_GT(floorLog->Count("stay"), 0);
}

TEST(PhysicsTriggers, EnterOccupiedEveryStepAndLeave) {
  HeadlessEngine engine;
  GameObject* volume = engine.Create("Volume");
  volume->transform()->SetPosition(Vector3(0, 5, 0));
  auto* box = volume->AddComponent<BoxCollider>();
  box->size = Vector3(2);
  box->isTrigger = true;
  auto* volumeLog = volume->AddComponent<ContactLog>();

  GameObject* ball = engine.Create("Ball");
  ball->transform()->SetPosition(Vector3(10, 5, 0));
  ball->AddComponent<SphereCollider>()->radius = 0.3f;
  // Kinematic, so the ball stays where its transform puts it, while its body still lets the pair
  // report triggers.
  ball->AddComponent<Rigidbody>()->isKinematic = true;
  auto* ballLog = ball->AddComponent<ContactLog>();
  // Ten metres away, nothing may be reported yet.
  engine.Steps(3);
  EXPECT_TRUE(volumeLog->entries.empty());

  ball->transform()->SetPosition(Vector3(0, 5, 0));
  engine.Steps(1);
  EXPECT_EQ(volumeLog->Count("tenter"), 1);
  EXPECT_EQ(ballLog->Count("tenter"), 1);
  EXPECT_EQ(volumeLog->First("tenter")->other, "Ball");
  EXPECT_EQ(ballLog->First("tenter")->other, "Volume");
  engine.Steps(6);
  // The entering step counts as tenter only, so the six steps after it give exactly six tstay.
  EXPECT_EQ(volumeLog->Count("tstay"), 6);
  EXPECT_EQ(ballLog->Count("tstay"), 6);
  EXPECT_EQ(volumeLog->Count("enter"), 0);  // no contact response, no contact callbacks

  ball->transform()->SetPosition(Vector3(10, 5, 0));
  engine.Steps(2);
  EXPECT_EQ(volumeLog->Count("texit"), 1);
  EXPECT_EQ(ballLog->Count("texit"), 1);
  // The step in which the ball leaves reports texit and no further tstay.
  EXPECT_EQ(volumeLog->Count("tstay"), 6);
}

TEST(PhysicsTriggers, StaticCollidersDoNotTriggerAndBodiesDoNotTriggerThemselves) {
  HeadlessEngine engine;
  MakeFloor(engine);
  GameObject* volume = engine.Create("Volume");
  auto* box = volume->AddComponent<BoxCollider>();
  // Neither this volume nor the floor has a body, and such a pair reports nothing. The volume ends
  // at x = 2, clear of the sensing volume that starts at x = 3.5.
  box->size = Vector3(4);  // overlaps the static floor
  box->isTrigger = true;
  auto* volumeLog = volume->AddComponent<ContactLog>();
  // A body carrying its own sensing volume.
  GameObject* body = MakeBox(engine, "Body", Vector3(5, 1, 0));
  GameObject* sense = engine.Create("Sense", body->transform());
  auto* senseBox = sense->AddComponent<BoxCollider>();
  // Reaches from y = -0.5 to 2.5 around the body, so it overlaps both the floor and the body's own
  // box.
  senseBox->size = Vector3(3);
  senseBox->isTrigger = true;
  auto* senseLog = sense->AddComponent<ContactLog>();
  engine.Steps(10);
  EXPECT_TRUE(volumeLog->entries.empty());
  // The sensing volume sees the floor (its body makes it count) but never its own body.
  EXPECT_EQ(senseLog->Count("tenter"), 1);
  EXPECT_EQ(senseLog->First("tenter")->other, "Floor");
  EXPECT_NEAR(body->transform()->position().y, 1, 0.02f);  // the trigger does not hold it up
}

// A sensing volume carried by a kinematic body against static triangle meshes: it counts as
// inside when it touches the surface, whatever the mesh's size and fineness; a mesh has no
// inside of its own.
TEST(PhysicsTriggers, VolumesAgainstTriangleMeshesTouchTheSurface) {
  // Several rows differ only by a little on either side of a limit. The sheet ends at x = 1, so a
  // sphere centred at 1.5 misses it with radius 0.4 and reaches it with 0.6. The hollow box has a
  // wall at x = 35, which a sphere of radius 1 at 34.5 crosses.
  struct Case {
    const char* what;
    bool sphere;      // else a box
    float size;       // radius, or the box's edge
    Vector3 at;       // the sensor's centre
    bool inside;
  };
  // The sheet: a finely cut 2 m square in the plane y = 0 (512 triangles); the hollow: a 10 m
  // box surface centred at (30, 0, 0).
  const Case cases[] = {
      {"sphere above the sheet", true, 0.4f, {0.3f, 0.5f, 0.2f}, false},
      {"sphere dipping into the sheet", true, 0.4f, {0.3f, 0.35f, 0.2f}, true},
      {"sphere past the sheet's edge", true, 0.4f, {1.5f, 0, 0}, false},
      {"sphere reaching the sheet's edge", true, 0.6f, {1.5f, 0, 0}, true},
      {"sphere taking in the whole sheet", true, 5, {0, 1, 0}, true},
      {"box above the sheet", false, 0.6f, {-0.4f, 0.4f, 0.3f}, false},
      {"box crossing the sheet", false, 0.6f, {-0.4f, 0.2f, 0.3f}, true},
      {"sphere inside the hollow box", true, 1, {30, 0, 0}, false},
      {"box inside the hollow box", false, 2, {30, 1, 1}, false},
      {"sphere through a wall of the hollow box", true, 1, {34.5f, 0, 0}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new engine for each row, so no contact carries over.
    HeadlessEngine engine;
    GameObject* sheet = engine.Create("Sheet");
    sheet->AddComponent<MeshCollider>()->SetMesh(MeshData::Plane(Vector2(2), 16));
    GameObject* hollow = engine.Create("Hollow");
    hollow->transform()->SetPosition(Vector3(30, 0, 0));
    hollow->AddComponent<MeshCollider>()->SetMesh(MeshData::Box(Vector3(10)));
    GameObject* sensor = engine.Create("Sensor");
    // The sensor starts far from both meshes, so that any entry comes from the move below.
    sensor->transform()->SetPosition(Vector3(100, 0, 0));
    if (c.sphere) {
      auto* sphere = sensor->AddComponent<SphereCollider>();
      sphere->radius = c.size;
      sphere->isTrigger = true;
    } else {
      auto* box = sensor->AddComponent<BoxCollider>();
      box->size = Vector3(c.size);
      box->isTrigger = true;
    }
    // Without a body the sensor would be static like the meshes and the pair would report nothing.
    sensor->AddComponent<Rigidbody>()->isKinematic = true;
    auto* log = sensor->AddComponent<ContactLog>();
    engine.Steps(2);
    sensor->transform()->SetPosition(c.at);
    engine.Steps(3);
    // Of the three steps the first gives the enter and the other two a stay each.
    EXPECT_EQ(log->Count("tenter"), c.inside ? 1 : 0);
    EXPECT_EQ(log->Count("tstay"), c.inside ? 2 : 0);
    sensor->transform()->SetPosition(Vector3(100, 0, 0));
    engine.Steps(1);
    EXPECT_EQ(log->Count("texit"), c.inside ? 1 : 0);
  }
}

// A mesh re-fed every step with the same triangles in new places (a deforming prop, static or
// on a kinematic body) is where bodies and queries meet it, step after step.
TEST(PhysicsMeshes, MeshReFedEveryStepIsWhereItCollides) {
  for (const bool kinematic : {false, true}) {
    SCOPED_TRACE(kinematic ? "kinematic body" : "static");
    HeadlessEngine engine;
    GameObject* ground = engine.Create("Ground");
    auto* mesh = ground->AddComponent<MeshCollider>();
    // 12 x 12 cells of 0.5 m. The same triangles are used for each new feed; only the heights
    // change.
    const MeshData flat = MeshData::Plane(Vector2(6), 12);
    mesh->SetMesh(flat);
    if (kinematic) ground->AddComponent<Rigidbody>()->isKinematic = true;
    GameObject* ball = engine.Create("Ball");
    ball->transform()->SetPosition(Vector3(-1.6f, 1, 0.1f));
    ball->AddComponent<SphereCollider>()->radius = 0.3f;
    ball->AddComponent<Rigidbody>();
    // The ball drops 0.7 m in about 0.4 s and has the rest of the 1.2 s to settle at its radius,
    // 0.3.
    engine.Steps(60);
    EXPECT_NEAR(ball->transform()->position().y, 0.3f, 0.03f);
    // Half the floor (x < 0) rises 1 cm a step for 50 steps; the ball rides on it.
    for (int step = 1; step <= 50; ++step) {
      // Each feed starts again from the flat mesh, so the height is 0.01 * step and does not add
      // up over the loop.
      MeshData raised = flat;
      for (auto& p : raised.positions)
        if (p.x < 0) p.y += 0.01f * static_cast<float>(step);
      mesh->SetMesh(raised);
      engine.Steps(1);
      RaycastHit hit;
      // The rays go down at z = 1.7, clear of the ball, and at x = -2.2 and 2.2, clear of the
      // slope between the raised and the flat half.
      ASSERT_TRUE(Physics::Raycast(Vector3(-2.2f, 3, 1.7f), Vector3(0, -1, 0), 100, hit));
      EXPECT_NEAR(hit.point.y, 0.01f * static_cast<float>(step), 1e-3f);
      ASSERT_TRUE(Physics::Raycast(Vector3(2.2f, 3, 1.7f), Vector3(0, -1, 0), 100, hit));
      EXPECT_NEAR(hit.point.y, 0, 1e-3f);
    }
    engine.Steps(30);
    // The raised half ends at 50 * 0.01 = 0.5, and the ball's radius adds 0.3.
    EXPECT_NEAR(ball->transform()->position().y, 0.8f, 0.03f);
    // A mesh of other triangles replaces the old one whole.
    mesh->SetMesh(MeshData::Plane(Vector2(6), 3));
    // No step runs between the new mesh and this ray, so queries must see the replacement at once.
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(Vector3(-2.2f, 3, 1.7f), Vector3(0, -1, 0), 100, hit));
    EXPECT_NEAR(hit.point.y, 0, 1e-3f);
  }
}

TEST(PhysicsTriggers, SwitchingTheFlagMakesABarrierPassable) {
  HeadlessEngine engine;
  GameObject* floor = MakeFloor(engine);
  GameObject* box = MakeBox(engine, "Box", Vector3(0, 1, 0));
  auto* boxLog = box->AddComponent<ContactLog>();
  engine.Steps(20);
  ASSERT_NEAR(box->transform()->position().y, 1, 0.02f);
  ASSERT_EQ(boxLog->Count("enter"), 1);

  floor->GetComponent<BoxCollider>()->isTrigger = true;
  // Forty steps are 0.8 s of fall, about 3 m, far below the floor.
  engine.Steps(40);
  EXPECT_LT(box->transform()->position().y, 0);
  // For the box the solid contact ends and a trigger contact begins, each once, without either
  // object having been moved.
  EXPECT_EQ(boxLog->Count("exit"), 1);
  EXPECT_EQ(boxLog->Count("tenter"), 1);

  floor->GetComponent<BoxCollider>()->isTrigger = false;
  // The box has fallen through by now and must be put back above the floor before the solid floor
  // can hold it.
  box->transform()->SetPosition(Vector3(0, 1.2f, 0));
  engine.Steps(30);
  EXPECT_NEAR(box->transform()->position().y, 1, 0.02f);
}

TEST(PhysicsBodies, CompoundBodyTakesItsCollidersAndBalancesOnThem) {
  HeadlessEngine engine;
  MakeFloor(engine);
  GameObject* root = engine.Create("Root");
  root->transform()->SetPosition(Vector3(0, 2, 0));
  auto* rb = root->AddComponent<Rigidbody>();
  GameObject* left = engine.Create("Left", root->transform());
  left->transform()->SetLocalPosition(Vector3(-1, 0, 0));
  auto* leftBox = left->AddComponent<BoxCollider>();
  GameObject* right = engine.Create("Right", root->transform());
  right->transform()->SetLocalPosition(Vector3(1.5f, 0.5f, 0));
  auto* rightBox = right->AddComponent<BoxCollider>();
  // A cube of 2 has eight times the volume of the left one, which is what shifts the centre of
  // mass to the right.
  rightBox->size = Vector3(2);
  // A nested body keeps its own collider.
  GameObject* nested = engine.Create("Nested", right->transform());
  nested->transform()->SetLocalPosition(Vector3(0, 3, 0));
  auto* nestedBox = nested->AddComponent<BoxCollider>();
  auto* nestedRb = nested->AddComponent<Rigidbody>();
  // One step lets the bodies gather their colliders before the checks.
  engine.Steps(1);

  EXPECT_EQ(leftBox->attachedRigidbody(), rb);
  EXPECT_EQ(rightBox->attachedRigidbody(), rb);
  EXPECT_EQ(nestedBox->attachedRigidbody(), nestedRb);
  // Mass shared by volume: 1 at x = -1, 8 at x = 1.5.
  EXPECT_NEAR(rb->centerOfMass().x, (-1 * 1 + 1.5f * 8) / 9.f, 1e-3f);
  // The weights are the same as for x: 4 / 9, about 0.44 above the root.
  EXPECT_NEAR(rb->centerOfMass().y, (0 * 1 + 0.5f * 8) / 9.f, 1e-3f);

  engine.Steps(120);
  // Resting on both boxes: the small one's bottom and the big one's bottom are at the same height.
  EXPECT_NEAR(root->transform()->position().y, 0.5f + 0.5f, 0.03f);
  // The centre of mass at x = 1.22 lies between the outer edges of the boxes at -1.5 and 2.5, so
  // the body has no reason to tip.
  EXPECT_LT(Math::Angle(root->transform()->rotation(), Math::Identity()), 1.f);
  EXPECT_NEAR(left->transform()->position().x, -1, 0.05f);
}

TEST(PhysicsBodies, ForceModesChangeVelocityByTheRightAmount) {
  // The modes differ in whether mass and step length count. On 2 kg, Force gives 10 / 2 * 0.02 =
  // 0.1 m/s, Acceleration leaves out the mass (0.2), Impulse leaves out the time (5) and
  // VelocityChange both (10). Spin works the same way, with the inertia in place of the mass.
  struct Case {
    ForceMode mode;
    float expectedLinear;   // from 10 N-ish along x on 2 kg in one 0.02 s step
    float expectedAngular;  // from 1 along y on a 2 kg sphere of radius 0.5 (I = 0.2)
  };
  const Case cases[] = {
      {ForceMode::Force, 10 / 2.f * 0.02f, 1 / 0.2f * 0.02f},
      {ForceMode::Acceleration, 10 * 0.02f, 1 * 0.02f},
      {ForceMode::Impulse, 10 / 2.f, 1 / 0.2f},
      {ForceMode::VelocityChange, 10, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    HeadlessEngine engine;
    Rigidbody* rb = FloatingBody(engine);
    auto* pusher = rb->gameObject()->AddComponent<Pusher>();
    int pushes = 0;
    pusher->push = [&](Rigidbody* body) {
      // FixedUpdate runs in each step, so the push is limited to the first one.
      if (pushes++ > 0) return;
      body->AddForce(Vector3(10, 0, 0), c.mode);
      body->AddTorque(Vector3(0, 1, 0), c.mode);
    };
    engine.Steps(1);
    // The tolerance grows with the expected value once that is above 1, as float rounding does.
    EXPECT_NEAR(rb->velocity().x, c.expectedLinear, 1e-4f * std::max(1.f, c.expectedLinear));
    EXPECT_NEAR(rb->angularVelocity().y, c.expectedAngular, 1e-3f * std::max(1.f, c.expectedAngular));
    EXPECT_NEAR(rb->velocity().y, 0, 1e-6f);
    engine.Steps(2);  // one push only: the velocity stays
    // A force left in place after its step would be applied again here and give 0.3 instead of
    // 0.1.
    EXPECT_NEAR(rb->velocity().x, c.expectedLinear, 1e-4f * std::max(1.f, c.expectedLinear));
  }
}

TEST(PhysicsBodies, RelativeForcesUseTheBodyAxes) {
  HeadlessEngine engine;
  Rigidbody* rb = FloatingBody(engine, 1);
  rb->transform()->SetRotation(Math::Euler(0, 90, 0));  // local +Z is world +X
  // The step hands the new rotation to the body before forces relative to it are used.
  engine.Steps(1);
  rb->AddRelativeForce(Vector3(0, 0, 3), ForceMode::VelocityChange);
  rb->AddRelativeTorque(Vector3(0, 0, 2), ForceMode::VelocityChange);
  // VelocityChange shows in the velocity at once; no step has run since the call.
  EXPECT_NEAR(rb->velocity().x, 3, 1e-4f);
  EXPECT_NEAR(rb->velocity().z, 0, 1e-4f);
  EXPECT_NEAR(rb->angularVelocity().x, 2, 1e-4f);

  // Off-centre impulse: pushes and turns.
  rb->SetVelocity(Vector3(0));
  rb->SetAngularVelocity(Vector3(0));
  // The impulse acts 1 m from the centre on an inertia of 0.4 * 1 * 0.5^2 = 0.1, so the spin is
  // about -10 rad/s; the check below asks only for the direction and a clear size.
  rb->AddForceAtPosition(Vector3(0, 0, 1), rb->worldCenterOfMass() + Vector3(1, 0, 0), ForceMode::Impulse);
  EXPECT_NEAR(rb->velocity().z, 1, 1e-4f);
  EXPECT_LT(rb->angularVelocity().y, -1);  // (1,0,0) x (0,0,1) = (0,-1,0)
}

TEST(PhysicsBodies, DragScalesVelocityEveryStep) {
  struct Case {
    float drag;
    int steps;
    float expected;
  };
  // A step multiplies the velocity by 1 - drag * 0.02: 0.9 for a drag of 5. A drag of 60 would
  // give -0.2, and the body has to stop instead of turning back.
  const Case cases[] = {{0, 3, 10}, {5, 1, 9}, {5, 3, 10 * 0.9f * 0.9f * 0.9f}, {60, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drag);
    HeadlessEngine engine;
    Rigidbody* rb = FloatingBody(engine, 1);
    rb->drag = c.drag;
    rb->angularDrag = c.drag;
    rb->SetVelocity(Vector3(10, 0, 0));
    // Starts at half the linear speed, so the same factor leads to expected / 2.
    rb->SetAngularVelocity(Vector3(0, 0, 5));
    engine.Steps(c.steps);
    EXPECT_NEAR(rb->velocity().x, c.expected, 1e-3f);
    EXPECT_NEAR(rb->angularVelocity().z, c.expected / 2, 1e-3f);
  }
}

TEST(PhysicsBodies, AngularSpeedNeverExceedsTheLimit) {
  for (float limit : {7.f, 50.f}) {
    SCOPED_TRACE(limit);
    HeadlessEngine engine;
    Rigidbody* rb = FloatingBody(engine, 1);
    rb->maxAngularVelocity = limit;
    auto* pusher = rb->gameObject()->AddComponent<Pusher>();
    // An impulse of length 50 on an inertia of 0.1 would add about 500 rad/s in a step, far beyond
    // both limits.
    pusher->push = [](Rigidbody* body) { body->AddTorque(Vector3(30, 40, 0), ForceMode::Impulse); };
    float highest = 0;
    for (int i = 0; i < 40; ++i) {
      engine.Steps(1);
      highest = std::max(highest, glm::length(rb->angularVelocity()));
    }
    EXPECT_LE(highest, limit * 1.0001f);
    // The speed must also come up to the limit, which shows that it is the limit that holds it and
    // not something lower.
    EXPECT_GT(highest, limit * 0.99f);
  }
}

TEST(PhysicsBodies, KinematicBodyFollowsMovePositionAndPushes) {
  HeadlessEngine engine;
  MakeFloor(engine);
  GameObject* pusher = engine.Create("Pusher");
  pusher->transform()->SetPosition(Vector3(-3, 1, 0));
  pusher->AddComponent<BoxCollider>();
  auto* kin = pusher->AddComponent<Rigidbody>();
  kin->isKinematic = true;
  GameObject* crate = MakeBox(engine, "Crate", Vector3(0, 1, 0));
  // Gives the crate time to settle before the pusher arrives.
  engine.Steps(10);
  for (int i = 1; i <= 100; ++i) {
    // 0.04 m a step is 2 m/s. The target is set before each step and reached in it; the last one
    // is x = 1.
    kin->MovePosition(Vector3(-3 + 0.04f * i, 1, 0));
    engine.Steps(1);
  }
  EXPECT_NEAR(pusher->transform()->position().x, 1, 1e-4f);
  EXPECT_NEAR(pusher->transform()->position().y, 1, 1e-4f);  // no gravity, no push-back
  // The pusher's front face ends at x = 1.5, so the crate's centre must be at about 2 or further;
  // 0.1 is allowed for overlap.
  EXPECT_GT(crate->transform()->position().x, 1.9f);
}

TEST(PhysicsBodies, TransformWritesMoveBodiesAndKeepVelocity) {
  HeadlessEngine engine;
  GameObject* trunk = engine.Create("Trunk");
  trunk->transform()->SetPosition(Vector3(0, 20, 0));
  trunk->AddComponent<BoxCollider>();
  auto* trunkRb = trunk->AddComponent<Rigidbody>();
  GameObject* arm = engine.Create("Arm", trunk->transform());
  arm->transform()->SetLocalPosition(Vector3(3, 0, 0));
  arm->AddComponent<SphereCollider>();
  // The arm is a child in the hierarchy but a body of its own, so two things could move its
  // transform: the parent and the physics.
  auto* armRb = arm->AddComponent<Rigidbody>();
  armRb->SetVelocity(Vector3(0, 0, 2));
  engine.Steps(10);

  // Written back parents first: the child's transform is where its body is.
  EXPECT_LT(Math::Distance(arm->transform()->position(), armRb->position()), 1e-4f);
  // Ten steps are 0.2 s at 2 m/s.
  EXPECT_NEAR(arm->transform()->position().z, 2 * 0.2f, 1e-3f);
  // Both fall alike. If the trunk's fall were also passed on to its child, the arm would be lower.
  EXPECT_NEAR(trunk->transform()->position().y, arm->transform()->position().y, 1e-4f);

  const Vector3 vTrunk = trunkRb->velocity();
  const Vector3 armBefore = arm->transform()->position();
  trunk->transform()->Translate(Vector3(5, 0, 0), Space::World);  // carries the arm along
  engine.Steps(1);
  EXPECT_NEAR(trunk->transform()->position().x, 5, 1e-4f);
  EXPECT_NEAR(arm->transform()->position().x, armBefore.x + 5, 1e-4f);
  // One step of gravity is the only change, so the move itself added no speed.
  EXPECT_NEAR(trunkRb->velocity().y, vTrunk.y - 9.81f * 0.02f, 1e-3f);
  EXPECT_NEAR(armRb->velocity().z, 2, 1e-4f);
}

TEST(PhysicsLayers, IgnoredLayersPassThroughAndChangesTakeEffectNextStep) {
  HeadlessEngine engine;
  GameObject* floor = MakeFloor(engine);
  floor->SetLayer(9);
  Physics::IgnoreLayerCollision(8, 9);
  // Asked with the layers the other way round: the pair has no order.
  EXPECT_TRUE(Physics::GetIgnoreLayerCollision(9, 8));
  GameObject* ghost = MakeBox(engine, "Ghost", Vector3(-3, 1.5f, 0));
  ghost->SetLayer(8);
  auto* ghostLog = ghost->AddComponent<ContactLog>();
  GameObject* solid = MakeBox(engine, "Solid", Vector3(3, 1.5f, 0));
  engine.Steps(60);
  // After 1.2 s of free fall the ghost is several metres below the floor.
  EXPECT_LT(ghost->transform()->position().y, -1);
  EXPECT_TRUE(ghostLog->entries.empty());
  EXPECT_NEAR(solid->transform()->position().y, 1, 0.02f);

  // The pair already has a live contact, which must not keep holding the box up.
  solid->SetLayer(8);  // while resting on the floor
  engine.Steps(30);
  EXPECT_LT(solid->transform()->position().y, 0);

  Physics::IgnoreLayerCollision(8, 9, false);
  // The ghost has been falling all along and must be lifted back above the floor to meet it.
  ghost->transform()->SetPosition(Vector3(-3, 1.5f, 0));
  engine.Steps(60);
  EXPECT_NEAR(ghost->transform()->position().y, 1, 0.02f);
}

TEST(PhysicsLayers, KnockedDownLayerIgnoresOnlyItself) {
  // Read before any engine exists in this test, so the rule does not depend on a scene setting it
  // up.
  EXPECT_TRUE(Physics::GetIgnoreLayerCollision(11, 11));
  EXPECT_FALSE(Physics::GetIgnoreLayerCollision(11, 0));
  HeadlessEngine engine;
  MakeFloor(engine);
  GameObject* lower = MakeBox(engine, "Lower", Vector3(0, 1, 0));
  // Starts 0.2 above the lower box. If the two collided it would rest at y = 2; passing through,
  // it ends at the same height as the other.
  GameObject* upper = MakeBox(engine, "Upper", Vector3(0, 2.2f, 0));
  lower->SetLayer(11);
  upper->SetLayer(11);
  engine.Steps(80);
  EXPECT_NEAR(lower->transform()->position().y, 1, 0.02f);  // still lies on the floor
  EXPECT_NEAR(upper->transform()->position().y, 1, 0.05f);  // fell into the other part
}

TEST(PhysicsQueries, RaycastFindsTheFirstHitWithItsFacts) {
  HeadlessEngine engine;
  GameObject* floor = MakeFloor(engine);
  GameObject* volume = engine.Create("Volume");
  volume->transform()->SetPosition(Vector3(0, 3, 0));
  volume->AddComponent<BoxCollider>()->isTrigger = true;
  GameObject* root = engine.Create("Root");
  root->transform()->SetPosition(Vector3(4, 1, 0));
  auto* rb = root->AddComponent<Rigidbody>();
  rb->isKinematic = true;
  GameObject* child = engine.Create("Child", root->transform());
  auto* childBox = child->AddComponent<BoxCollider>();

  RaycastHit hit;
  // No step has run, so queries must find newly made colliders. The direction has length 2, yet
  // the distance is in metres: 5 - 0.5 = 4.5. The trigger on the way is passed over by default.
  ASSERT_TRUE(Physics::Raycast(Vector3(0, 5, 0), Vector3(0, -2, 0), 100, hit));
  EXPECT_EQ(hit.gameObject, floor);
  EXPECT_EQ(hit.collider, floor->GetComponent<BoxCollider>());
  EXPECT_EQ(hit.rigidbody, nullptr);
  EXPECT_NEAR(hit.distance, 4.5f, 1e-3f);
  EXPECT_NEAR(hit.point.y, 0.5f, 1e-3f);
  EXPECT_NEAR(hit.normal.y, 1, 1e-4f);

  // The floor is 4.5 away, just beyond this range.
  EXPECT_FALSE(Physics::Raycast(Vector3(0, 5, 0), Vector3(0, -1, 0), 4.4f, hit));
  // The last argument lets triggers count, so the ray stops at the volume's top: 5 - 3.5 = 1.5.
  ASSERT_TRUE(Physics::Raycast(Vector3(0, 5, 0), Vector3(0, -1, 0), 100, hit, Physics::kAllLayers, true));
  EXPECT_EQ(hit.gameObject, volume);
  EXPECT_NEAR(hit.distance, 1.5f, 1e-3f);

  floor->SetLayer(4);
  // The mask leaves out layer 4 alone. With the floor excluded, only the trigger is in the way,
  // and that is skipped.
  EXPECT_FALSE(Physics::Raycast(Vector3(0, 5, 0), Vector3(0, -1, 0), 100, hit, ~(1 << 4)));

  ASSERT_TRUE(Physics::Raycast(Vector3(4, 5, 0), Vector3(0, -1, 0), 100, hit));
  EXPECT_EQ(hit.collider, childBox);
  // A ray hit names the object that holds the collider, unlike contact callbacks, which go to the
  // object with the body.
  EXPECT_EQ(hit.gameObject, child);
  EXPECT_EQ(hit.rigidbody, rb);
  EXPECT_NEAR(hit.distance, 3.5f, 1e-3f);

  // A direction of no length hits nothing.
  EXPECT_FALSE(Physics::Raycast(Vector3(0, 5, 0), Vector3(0), 100, hit));

  // The sphere's lowest point is 0.8 and the floor's top 0.5, so only the child's box is in reach.
  auto near = Physics::OverlapSphere(Vector3(4, 1, 0), 0.2f);
  ASSERT_EQ(near.size(), 1u);
  EXPECT_EQ(near[0], childBox);
}

TEST(PhysicsQueries, ClosestPointIsOnTheSurfaceOrThePointItselfInside) {
  HeadlessEngine engine;
  GameObject* go = engine.Create("Shapes");
  go->transform()->SetPosition(Vector3(1, 2, 3));
  go->transform()->SetRotation(Math::Euler(0, 90, 0));
  go->transform()->SetLocalScale(Vector3(2));
  auto* box = go->AddComponent<BoxCollider>();    // 2 m cube after scale
  auto* sphere = go->AddComponent<SphereCollider>();  // radius 1 after scale
  sphere->center = Vector3(0, 5, 0);              // world (1, 12, 3)
  auto* capsule = go->AddComponent<CapsuleCollider>();
  capsule->center = Vector3(0, -5, 0);            // world (1, -8, 3)
  capsule->direction = 2;                         // local Z turned to world X
  capsule->radius = 0.25f;                        // 0.5 after scale
  capsule->height = 2;                            // 4 after scale: x from -1 to 3, segment -0.5 to 2.5
  struct Case {
    const Collider* c;
    Vector3 p, expected;
  };
  // The box spans (0, 1, 2) to (2, 3, 4), so (5, 5, 3) is held to those ranges axis by axis and
  // gives (2, 3, 3). For the capsule, (2, -8, 10) is beside the segment and ends 0.5 from it at z
  // = 3.5, while (10, -8, 3) is past its end and ends at the cap, x = 3.
  const Case cases[] = {
      {box, Vector3(1.5f, 2.5f, 3), Vector3(1.5f, 2.5f, 3)},
      {box, Vector3(1, 10, 3), Vector3(1, 3, 3)},
      {box, Vector3(5, 5, 3), Vector3(2, 3, 3)},
      {sphere, Vector3(1, 12.5f, 3), Vector3(1, 12.5f, 3)},
      {sphere, Vector3(1, 12, 10), Vector3(1, 12, 4)},
      {capsule, Vector3(2.5f, -8, 3), Vector3(2.5f, -8, 3)},
      {capsule, Vector3(2, -8, 10), Vector3(2, -8, 3.5f)},
      {capsule, Vector3(10, -8, 3), Vector3(3, -8, 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.p.x << "," << c.p.y << "," << c.p.z);
    const Vector3 q = c.c->ClosestPoint(c.p);
    EXPECT_LT(Math::Distance(q, c.expected), 1e-4f);
  }
  const Bounds b = box->bounds();
  // Only the box counts here, not the other two colliders on the object. A quarter turn leaves the
  // cube's extent at 2.
  EXPECT_LT(Math::Distance(b.size, Vector3(2)), 1e-3f);
  EXPECT_TRUE(b.Contains(Vector3(1.9f, 2.9f, 3.9f)));
}

TEST(PhysicsMeshes, TriangleFloorConvexBodyAndReassignment) {
  HeadlessEngine engine;
  GameObject* ground = engine.Create("Ground");
  auto* mesh = ground->AddComponent<MeshCollider>();
  mesh->SetMesh(MeshData::Plane(Vector2(20), 4));  // Bullet is imprecise on huge triangles
  GameObject* rock = engine.Create("Rock");
  rock->transform()->SetPosition(Vector3(0, 2, 0));
  auto* hull = rock->AddComponent<MeshCollider>();
  hull->convex = true;
  hull->SetMesh(MeshData::Box(Vector3(1)));
  rock->AddComponent<Rigidbody>();
  engine.Steps(100);
  EXPECT_NEAR(rock->transform()->position().y, 0.5f, 0.03f);
  // The rock may have come to rest slightly turned or moved, so the expected point is taken
  // through its own transform.
  const Vector3 above = rock->transform()->position() + Vector3(0, 5, 0);
  EXPECT_LT(Math::Distance(hull->ClosestPoint(above), rock->transform()->TransformPoint(Vector3(0, 0.5f, 0))), 0.01f);
  // A point inside comes back unchanged, bit for bit.
  EXPECT_EQ(hull->ClosestPoint(rock->transform()->position()), rock->transform()->position());

  RaycastHit hit;
  // Five metres to the side, so that the ray meets the ground and not the rock.
  ASSERT_TRUE(Physics::Raycast(Vector3(5, 5, 5), Vector3(0, -1, 0), 100, hit));
  EXPECT_EQ(hit.collider, mesh);
  EXPECT_NEAR(hit.point.y, 0, 1e-3f);

  // A re-fed mesh (a dent, a raised floor) is what collides from the next step on.
  MeshData raised = MeshData::Plane(Vector2(20), 4);
  for (auto& p : raised.positions) p.y += 1;
  mesh->SetMesh(raised);
  ASSERT_TRUE(Physics::Raycast(Vector3(5, 5, 5), Vector3(0, -1, 0), 100, hit));
  EXPECT_NEAR(hit.point.y, 1, 1e-3f);

  // Keeps the error provoked by the next line from cluttering the output.
  engine.Quiet();
  // Index 2 has no vertex among the two given. The mesh is refused as a whole and the raised one
  // stays in force, as the ray below shows.
  mesh->SetMesh({Vector3(0), Vector3(1, 0, 0)}, {0, 1, 2});
  EXPECT_TRUE(engine.LogContains("index out of range"));
  ASSERT_TRUE(Physics::Raycast(Vector3(5, 5, 5), Vector3(0, -1, 0), 100, hit));
  EXPECT_NEAR(hit.point.y, 1, 1e-3f);
}


// Switches its partner off (or destroys it) from inside the contact callback.
struct Breaker : Component {
  bool destroy = false;
  int exits = 0;
  void OnCollisionEnter(const Collision& c) override {
    // The floor must stay, since its contact has to outlive the partner's.
    if (!c.gameObject || c.gameObject->name == "Floor") return;
    if (destroy) Destroy(c.gameObject);
    else c.gameObject->SetActive(false);
  }
  // Counts exits from any partner, so a floor contact that ended would show in the total.
  void OnCollisionExit(const Collision&) override { ++exits; }
};

TEST(PhysicsContacts, CallbacksMaySwitchOffOrDestroyTheirPartner) {
  for (bool destroy : {false, true}) {
    SCOPED_TRACE(destroy);
    HeadlessEngine engine;
    MakeFloor(engine);
    GameObject* anvil = MakeBox(engine, "Anvil", Vector3(0, 1, 0), 5);
    auto* breaker = anvil->AddComponent<Breaker>();
    breaker->destroy = destroy;
    // The victim's underside starts 0.3 above the anvil, so it lands well within the 40 steps.
    GameObject* victim = MakeBox(engine, "Victim", Vector3(0, 2.3f, 0));
    auto* victimLog = victim->AddComponent<ContactLog>();
    // Becomes empty when the object is destroyed; victim and victimLog themselves must not be used
    // after that.
    Ref<GameObject> victimRef(victim);
    engine.Steps(40);
    EXPECT_EQ(breaker->exits, 1);  // the victim's contact ended once, the floor's goes on
    if (destroy) {
      EXPECT_FALSE(victimRef);
    } else {
      EXPECT_FALSE(victim->activeSelf());
      // The anvil's callback ran first and switched the victim off, so the other half of the same
      // contact was dropped.
      EXPECT_TRUE(victimLog->entries.empty());  // switched off before its side was called
    }
    EXPECT_NEAR(anvil->transform()->position().y, 1, 0.02f);
  }
}

TEST(PhysicsBodies, RunTimeChangesOfScaleKinematicAndBodyTakeEffectNextStep) {
  HeadlessEngine engine;
  MakeFloor(engine);
  GameObject* tall = MakeBox(engine, "Tall", Vector3(0, 2, 0));
  // Scaled to a height of 2, the box stands with its centre 1 above the floor's top.
  tall->transform()->SetLocalScale(Vector3(1, 2, 1));
  auto* rb = tall->GetComponent<Rigidbody>();
  engine.Steps(60);
  EXPECT_NEAR(tall->transform()->position().y, 0.5f + 1, 0.02f);

  tall->transform()->SetPosition(Vector3(0, 5, 0));
  rb->isKinematic = true;  // held in the air
  engine.Steps(20);
  EXPECT_NEAR(tall->transform()->position().y, 5, 1e-4f);
  // Released without any move, it must wake up and fall from y = 5 on its own.
  rb->isKinematic = false;
  rb->mass = 3;
  engine.Steps(60);
  EXPECT_NEAR(tall->transform()->position().y, 1.5f, 0.02f);
  // The box is 1 x 2 x 1, so about x the inertia is m * (h^2 + d^2) / 12 = 3 * (4 + 1) / 12 =
  // 1.25: both the new mass and the scale have been taken in.
  EXPECT_NEAR(rb->inertiaTensor().x, 3 * (4 + 1) / 12.f, 1e-3f);

  // Without its body the collider stays behind as a static one.
  rb->SetEnabled(false);
  // The static box now has its top at 2.5; the crate starts 0.2 above that and should rest on it
  // with its centre at 3.
  GameObject* crate = MakeBox(engine, "Crate", Vector3(0, 3.2f, 0));
  engine.Steps(60);
  EXPECT_NEAR(crate->transform()->position().y, 2.5f + 0.5f, 0.03f);
  EXPECT_EQ(tall->GetComponent<BoxCollider>()->attachedRigidbody(), nullptr);
}

TEST(PhysicsWorldLife, SceneReloadAndDestroyedBodiesLeaveNothingBehind) {
  // This builder runs again on each load of the scene, so the reload below brings back all five
  // balls, including the one destroyed.
  HeadlessEngine engine(1, "Test", [](Scene&) {
    GameObject* floor = NewGameObject("Floor");
    floor->AddComponent<BoxCollider>()->size = Vector3(20, 1, 20);
    for (int i = 0; i < 5; ++i) {
      GameObject* b = NewGameObject(NumberedName("B", i));
      b->transform()->SetPosition(Vector3(static_cast<float>(i), 2, 0));
      b->AddComponent<SphereCollider>();
      b->AddComponent<Rigidbody>();
    }
  });
  engine.Steps(10);
  ASSERT_NE(GameObject::Find("B3"), nullptr);
  GameObject* b3 = GameObject::Find("B3");
  b3->GetComponent<Rigidbody>()->bulletBody();  // handed out, as a joint would
  // The body has to go cleanly even though its Bullet object was asked for from outside.
  Destroy(b3);
  engine.Steps(2);
  // Replaces the whole scene while its bodies are still falling or resting.
  SceneManager::LoadSceneNow("Test");
  engine.Steps(40);
  // Found by name again, because the objects of the first load are gone. The new ball has time to
  // fall from 2 and rest at 1, which shows that the world still works after the reload.
  EXPECT_NEAR(GameObject::Find("B1")->transform()->position().y, 1, 0.02f);
}

}  // namespace
