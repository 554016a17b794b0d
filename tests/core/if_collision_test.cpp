// The contact sensor on real bodies resting, touching and leaving.
#include "core/if_collision.h"

#include <gtest/gtest.h>

#include "platform/physics/box_collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/sphere_collider.h"
#include "support/headless_engine.h"

namespace {

GameObject* Floor(HeadlessEngine& engine) {
  GameObject* floor = engine.Create("Floor");
  floor->tag = "Floor";
  floor->AddComponent<BoxCollider>()->size = Vector3(20, 1, 20);  // top at y = 0.5
  return floor;
}

// A body with a sensor, falling from y onto whatever is below.
IfCollision* SensorBox(HeadlessEngine& engine, const std::string& name, const Vector3& at) {
  BuildScope scope;
  GameObject* go = engine.Create(name);
  go->transform()->SetPosition(at);
  go->AddComponent<BoxCollider>();
  go->AddComponent<Rigidbody>();
  return go->AddComponent<IfCollision>();
}

TEST(IfCollision, RecordsTheFloorAndItsClosestPointAndKeepsThePointAfterTheEnd) {
  HeadlessEngine engine;
  GameObject* floor = Floor(engine);
  IfCollision* sensor = SensorBox(engine, "Foot", Vector3(0, 1.5f, 0));
  EXPECT_FALSE(sensor->ifCollision);
  EXPECT_EQ(sensor->GetCollisionObject(), nullptr);
  engine.Steps(40);
  ASSERT_TRUE(sensor->ifCollision);
  EXPECT_EQ(sensor->GetCollisionObject(), floor);
  // The floor's point nearest to the sensor's position when the contact began.
  const Vector3 point = sensor->GetClosestPoint();
  EXPECT_NEAR(point.y, 0.5f, 1e-3f);
  EXPECT_NEAR(point.x, 0, 0.02f);

  sensor->transform()->SetPosition(Vector3(3, 5, 0));
  engine.Steps(1);
  EXPECT_FALSE(sensor->ifCollision);
  EXPECT_EQ(sensor->GetCollisionObject(), nullptr);
  EXPECT_EQ(sensor->GetClosestPoint(), point);
}

TEST(IfCollision, OwnHierarchyNeverCountsAlsoPartsInactiveAtStart) {
  HeadlessEngine engine;
  Floor(engine);
  // A rig: root sensor, a hand that is inactive at start, and a pad that is added later.
  GameObject* rig;
  GameObject* hand;
  IfCollision* sensor;
  {
    BuildScope scope;
    rig = engine.Create("Rig");
    rig->transform()->SetPosition(Vector3(0, 5, 0));
    rig->AddComponent<BoxCollider>();
    auto* rb = rig->AddComponent<Rigidbody>();
    rb->useGravity = false;
    sensor = rig->AddComponent<IfCollision>();
    hand = engine.Create("Hand", rig->transform());
    hand->transform()->SetLocalPosition(Vector3(0, -2, 0));
    hand->AddComponent<SphereCollider>()->radius = 0.4f;
    hand->AddComponent<Rigidbody>()->useGravity = false;
    hand->SetActive(false);
  }
  engine.Steps(2);
  hand->SetActive(true);
  // Push the hand into the rig: a contact with its own part.
  hand->transform()->SetLocalPosition(Vector3(0, -0.8f, 0));
  engine.Steps(3);
  EXPECT_FALSE(sensor->ifCollision);
  EXPECT_EQ(sensor->GetCollisionObject(), nullptr);

  // A part added after start is not excluded.
  GameObject* pad = engine.Create("Pad", rig->transform());
  pad->transform()->SetLocalPosition(Vector3(0.8f, 0, 0));
  pad->AddComponent<SphereCollider>()->radius = 0.4f;
  pad->AddComponent<Rigidbody>()->useGravity = false;
  engine.Steps(2);
  EXPECT_TRUE(sensor->ifCollision);
  EXPECT_EQ(sensor->GetCollisionObject(), pad);
}

TEST(IfCollision, NoGameNamesTheIgnoredHierarchy) {
  HeadlessEngine engine;
  GameObject* floor = Floor(engine);
  IfCollision* ignoring;
  {
    BuildScope scope;
    GameObject* go = engine.Create("Ignoring");
    go->transform()->SetPosition(Vector3(0, 1.2f, 0));
    go->AddComponent<BoxCollider>();
    go->AddComponent<Rigidbody>();
    ignoring = go->AddComponent<IfCollision>();
    ignoring->noGame = floor;
  }
  engine.Steps(30);
  EXPECT_FALSE(ignoring->ifCollision);
  EXPECT_EQ(ignoring->noGame.Get(), floor);
}

TEST(IfCollision, OneOfTwoContactsEndsAndStayRaisesTheFlagAgainWithoutAnObject) {
  for (bool stay : {false, true}) {
    SCOPED_TRACE(stay);
    HeadlessEngine engine;
    Floor(engine);
    // A wide plank resting on the floor with a block on top: two admitted contacts.
    IfCollision* sensor = SensorBox(engine, "Plank", Vector3(0, 1.01f, 0));
    sensor->transform()->SetLocalScale(Vector3(4, 1, 1));
    sensor->ifCollisionStay = stay;
    GameObject* block = engine.Create("Block");
    block->transform()->SetPosition(Vector3(0, 2.01f, 0));
    block->AddComponent<BoxCollider>();
    block->AddComponent<Rigidbody>();
    engine.Steps(30);
    ASSERT_TRUE(sensor->ifCollision);

    block->transform()->SetPosition(Vector3(10, 5, 0));  // its contact ends, the floor's goes on
    engine.Steps(1);
    EXPECT_FALSE(sensor->ifCollision);
    EXPECT_EQ(sensor->GetCollisionObject(), nullptr);
    engine.Steps(1);
    EXPECT_EQ(sensor->ifCollision, stay);
    EXPECT_EQ(sensor->GetCollisionObject(), nullptr);
  }
}

TEST(IfCollision, ADestroyedPartnerEndsTheContact) {
  HeadlessEngine engine;
  GameObject* floor = Floor(engine);
  IfCollision* sensor = SensorBox(engine, "Foot", Vector3(0, 1.1f, 0));
  engine.Steps(20);
  ASSERT_EQ(sensor->GetCollisionObject(), floor);
  Destroy(floor);
  engine.Steps(1);
  EXPECT_FALSE(sensor->ifCollision);
  EXPECT_EQ(sensor->GetCollisionObject(), nullptr);
  engine.Steps(5);  // falls freely, nothing dangles
  EXPECT_FALSE(sensor->ifCollision);
}

}  // namespace
