#include "combat_fixture.h"
#include "core/event_center.h"
#include "core/if_collision.h"

namespace {

class DownTest : public CombatTest {
 protected:
  Fighter target;

  void SetUp() override {
    CombatTest::SetUp();
    Fresh();
  }
  // A standing fighter away from the world origin (the push goes outwards from the origin), in
  // a scene of its own.
  void Fresh(bool player = false) {
    SceneManager::LoadSceneNow("FighterTestScene");
    Telemetry::Clear();
    Ground();
    target = MakeFighter("Target", RoleType::Doctor, Vector3(6, 0, 0), 0, player);
    target.volume->sumVolume = 1000;  // knock-downs here never kill unless a test wants it
    Steps(3);
  }

  // A striker sphere touching the part, with the given tag and mark; gravity off.
  Rigidbody* Striker(const Ref<GameObject>& part, const std::string& tag, bool armed, float mass = 2,
                     bool body = true) {
    BuildScope scope;
    const Vector3 at = part->transform()->position() + Vector3(0, 0.15f, 0.25f);
    GameObject* go = Make("Striker", at);
    go->tag = tag;
    go->AddComponent<SphereCollider>()->radius = 0.2f;
    go->AddComponent<AttackStatus>()->ifAttackStatus = armed;
    if (!body) return nullptr;
    auto* rb = go->AddComponent<Rigidbody>();
    rb->mass = mass;
    rb->useGravity = false;
    rb->drag = 0;
    rb->angularDrag = 0;
    return rb;
  }
  IfCollision* Sensor(const Ref<GameObject>& part) const { return part->GetComponent<IfCollision>(); }
  // One step so the contact begins, then the striker gets its speed and the check runs.
  void Touch(const Ref<GameObject>& part) {
    Steps(1);
    ASSERT_TRUE(Sensor(part)->ifCollision);
  }
  bool Down() const { return target.down->Log() > 0; }
};

TEST_F(DownTest, WhatCountsAsAHit) {
  struct Case {
    const char* name;
    const char* tag;
    bool armed;
    bool body;
    float speed;
    float momentumOverThreshold;  // downForce is set to mass x speed divided by this
    bool hit;
  };
  const Case cases[] = {
      {"weapon at exactly 1.6", "Weapon", true, true, 1.6f, 1, false},
      {"weapon just above 1.6, momentum equal", "Weapon", true, true, 1.6001f, 1, true},
      {"weapon fast, momentum short", "Weapon", true, true, 4.f, 0.99f, false},
      {"skill at rest", "Skill", true, true, 0, 1, true},
      {"unarmed weapon", "Weapon", false, true, 8.f, 1, false},
      {"armed, other tag", "Untagged", true, true, 8.f, 1, false},
      {"armed weapon without a body", "Weapon", true, false, 0, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    Rigidbody* s = Striker(target.rig->head, c.tag, c.armed, 2, c.body);
    Touch(target.rig->head);
    if (s) {
      s->SetVelocity(Vector3(c.speed, 0, 0));
      const float momentum = s->mass * Math::Magnitude(s->velocity());
      target.down->downForce = momentum > 0 ? momentum / c.momentumOverThreshold : 3;
    }
    target.down->Down();
    EXPECT_EQ(Down(), c.hit);
  }
}

TEST_F(DownTest, TheHeadDecidesAndItsContactPointSetsThePush) {
  Rigidbody* atHead = Striker(target.rig->head, "Skill", true);
  Rigidbody* atBody = Striker(target.rig->body, "Skill", true);
  Touch(target.rig->head);
  ASSERT_TRUE(Sensor(target.rig->body)->ifCollision);
  atHead->SetVelocity(Vector3(0));
  atBody->SetVelocity(Vector3(0));
  Rigidbody* trunk = target.BodyOf(target.rig->body);
  const Vector3 before = trunk->velocity();
  target.down->Down();
  EXPECT_EQ(target.down->Log(), 1);
  Steps(1);
  const Vector3 pushed = trunk->velocity() - before;
  const Vector3 expected = Math::Normalize(Sensor(target.rig->head)->GetClosestPoint());
  // 600 as an acceleration over one 0.02 s step: 12 m/s, less what drag and the rest take.
  EXPECT_GT(Math::Magnitude(pushed), 9);
  EXPECT_LT(Math::Angle(pushed, expected), 8);
}

TEST_F(DownTest, AContactPointAtTheOriginGivesNoPush) {
  // The hit-sensing part sits exactly at the world origin, inside the striker: the recorded
  // point is the part's own position, the zero vector.
  GameObject* sensorPart = Make("OriginSensor", Vector3(0));
  sensorPart->AddComponent<Rigidbody>()->isKinematic = true;
  sensorPart->AddComponent<SphereCollider>()->radius = 0.1f;
  sensorPart->AddComponent<IfCollision>();
  target.down->games[0] = sensorPart;
  Rigidbody* s = FreeBody("Striker", Vector3(0, 0, 0.05f), 1);
  s->gameObject()->tag = "Skill";
  s->GetComponent<SphereCollider>()->radius = 0.3f;
  s->gameObject()->AddComponent<AttackStatus>()->ifAttackStatus = true;
  Touch(sensorPart);
  ASSERT_EQ(Sensor(sensorPart)->GetClosestPoint(), Vector3(0));
  Rigidbody* trunk = target.BodyOf(target.rig->body);
  const Vector3 before = trunk->velocity();
  target.down->Down();
  ASSERT_EQ(target.down->Log(), 1);
  Steps(1);
  EXPECT_LT(Math::Magnitude(trunk->velocity() - before), 1);
}

TEST_F(DownTest, KnockDownAndRecoveryTimeline) {
  Managers();
  std::vector<std::pair<double, bool>> joystick;
  const CallBack<bool> listener = [&](bool b) { joystick.emplace_back(Time::timeAsDouble, b); };
  EventCenter::AddListener(EventTypes::IfJoystickPack, listener);
  Striker(target.rig->chest, "Skill", true)->SetVelocity(Vector3(0));
  Steps(2);  // contact, then the manager's check in that frame's Update
  ASSERT_EQ(target.down->Log(), 1);
  const double t0 = Time::timeAsDouble;
  EXPECT_FALSE(target.down->ifDown);
  EXPECT_FALSE(target.balance->ifBalance);
  EXPECT_FALSE(target.mobility->ifMove);
  EXPECT_FALSE(target.attack->ifAttack);
  EXPECT_FALSE(target.jumping->ifJumping);
  EXPECT_FALSE(target.skills->ifSkills);
  EXPECT_EQ(LegSpring(target.rig->leftLeg), 1);
  for (const Ref<GameObject>& p : {target.rig->body, target.rig->head, target.rig->chest}) EXPECT_EQ(p->tag, "Die");
  EXPECT_EQ(target.rig->lefthand->layer(), 11);
  EXPECT_LT(target.volume->Volume(), 1000);
  EXPECT_TRUE(joystick.empty());  // an AI fighter sends no joystick events

  auto at = [&](double t) { Seconds(t0 + t - Time::timeAsDouble); };
  at(2.95);
  EXPECT_FALSE(target.balance->ifBalance);
  at(3.05);
  EXPECT_TRUE(target.balance->ifBalance);
  EXPECT_TRUE(target.attack->ifAttack);
  EXPECT_TRUE(target.jumping->ifJumping);
  EXPECT_FALSE(target.mobility->ifMove);
  at(4.05);
  EXPECT_TRUE(target.mobility->ifMove);
  EXPECT_TRUE(target.skills->ifSkills);
  EXPECT_EQ(LegSpring(target.rig->rightLeg), 3000);
  EXPECT_EQ(target.rig->body->tag, "Die");
  at(5.05);
  EXPECT_EQ(target.rig->body->tag, "PlayerBody");
  EXPECT_EQ(target.rig->head->tag, "PlayerHead");
  EXPECT_EQ(target.rig->chest->tag, "PlayerHead");
  EXPECT_EQ(target.rig->lefthand->layer(), Content::kFighterLayer);
  EXPECT_FALSE(target.down->ifDown);
  at(6.95);
  EXPECT_FALSE(target.down->ifDown);
  EXPECT_EQ(target.down->Log(), 1);
  at(7.05);
  EXPECT_TRUE(target.down->ifDown);
  EventCenter::RemoveListener(EventTypes::IfJoystickPack, listener);
}

TEST_F(DownTest, ThePlayersJoystickStopsAndComesBackAfter4Seconds) {
  Fresh(true);
  Managers();
  std::vector<std::pair<double, bool>> joystick;
  const CallBack<bool> listener = [&](bool b) { joystick.emplace_back(Time::timeAsDouble, b); };
  EventCenter::AddListener(EventTypes::IfJoystickPack, listener);
  Striker(target.rig->chest, "Skill", true)->SetVelocity(Vector3(0));
  Seconds(4.5);
  ASSERT_EQ(joystick.size(), 2u);
  EXPECT_FALSE(joystick[0].second);
  EXPECT_TRUE(joystick[1].second);
  EXPECT_NEAR(joystick[1].first - joystick[0].first, 4, 0.05);
  EventCenter::RemoveListener(EventTypes::IfJoystickPack, listener);
}

TEST_F(DownTest, AKnockDownThatKillsEndsTheRecovery) {
  Managers();
  target.volume->SetVolume(1);  // any damage of 1 to 3 kills
  Striker(target.rig->chest, "Skill", true)->SetVelocity(Vector3(0));
  Steps(2);
  ASSERT_EQ(target.down->Log(), 1);
  EXPECT_FALSE(target.volume->ifSurvival);
  EXPECT_EQ(target.volume->Volume(), 0);
  Seconds(8);
  EXPECT_FALSE(target.balance->ifBalance);
  EXPECT_FALSE(target.down->ifDown);
  EXPECT_EQ(target.rig->body->tag, "Die");
  EXPECT_EQ(target.down->Log(), 1);
}

TEST_F(DownTest, TheTenthKnockDownKillsWithin0_7Seconds) {
  Managers();
  target.down->diaupForce = 0;
  Rigidbody* s = Striker(target.rig->chest, "Skill", true);
  s->isKinematic = true;
  const Vector3 away(30, 1, 30);
  for (int i = 1; i <= 10; ++i) {
    SCOPED_TRACE(i);
    // Fresh contacts on the chest wherever it lies now, until one is not cleared at once by the
    // end of another contact (the floor's, when the fighter lies on it).
    for (int tries = 0; tries < 20 && target.down->Log() < i; ++tries) {
      s->transform()->SetPosition(target.rig->chest->GetComponent<BoxCollider>()->bounds().center);
      Steps(2);
      if (target.down->Log() < i) {
        s->transform()->SetPosition(away);
        Steps(1);
      }
    }
    ASSERT_EQ(target.down->Log(), i);
    EXPECT_TRUE(target.volume->ifSurvival);
    s->transform()->SetPosition(away);
    if (i < 10) Seconds(7.1);
  }
  Seconds(0.72);
  EXPECT_FALSE(target.volume->ifSurvival);
  EXPECT_EQ(target.volume->Volume(), 0);
}

}  // namespace
