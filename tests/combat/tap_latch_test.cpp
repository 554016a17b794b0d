// The strike input's latch: a tap keeps the hands armed for the swing when "轻点出拳" is on, a
// long press for as long as it lasts, and with the setting off a release disarms at once.
#include "combat/button_attack_single.h"
#include "combat/tap_latch.h"
#include "combat_fixture.h"
#include "platform/stored_settings.h"
#include "platform/ui/pointer_events.h"

namespace {

class TapLatchTest : public CombatTest {
 protected:
  Fighter f;
  TapLatch* latch = nullptr;

  void SetUp() override {
    CombatTest::SetUp();
    Ground();
    f = MakeFighter("Fighter", RoleType::Boxer, Vector3(0));
    latch = f.root->AddComponent<TapLatch>();
    latch->attack = f.attack;
    Steps(2);
  }
  bool Armed() const { return f.Mark(f.rig->lefthand)->ifAttackStatus && f.Mark(f.rig->righthand)->ifAttackStatus; }
};

TEST_F(TapLatchTest, HowLongTheHandsStayArmed) {
  struct Case {
    const char* what;
    bool tapToStrike;
    double hold;        // seconds between press and release (one step: a tap)
    double armedAt;     // still armed at this time after the press ...
    double disarmedAt;  // ... and no longer at this one
  };
  const Case cases[] = {
      {"tap, setting on: the swing's 0.9 s", true, 0.02, 0.84, 0.96},
      {"long press, setting on: as long as it lasts", true, 1.5, 1.44, 1.54},
      {"tap, setting off: released at once", false, 0.02, 0.0, 0.04},
      {"long press, setting off", false, 1.5, 1.44, 1.54},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Seconds(1.5);  // any earlier swing and cool-down are over
    latch->tapToStrike = c.tapToStrike;
    double t = 0;
    latch->Press();
    bool released = false;
    bool armedThen = false, armedLater = true;
    while (t < c.disarmedAt + 1e-6) {
      if (!released && t + 1e-6 >= c.hold) {
        latch->Release();
        released = true;
      }
      if (std::abs(t - c.armedAt) < 0.011) armedThen = Armed() || c.armedAt == 0;
      Steps(1);
      t += Time::fixedDeltaTime;
    }
    if (!released) latch->Release();
    armedLater = Armed();
    EXPECT_TRUE(armedThen);
    EXPECT_FALSE(armedLater);
    EXPECT_FALSE(latch->Holding());
  }
}

TEST_F(TapLatchTest, APressDuringTheHeldBackReleaseKeepsItsOwnRelease) {
  latch->tapToStrike = true;
  latch->Press();
  Steps(1);
  latch->Release();
  Seconds(0.4);
  latch->Press();  // a second press while the first tap is still latched
  Seconds(0.7);    // past the first tap's swing end
  EXPECT_TRUE(Armed());
  latch->Release();  // held 0.7 s: latched until 0.9 s after the second press
  Seconds(0.1);
  EXPECT_TRUE(Armed());
  Seconds(0.2);
  EXPECT_FALSE(Armed());
}

TEST_F(TapLatchTest, TheButtonGoesThroughTheLatchAndTheSettingKeyTurnsItOn) {
  EXPECT_FALSE(TapLatch::SettingOn());
  StoredSettings::SetInt("TapToStrike", 1);
  EXPECT_TRUE(TapLatch::SettingOn());
  latch->tapToStrike = TapLatch::SettingOn();
  auto* button = Make("AttackButton")->AddComponent<ButtonAttackSingle>();
  button->attackSingle = f.attack;
  button->latch = latch;
  PointerEventData e;
  button->OnPointerDown(e);
  Steps(1);
  button->OnPointerUp(e);
  EXPECT_TRUE(Armed());
  Seconds(0.5);
  EXPECT_TRUE(Armed());
  Seconds(0.5);
  EXPECT_FALSE(Armed());
}

}  // namespace
