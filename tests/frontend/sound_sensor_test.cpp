/*
 * Checks the emitters that look at their condition at regular intervals, playing while a key is
 * held, a zone is occupied or a foot touches the ground. Key state comes from InputState, while
 * the IfTrigger and IfCollision sensors sit on the objects handed to the emitter. Run collects the
 * time of each play, and the tests judge the number of plays and the gaps between them.
 */
#include "core/if_collision.h"
#include "core/if_trigger.h"
#include "frontend/collision_sound.h"
#include "frontend/key_collision_sound.h"
#include "frontend/key_trigger_sound.h"
#include "frontend/trigger_sound.h"
#include "sound_fixture.h"

namespace {

using HeldKeySoundTest = SoundTest;

TEST_F(HeldKeySoundTest, HoldingWPlaysAtEveryCheckUntilReleased) {
  auto* sound = Speaker()->AddComponent<KeyTriggerSound>();
  sound->audioClip = clip;
  Run(0.02);  // started: checks at t = 0.02, 0.32, 0.62, ...
  const double start = Time::timeAsDouble;
  Run(0.1);
  InputState::OnKey(KeyCode::W, true);
  // The release at 0.95 comes after the checks at 0.3, 0.6 and 0.9 from the start, which gives
  // exactly three plays.
  RunTo(start + 0.95);
  InputState::OnKey(KeyCode::W, false);
  RunTo(start + 2);
  ASSERT_EQ(plays.size(), 3u);
  EXPECT_NEAR(plays[0] - start, 0.3, 0.021);
  EXPECT_NEAR(plays[2] - plays[1], 0.3, 0.021);
  InputState::OnKey(KeyCode::S, true);
  // The window runs from 2.0 to 2.35 after the start and holds one check, at 2.1.
  Run(0.35);
  EXPECT_EQ(plays.size(), 4u);
}

class ZoneSoundTest : public SoundTest {
 protected:
  // A trigger zone with its sensor, and a body sitting inside it (or not).
  GameObject* Zone(float x, bool occupied) {
    BuildScope scope;
    GameObject* zone = Make("Zone", Vector3(x, 1, 0));
    auto* box = zone->AddComponent<BoxCollider>();
    box->isTrigger = true;
    box->size = Vector3(1);
    zone->AddComponent<IfTrigger>();
    // Kinematic, so gravity cannot pull the guest out of the zone.
    if (occupied) FreeBody("Guest", Vector3(x, 1, 0), 1)->isKinematic = true;
    return zone;
  }
};

TEST_F(ZoneSoundTest, EveryOccupiedZonePlaysOnceAtEachCheckWhileWOrSIsHeld) {
  auto* sound = Speaker()->AddComponent<TriggerSound>();
  sound->audioClip = clip;
  // The null entry and the empty zone must add nothing and must not stop the zones listed after
  // them, leaving three plays per check.
  sound->objects = std::vector<Ref<GameObject>>{Zone(0, true), Zone(3, true), nullptr, Zone(6, true), Zone(9, false)};
  Run(0.3);
  EXPECT_TRUE(plays.empty());  // no key
  InputState::OnKey(KeyCode::S, true);
  Run(1.0);
  InputState::OnKey(KeyCode::S, false);
  Run(0.5);
  // A whole number of threes also keeps plays[i + 2] inside the list in the loop below.
  ASSERT_EQ(plays.size() % 3, 0u);
  ASSERT_GE(plays.size(), 9u);
  for (size_t i = 0; i < plays.size(); i += 3) {
    EXPECT_EQ(plays[i], plays[i + 2]);  // three together
    if (i > 0) {
      // The first plays of neighbouring groups lie one check interval of 0.25 s apart.
      EXPECT_NEAR(plays[i] - plays[i - 3], 0.25, 0.021);
    }
  }
}

class ContactSoundTest : public SoundTest {
 protected:
  // Two feet on the ground, each with a contact sensor.
  std::vector<Rigidbody*> feet;
  void Feet(const std::string& groundTag = "Floor") {
    BuildScope scope;
    Ground(groundTag);
    for (float x : {-0.3f, 0.3f}) {
      Rigidbody* foot = FreeBody("Foot", Vector3(x, 0.2f, 0), 5, true);
      foot->gameObject()->AddComponent<IfCollision>();
      feet.push_back(foot);
    }
  }
  std::vector<Ref<GameObject>> FeetObjects() const {
    std::vector<Ref<GameObject>> out;
    for (Rigidbody* f : feet) out.emplace_back(f->gameObject());
    return out;
  }
  // Gravity and speed are removed as well as the height changed, so the feet stay in the air and
  // do not fall back into contact.
  void LiftFeet() {
    for (Rigidbody* f : feet) {
      f->useGravity = false;
      f->SetVelocity(Vector3(0));
      f->transform()->SetPosition(f->transform()->position() + Vector3(0, 3, 0));
    }
  }
};

TEST_F(ContactSoundTest, TouchingAListedTagPlaysAtMostEveryHalfSecond) {
  struct Case {
    const char* groundTag;
    std::vector<std::string> tags;
    bool plays;
  };
  // A matching tag, a ground whose tag is not listed, and an empty list, which matches nothing.
  const Case cases[] = {{"Floor", {"Floor"}, true}, {"Stage", {"Floor"}, false}, {"Floor", {}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.groundTag);
    SceneManager::LoadSceneNow("FighterTestScene");
    // The feet are raw pointers into the scene just replaced, so they must be dropped before new
    // ones are added.
    feet.clear();
    plays.clear();
    Feet(c.groundTag);
    auto* sound = Speaker()->AddComponent<CollisionSound>();
    sound->audioClip = clip;
    sound->objects = FeetObjects();
    sound->tagList = c.tags;
    Run(2.0);
    if (!c.plays) {
      EXPECT_TRUE(plays.empty());
      continue;
    }
    // Plays at least 0.5 s apart fit about four times into 2 s; three allows for the time until
    // first contact.
    ASSERT_GE(plays.size(), 3u);
    ASSERT_LE(plays.size(), 4u);
    for (size_t i = 1; i < plays.size(); ++i) EXPECT_GE(plays[i] - plays[i - 1], 0.5 - 1e-6);
  }
}

TEST_F(ContactSoundTest, HeldKeyAndAFootDownPlayEvery0_3SecondsAndFeetInTheAirFallSilent) {
  Feet();
  auto* sound = Speaker()->AddComponent<KeyCollisionSound>();
  sound->audioClip = clip;
  sound->objects = FeetObjects();
  sound->keyList = std::vector<KeyCode>{KeyCode::A, KeyCode::D};
  Run(0.5);
  EXPECT_TRUE(plays.empty());
  InputState::OnKey(KeyCode::D, true);
  const double held = Time::timeAsDouble;
  Run(1.5);
  // 1.5 s holds about five intervals of 0.3 s, so four leaves room for where the first check
  // falls.
  EXPECT_GE(PlaysBetween(held, held + 1.5), 4);
  for (size_t i = 1; i < plays.size(); ++i) EXPECT_NEAR(plays[i] - plays[i - 1], 0.3, 0.021);
  LiftFeet();
  const double lifted = Time::timeAsDouble;
  Run(1.5);
  // Counting starts 0.35 s after the lift, a little over one interval, so a play already due is
  // not held against the emitter.
  EXPECT_EQ(PlaysBetween(lifted + 0.35, lifted + 1.5), 0);
}

TEST_F(ContactSoundTest, WithoutSensorsOnlyTheKeysMatter) {
  auto* sound = Speaker()->AddComponent<KeyCollisionSound>();
  sound->audioClip = clip;
  // The objects list stays unset, so the held key alone has to be enough.
  sound->keyList = std::vector<KeyCode>{KeyCode::A};
  Run(0.1);
  InputState::OnKey(KeyCode::A, true);
  Run(1.0);
  EXPECT_GE(plays.size(), 3u);
}

}  // namespace
