/*
 * Fires each role's skill and checks its effects just before and just after the moments when they
 * should change. Build stands one fighter of the wanted role on the ground and lets it settle. A
 * test then notes the time, sends the request through the fighter's skill control and moves along
 * the timeline with At. Results are read from readiness flags, tags, scales, live object counts
 * and a telemetry counter. Two separate waits are involved, the control's own cool-down and the
 * reload of the skill behind it.
 */
#include "ai/ai_trigger.h"
#include "combat/create_object.h"
#include "combat_fixture.h"
#include "core/event_center.h"
#include "fighter/set_mobility_control.h"

namespace {

class SkillsTest : public CombatTest {
 protected:
  Fighter f;

  void Build(RoleType kind) {
    Ground();
    f = MakeFighter("Fighter", kind, Vector3(0));
    Steps(2);
  }
  double Fired() const { return Telemetry::Counter("Fighter", "skills"); }
  static int CountNamed(const std::string& name) {
    int n = 0;
    for (const auto& go : SceneManager::GetActiveScene()->objects())
      if (go->IsAlive() && go->name == name) ++n;
    return n;
  }
  // Runs only the time still missing up to t0 + t, so rounding in earlier waits doesn't add up.
  // After At(0.7, t0), At(1.05, t0) runs about 0.35 s. Times within a test must therefore rise.
  void At(double t, double t0) { Seconds(t0 + t - Time::timeAsDouble); }
};

TEST_F(SkillsTest, TheControlPassesOneRequestPerCoolDown) {
  Build(RoleType::Doctor);  // the needle is ready again after 0.6 s, before the control's 1 s
  const double t0 = Time::timeAsDouble;
  f.skills->Skills();
  EXPECT_EQ(Fired(), 1);
  At(0.7, t0);
  // The skill itself is ready again, so the refusal that follows can come only from the control's
  // cool-down.
  EXPECT_TRUE(f.skillManager->ifNeedle);
  f.skills->Skills();
  EXPECT_EQ(Fired(), 1);
  At(1.05, t0);
  f.skills->Skills();
  EXPECT_EQ(Fired(), 2);
}

TEST_F(SkillsTest, ADisabledOrUnwiredControlDoesNothingAndStartsNoCoolDown) {
  Build(RoleType::Doctor);
  f.skills->ifSkills = false;
  f.skills->Skills();
  EXPECT_EQ(Fired(), 0);
  // Still ready, because the refused request never started the timer.
  EXPECT_TRUE(f.skills->IfTimeSkills());
  // Switched on again so that the missing manager is the sole reason for the second refusal.
  f.skills->ifSkills = true;
  f.skills->skillManager = nullptr;
  f.skills->Skills();
  EXPECT_TRUE(f.skills->IfTimeSkills());
}

TEST_F(SkillsTest, TheBroadcastSwitchesEveryFightersSkills) {
  Build(RoleType::Doctor);
  Fighter other = MakeFighter("Other", RoleType::Boxer, Vector3(4, 0, 0));
  Steps(1);
  EventCenter::Broadcast(EventTypes::IfControlSkills, false);
  EXPECT_FALSE(f.skills->ifSkills);
  EXPECT_FALSE(other.skills->ifSkills);
  EventCenter::Broadcast(EventTypes::IfControlSkills, true);
  EXPECT_TRUE(other.skills->ifSkills);
}

TEST_F(SkillsTest, AThrowDuringASwingIsRefusedButCostsTheCoolDown) {
  Build(RoleType::Chef);
  f.attack->Attack(true);
  f.skills->Skills();
  // The flags on the skill manager read true while a skill is ready, so true here means the throw
  // was not spent. The control's timer has started all the same.
  EXPECT_TRUE(f.skillManager->ifThrowing);
  EXPECT_FALSE(f.skills->IfTimeSkills());
  EXPECT_EQ(Fired(), 0);
  // The hand would be tagged "Skill" if the throw had begun.
  EXPECT_EQ(f.rig->righthand->tag, "Weapon");
}

// The throw takes over the right hand, with a new tag, a larger scale and an armed mark, and
// blocks ordinary attacks meanwhile. By 1.05 s all of that is undone, but the skill is not ready
// yet. It is ready by 1.55 s, so the swing and the reload end at different times.
TEST_F(SkillsTest, TheThrowSwingsAnEnlargedSkillHandForOneSecond) {
  Build(RoleType::Chef);
  const double t0 = Time::timeAsDouble;
  f.skills->Skills();
  GameObject* hand = f.rig->righthand.Get();
  EXPECT_TRUE(f.rig->animator->IsTriggerSet("side"));
  EXPECT_EQ(hand->tag, "Skill");
  EXPECT_EQ(hand->transform()->localScale(), Vector3(3, 2, 3));
  EXPECT_TRUE(f.Mark(hand)->ifAttackStatus);
  EXPECT_TRUE(f.attack->AllCut());
  EXPECT_FALSE(f.attack->ifAttack);
  EXPECT_EQ(Mass(ParentOf(f.rig->lefthand)), 8);  // both arms heavy
  EXPECT_EQ(Mass(ParentOf(f.rig->righthand)), 8);
  At(0.5, t0);
  // Outside a throw this call would disarm the hands.
  f.attack->Attack(false);  // ignored during the throw
  EXPECT_TRUE(f.Mark(hand)->ifAttackStatus);
  At(1.05, t0);
  EXPECT_EQ(hand->tag, "Weapon");
  EXPECT_EQ(hand->transform()->localScale(), Vector3(1));
  EXPECT_FALSE(f.Mark(hand)->ifAttackStatus);
  EXPECT_TRUE(f.attack->ifAttack);
  EXPECT_FALSE(f.attack->AllCut());
  EXPECT_FALSE(f.skillManager->ifThrowing);
  At(1.55, t0);
  EXPECT_TRUE(f.skillManager->ifThrowing);
}

// The needles appear 0.3 s after the request and live 6 s from that moment, so they go at 6.3 s
// and not at 6.0 s. The checks at 0.25 and 0.35, then at 6.25 and 6.35, close in on both moments.
TEST_F(SkillsTest, NeedlesSpawnAt0_3SecondsAndGo6SecondsLater) {
  Build(RoleType::Doctor);
  const double t0 = Time::timeAsDouble;
  f.skills->Skills();
  EXPECT_TRUE(f.rig->animator->IsTriggerSet("send"));
  EXPECT_TRUE(f.rig->GetComponent<CopyRotationManager>()->ifStart);
  At(0.25, t0);
  EXPECT_EQ(CountNamed("Needle(Clone)"), 0);
  At(0.35, t0);
  ASSERT_EQ(CountNamed("Needle(Clone)"), 3);
  // The needles carry the "Skill" tag themselves and must be armed and active as soon as they
  // exist.
  for (GameObject* n : GameObject::FindGameObjectsWithTag("Skill")) {
    EXPECT_TRUE(n->GetComponent<AttackStatus>()->ifAttackStatus);
    EXPECT_TRUE(n->activeSelf());
  }
  At(0.45, t0);
  EXPECT_FALSE(f.rig->GetComponent<CopyRotationManager>()->ifStart);  // the 0.4 s swing is over
  At(0.65, t0);
  EXPECT_TRUE(f.skillManager->ifNeedle);
  At(6.25, t0);
  EXPECT_EQ(CountNamed("Needle(Clone)"), 3);
  At(6.35, t0);
  EXPECT_EQ(CountNamed("Needle(Clone)"), 0);
}

TEST_F(SkillsTest, ANeedleSpawnerWithoutLocationsStillSwingsAndRearms) {
  Build(RoleType::Doctor);
  // An empty list, not an unset one: the spawner has a prefab but nowhere to put it. The swing and
  // the reload must not depend on anything having spawned.
  f.skillManager->needle->GetComponent<CreateObject>()->transforms = std::vector<Ref<GameObject>>{};
  const double t0 = Time::timeAsDouble;
  f.skills->Skills();
  EXPECT_TRUE(f.rig->GetComponent<CopyRotationManager>()->ifStart);
  At(0.65, t0);
  EXPECT_EQ(CountNamed("Needle(Clone)"), 0);
  EXPECT_TRUE(f.skillManager->ifNeedle);
}

TEST_F(SkillsTest, SpeedUpGivesBackExactlyTheRememberedSpeed) {
  Build(RoleType::RecreationalYouth);
  auto* setter = f.skillManager->speedUp->GetComponent<SetMobilityControl>();
  const float base = setter->moveSpeed;
  // The two speeds must agree at the start, or the later checks against base couldn't tell a
  // restored speed from a leftover one.
  ASSERT_EQ(f.mobility->moveSpeed, base);
  const double t0 = Time::timeAsDouble;
  f.skills->Skills();
  EXPECT_TRUE(f.skillManager->speedUp->activeSelf());
  EXPECT_FLOAT_EQ(f.mobility->moveSpeed, base + 1.5f);
  At(4, t0);
  // The skill must give back the speed it noted when it began, not whatever this field holds when
  // it ends. With 9 written here, reading the field late would leave the fighter at 9.
  setter->moveSpeed = 9;  // changed meanwhile
  At(8.05, t0);
  EXPECT_EQ(setter->moveSpeed, base);
  EXPECT_EQ(f.mobility->moveSpeed, base);
  EXPECT_FALSE(f.skillManager->speedUp->activeSelf());
  // Ready again 18 s after the request, which is the 8 s boost plus 10 s more.
  At(17.95, t0);
  EXPECT_FALSE(f.skillManager->ifSpeedUp);
  At(18.05, t0);
  EXPECT_TRUE(f.skillManager->ifSpeedUp);
}

TEST_F(SkillsTest, StrengthenRaisesTheThresholdFor8Seconds) {
  Build(RoleType::Boxer);
  const float before = f.down->downForce;
  const double t0 = Time::timeAsDouble;
  f.skills->Skills();
  // The changed threshold, scale and tags are checked one step after the request.
  Steps(1);
  EXPECT_EQ(f.down->downForce, 25);
  EXPECT_EQ(f.rig->chest->transform()->localScale(), Vector3(1.2f, 1.6f, 1.6f));
  EXPECT_EQ(f.rig->lefthand->tag, "Skill");
  EXPECT_EQ(f.rig->righthand->tag, "Skill");
  At(8.05, t0);
  EXPECT_EQ(f.down->downForce, before);
  EXPECT_EQ(f.rig->chest->transform()->localScale(), Vector3(1));
  EXPECT_EQ(f.rig->lefthand->tag, "Weapon");
  // The effect is over but the skill is still reloading. It is ready by 13.1 s, about 5 s after
  // the strength wore off.
  EXPECT_FALSE(f.skillManager->ifStrengthen);
  At(13.1, t0);
  EXPECT_TRUE(f.skillManager->ifStrengthen);
}

TEST_F(SkillsTest, TheShieldShowsFor10SecondsAndBlocksWithItsCollider) {
  Build(RoleType::Armor);
  GameObject* shield = f.skillManager->swordShield.Get();
  ASSERT_FALSE(shield->activeSelf());
  const double t0 = Time::timeAsDouble;
  f.skills->Skills();
  Steps(1);
  EXPECT_TRUE(shield->activeInHierarchy());
  // Taken from the collider's world bounds, so the ray is aimed at the solid shape wherever the
  // fighter holds it.
  const Vector3 centre = shield->GetComponent<BoxCollider>()->bounds().center;
  RaycastHit hit;
  // The ray starts 2 units to one side and is 2.5 long, so it reaches 0.5 past the centre. Hitting
  // the shield first shows that its collider is live and that nothing stands in front of it.
  ASSERT_TRUE(Physics::Raycast(centre + Vector3(-2, 0, 0), Vector3(1, 0, 0), 2.5f, hit));
  EXPECT_EQ(hit.gameObject, shield);
  At(10.05, t0);
  EXPECT_FALSE(shield->activeSelf());
  At(19.95, t0);
  // Hidden at 10 s, ready at 20 s: the reload outlasts the shield by 10 s.
  EXPECT_FALSE(f.skillManager->ifSwordShield);
  At(20.05, t0);
  EXPECT_TRUE(f.skillManager->ifSwordShield);
}

TEST_F(SkillsTest, ClonesLive15SecondsAndTheSkillComesBackAfter30) {
  Build(RoleType::Ninja);
  const double t0 = Time::timeAsDouble;
  f.skills->Skills();
  EXPECT_EQ(CountNamed("NinjaClone(Clone)"), 2);
  // Time enough for a clone that can't keep its balance to fall over and show it.
  Seconds(2);
  for (GameObject* clone : GameObject::FindGameObjectsWithTag("Player"))
    if (clone != f.root) {
      EXPECT_TRUE(clone->GetComponent<BalanceControlSingle>()->ifBalance);
    }
  At(15.05, t0);
  EXPECT_EQ(CountNamed("NinjaClone(Clone)"), 0);
  At(29.95, t0);
  EXPECT_FALSE(f.skillManager->ifCloned);
  At(30.05, t0);
  EXPECT_TRUE(f.skillManager->ifCloned);
}

// After the skill, each fighter's AI must hold a list of bodies to ignore. A clone ignores its
// owner and the other clone, and the owner ignores both clones.
TEST_F(SkillsTest, ClonesNeverChaseTheirOwnerOrEachOther) {
  Build(RoleType::Ninja);
  auto* ownerAI = f.root->AddComponent<AITrigger>();
  // Emptied so that whatever is found later was written by the skill. The clones' builder does the
  // same.
  ownerAI->noObjects.reset();
  // Clones with an AI and a locomotion moving their own body.
  f.skillManager->cloned->GetComponent<CreateObject>()->game = Prefab{"AIClone", [](GameObject* root) {
    GameObject* body = NewGameObject("body", root->transform());
    root->AddComponent<AITrigger>()->noObjects.reset();
    root->AddComponent<MobilityControlSingle>()->game = body;
  }};
  f.skills->Skills();
  std::vector<GameObject*> clones;
  for (const auto& go : SceneManager::GetActiveScene()->objects())
    if (go->name == "AIClone(Clone)") clones.push_back(go.get());
  // Must hold before the loop, which indexes both clones.
  ASSERT_EQ(clones.size(), 2u);
  auto bodyOf = [](GameObject* c) { return c->GetComponent<MobilityControlSingle>()->game.Get(); };
  for (size_t i = 0; i < 2; ++i) {
    const auto& ignored = *clones[i]->GetComponent<AITrigger>()->noObjects;
    ASSERT_EQ(ignored.size(), 2u);
    EXPECT_EQ(ignored[0].Get(), f.rig->body.Get());
    // With two clones, 1 - i is the other one: 0 gives 1 and 1 gives 0. The entries are the moving
    // bodies, not the root objects.
    EXPECT_EQ(ignored[1].Get(), bodyOf(clones[1 - i]));
  }
  ASSERT_TRUE(ownerAI->noObjects);
  ASSERT_EQ(ownerAI->noObjects->size(), 2u);
  // The owner's list holds the clones in the reverse of their scene order.
  EXPECT_EQ((*ownerAI->noObjects)[0].Get(), bodyOf(clones[1]));
  EXPECT_EQ((*ownerAI->noObjects)[1].Get(), bodyOf(clones[0]));
}

TEST_F(SkillsTest, AnInactiveRigIgnoresRequestsAndTheEventReachesActiveOnes) {
  Build(RoleType::Armor);
  f.rig->gameObject()->SetActive(false);
  // Calls the manager directly, so the control's cool-down plays no part in the refusal.
  f.skillManager->Skill();
  EXPECT_FALSE(f.skillManager->activeSelfs);
  // The refused request leaves the skill unspent, which lets the broadcast below use it.
  EXPECT_TRUE(f.skillManager->ifSwordShield);
  f.rig->gameObject()->SetActive(true);
  Steps(1);
  EventCenter::Broadcast(EventTypes::Skill);
  EXPECT_TRUE(f.skillManager->activeSelfs);
  EXPECT_FALSE(f.skillManager->ifSwordShield);
}

TEST_F(SkillsTest, TheSpawnerPlacesOneCopyPerLocation) {
  GameObject* holder = Make("Spawner");
  auto* spawner = holder->AddComponent<CreateObject>();
  EXPECT_FALSE(spawner->LocationCreateObject());  // nothing set
  spawner->game = Prefab{"Box", [](GameObject*) {}};
  EXPECT_FALSE(spawner->LocationCreateObject());  // no locations
  GameObject* a = Make("A", Vector3(1, 2, 3));
  a->transform()->SetEulerAngles(Vector3(0, 90, 0));
  GameObject* b = Make("B", Vector3(-4, 0, 0));
  // The null entry in the middle is skipped without leaving a gap: three entries give two copies,
  // and b's copy has index 1.
  spawner->transforms = std::vector<Ref<GameObject>>{a, nullptr, b};
  auto copies = spawner->LocationCreateObject();
  ASSERT_TRUE(copies);
  ASSERT_EQ(copies->size(), 2u);
  EXPECT_TRUE(Math::ApproxEqual((*copies)[0]->transform()->position(), Vector3(1, 2, 3)));
  EXPECT_LT(Math::Angle((*copies)[0]->transform()->rotation(), a->transform()->rotation()), 0.01f);
  EXPECT_TRUE(Math::ApproxEqual((*copies)[1]->transform()->position(), Vector3(-4, 0, 0)));
  // Copies take over a marker's position and rotation but are not attached to it, so moving the
  // marker later won't move them.
  EXPECT_EQ((*copies)[0]->transform()->parent(), nullptr);
}

}  // namespace
