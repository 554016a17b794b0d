/*
 * Checks how a fighter's attack input becomes swings, armed hands and temporary changes to the
 * masses and joint springs of its arms. A fresh fighter is built for each test and driven by
 * Attack(true) for a press and Attack(false) for a release, while simulated time is stepped past
 * the swing's end at 0.9 s and the cool-down's at 1.2 s. Arming and swinging are checked
 * separately, since a press during the cool-down arms the hands without starting a swing. Later
 * tests reach the same control through a button, a switch and a trigger volume.
 */
#include "combat/button_attack_single.h"
#include "combat/set_attack_control.h"
#include "combat/trigger_attack_single.h"
#include "combat_fixture.h"

namespace {

class AttackTest : public CombatTest {
 protected:
  Fighter f;

  void SetUp() override {
    CombatTest::SetUp();
    Ground();
    f = MakeFighter("Fighter", RoleType::Boxer, Vector3(0));
    Steps(2);
  }
  CopyRotationManager* Follower() const { return f.rig->GetComponent<CopyRotationManager>(); }
  // True only when both hands are marked; after a release that marks just one, this would read as
  // disarmed.
  bool Armed() const { return f.Mark(f.rig->lefthand)->ifAttackStatus && f.Mark(f.rig->righthand)->ifAttackStatus; }
  // Counters are filed under an object's name, so this string has to match the name given to
  // MakeFighter in SetUp.
  double Swings() const { return Telemetry::Counter("Fighter", "swings"); }
};

TEST_F(AttackTest, OneSwingPer1_2SecondsButEveryPressArms) {
  f.attack->Attack(true);
  EXPECT_TRUE(Follower()->ifStart);
  EXPECT_TRUE(Armed());
  f.attack->Attack(false);
  EXPECT_FALSE(Armed());

  Seconds(0.5);
  f.attack->Attack(true);  // still swinging: re-arms only
  EXPECT_TRUE(Armed());
  EXPECT_EQ(Swings(), 1);
  Seconds(0.6);  // 1.1 s: the swing ended at 0.9 s, the cool-down runs to 1.2 s
  EXPECT_FALSE(Follower()->ifStart);
  f.attack->Attack(true);
  EXPECT_EQ(Swings(), 1);
  EXPECT_FALSE(f.attack->IfJointAttack());
  // Brings the total to 1.22 s, just past the cool-down, so the next press counts as the second
  // swing.
  Seconds(0.12);
  EXPECT_TRUE(f.attack->IfJointAttack());
  f.attack->Attack(true);
  EXPECT_EQ(Swings(), 2);
  EXPECT_TRUE(Follower()->ifStart);
}

TEST_F(AttackTest, SwingsAlternateAndTheSwingingArmIsHeavy) {
  struct Swing {
    const char* trigger;
    bool leftHeavy;
    bool rightHeavy;
  };
  // The trigger's name and the heavy arm are opposite: "right" goes with a heavy left arm. The
  // third entry shows that the sides keep alternating rather than changing once.
  const Swing swings[] = {{"right", true, false}, {"left", false, true}, {"right", true, false}};
  for (const Swing& s : swings) {
    SCOPED_TRACE(s.trigger);
    f.attack->Attack(true);
    EXPECT_TRUE(f.rig->animator->IsTriggerSet(s.trigger));
    EXPECT_EQ(Mass(f.rig->chest), 20);
    // The hand's parent and grandparent are the two arm segments that gain weight, to 8 and 10;
    // the other arm stays at 1.
    EXPECT_EQ(Mass(ParentOf(f.rig->lefthand)), s.leftHeavy ? 8 : 1);
    EXPECT_EQ(Mass(ParentOf(ParentOf(f.rig->lefthand))), s.leftHeavy ? 10 : 1);
    EXPECT_EQ(Mass(ParentOf(f.rig->righthand)), s.rightHeavy ? 8 : 1);
    EXPECT_EQ(Mass(ParentOf(ParentOf(f.rig->righthand))), s.rightHeavy ? 10 : 1);
    // Stiffening, unlike weight, is not limited to the swinging side: one segment of each arm is
    // sampled here.
    EXPECT_EQ(Spring(ParentOf(f.rig->lefthand)), 100000);
    EXPECT_EQ(Spring(ParentOf(ParentOf(f.rig->righthand))), 100000);
    EXPECT_EQ(Spring(f.rig->chest), 300);  // not the player's fighter
    // Long enough to pass the 1.2 s cool-down, so the next round's press starts a new swing.
    Seconds(1.25);
    // Back to the rig's own tuning, targets reset.
    EXPECT_EQ(Mass(f.rig->chest), 5);
    EXPECT_EQ(Mass(ParentOf(f.rig->lefthand)), 1);
    EXPECT_EQ(Spring(f.rig->chest), 100);
    EXPECT_EQ(Spring(ParentOf(f.rig->lefthand)), 5);
    const Quaternion t = f.rig->chest->GetComponent<ConfigurableJoint>()->targetRotation;
    // The reset target is all zeros, not the identity rotation, whose w would be 1.
    EXPECT_EQ(t, Quaternion(0, 0, 0, 0));
  }
}

TEST_F(AttackTest, AllCutMakesBothArmsHeavy) {
  f.attack->SetAllCut(true);
  f.attack->Attack(true);
  for (const Ref<GameObject>& hand : {f.rig->lefthand, f.rig->righthand}) {
    EXPECT_EQ(Mass(ParentOf(hand)), 8);
    EXPECT_EQ(Mass(ParentOf(ParentOf(hand))), 10);
  }
}

TEST_F(AttackTest, ReleaseWhileDisabledLeavesTheMark) {
  f.attack->Attack(true);
  f.attack->ifAttack = false;
  f.attack->Attack(false);
  EXPECT_TRUE(Armed());
  // Waits out the cool-down, so that the disabled flag is the only thing left to prevent a second
  // swing.
  Seconds(1.3);
  f.attack->Attack(true);  // disabled: neither a swing nor a change of the mark
  EXPECT_EQ(Swings(), 1);
  f.attack->ifAttack = true;
  f.attack->Attack(false);
  EXPECT_FALSE(Armed());
}

TEST_F(AttackTest, AKnockedDownFighterGetsItsLegsBackWhenTheSwingEnds) {
  f.attack->Attack(true);
  // Limp legs are imitated by setting the hinge springs to 1, with no real knock-down. One second
  // later the swing has ended and both must be back at 3000.
  RoleGame::SetHingeJointDrive(f.rig->leftLeg.Get(), 1, 0, 0);
  RoleGame::SetHingeJointDrive(f.rig->rightLeg.Get(), 1, 0, 0);
  Seconds(1.0);
  EXPECT_EQ(LegSpring(f.rig->leftLeg), 3000);
  EXPECT_EQ(LegSpring(f.rig->rightLeg), 3000);
}

TEST_F(AttackTest, WithoutAnAnimatorTheSideStaysButTheSwingRuns) {
  f.rig->animator = nullptr;
  f.attack->Attack(true);
  EXPECT_FALSE(f.attack->IfCut());
  EXPECT_TRUE(Follower()->ifStart);
  EXPECT_EQ(Mass(ParentOf(f.rig->righthand)), 8);  // the "left" side's heavy arm, as the side never flipped
}

TEST_F(AttackTest, WithoutAPoseFollowerNoSwingButTheHandsAreArmed) {
  Follower()->SetEnabled(false);
  Destroy(Follower());
  Steps(1);
  f.attack->Attack(true);
  EXPECT_EQ(Swings(), 0);
  // No swing took place, so no cool-down started and the control still reports itself ready.
  EXPECT_TRUE(f.attack->IfJointAttack());
  EXPECT_TRUE(Armed());
}

TEST_F(AttackTest, ButtonAndSwitchForwardTheInput) {
  GameObject* ui = Make("AttackButton");
  auto* button = ui->AddComponent<ButtonAttackSingle>();
  PointerEventData press;
  button->OnPointerDown(press);  // unwired: nothing
  EXPECT_FALSE(Armed());
  button->attackSingle = f.attack;
  button->OnPointerDown(press);
  EXPECT_TRUE(Armed());
  EXPECT_EQ(Swings(), 1);
  button->OnPointerUp(press);
  EXPECT_FALSE(Armed());

  auto* toggle = ui->AddComponent<SetAttackControl>();
  toggle->attackControlSingle = f.attack;
  // The two SetAttack calls differ only in the first argument: with false the press leaves the
  // hands unarmed, with true it arms them.
  toggle->SetAttack(false, true);
  EXPECT_FALSE(f.attack->ifAttack);
  EXPECT_FALSE(Armed());
  toggle->SetAttack(true, true);
  EXPECT_TRUE(f.attack->ifAttack);
  EXPECT_TRUE(Armed());
}

// A trigger volume in front of the fighter, and a tagged body that can be moved in and out.
class TriggerAttackTest : public AttackTest {
 protected:
  TriggerAttackSingle* trigger = nullptr;
  Rigidbody* visitor = nullptr;

  // The zone is fully wired before its BuildScope closes, and only then is the visitor made. The
  // visitor starts at z = 8, well away from the zone, which spans z = 2.5 to 3.5.
  void Build(const std::string& visitorTag) {
    {
      BuildScope scope;
      GameObject* zone = Make("AttackZone", Vector3(0, 1, 3), f.root->transform());
      auto* box = zone->AddComponent<BoxCollider>();
      box->isTrigger = true;
      box->size = Vector3(1);
      trigger = zone->AddComponent<TriggerAttackSingle>();
      trigger->attackSingle = f.attack;
      trigger->tagList = std::vector<std::string>{"Enemy"};
      trigger->noGame = f.root;
    }
    visitor = FreeBody("Visitor", Vector3(0, 1, 8), 1);
    // Kinematic, so gravity and contacts cannot move it and it stays where MoveVisitor puts it.
    visitor->isKinematic = true;
    visitor->gameObject()->tag = visitorTag;
    Steps(2);
  }
  void MoveVisitor(const Vector3& p) {
    visitor->transform()->SetPosition(p);
    // Physics has to step before the trigger can notice that the visitor has entered or left.
    Steps(2);
  }
};

TEST_F(TriggerAttackTest, AnOccupantSwingsEvery1_2SecondsAndItsLeavingDisarms) {
  Build("Enemy");
  MoveVisitor(Vector3(0, 1, 3));
  EXPECT_TRUE(Armed());
  // The fourth swing would be due at 3.6 s, so exactly three fit.
  Seconds(3.0);  // swings at 0, 1.2 and 2.4 s
  EXPECT_EQ(Swings(), 3);
  MoveVisitor(Vector3(0, 1, 8));
  EXPECT_FALSE(Armed());
}

TEST_F(TriggerAttackTest, UnlistedTagsAndTheFightersOwnPartsCauseNothing) {
  // A part of the fighter's own sub-tree bearing a provoking tag.
  GameObject* own = Make("OwnProp", Vector3(0, 1, 8), f.root->transform());
  // This prop has the listed tag and would provoke a swing, but it sits below the root that Build
  // stores in noGame.
  own->tag = "Enemy";
  own->AddComponent<Rigidbody>()->isKinematic = true;
  own->AddComponent<SphereCollider>()->radius = 0.2f;
  Build("Friend");
  MoveVisitor(Vector3(0, 1, 3));
  // Both objects are now in the zone at once: one is ruled out by its tag, the other by its place
  // in the fighter's hierarchy.
  own->transform()->SetPosition(Vector3(0, 1, 3));
  Seconds(1.0);
  EXPECT_EQ(Swings(), 0);
  EXPECT_FALSE(Armed());
}

}  // namespace
