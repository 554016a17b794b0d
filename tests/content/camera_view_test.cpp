// The stage's view in seeded fights: the followed fighter in view and unblocked, the lens never
// inside a prop, the view over the living once the player is out; the name tags at one size on
// screen and never over each other or over the player.
#include <gtest/gtest.h>

#include <cmath>

#include "combat/volume_control_single.h"
#include "fighter/seats.h"
#include "content/content.h"
#include "match/camera_framing.h"
#include "match/camera_obstacles.h"
#include "match/camera_view_watch.h"
#include "match/name_tag_follow.h"
#include "match/name_tag_layout.h"
#include "platform/render/camera.h"
#include "platform/render/text_mesh.h"
#include "support/headless_engine.h"

namespace {

struct Brawl {
  HeadlessEngine engine;
  CameraObstacles props;
  int lensInside = 0;
  explicit Brawl(unsigned long long seed, int humans = 1) : engine(seed) {
    engine.Quiet();
    Content::RegisterAll();
    if (humans > 1) {
      MatchSetup setup;
      setup.stage = "ChallengeSingle1";
      for (int i = 0; i < humans; ++i) setup.seats.push_back({i, false, "auto"});
      MatchSetup::SetPending(setup);
    }
    EXPECT_TRUE(SceneManager::LoadSceneNow("ChallengeSingle1"));
    CameraViewWatch::Begin();
  }
  // Runs the fight tick by tick, sampling the view as the report does.
  template <class Each>
  void Run(float seconds, Each&& each) {
    for (int i = 0; i < static_cast<int>(seconds * 60); ++i) {
      engine.RunFrames(1);
      CameraViewWatch::SampleTick();
      if (i % 30 == 0) props.Refresh();
      if (Camera* cam = Camera::main()) lensInside += props.Inside(cam->transform()->position());
      each();
    }
  }
};

TEST(CameraView, TheFollowedFighterStaysInViewAndInSightAndTheLensOutOfProps) {
  // The player stands still and the AI comes for it: clinches and knock-downs; then the player
  // is out and the others fight on, to be watched.
  for (unsigned long long seed : {1ull, 3ull}) {
    Brawl b(seed);
    b.Run(14, [] {});
    GameObject* player = GameObject::Find("Player1");
    ASSERT_TRUE(player);
    if (auto* v = player->GetComponent<VolumeControlSingle>(); v->ifSurvival) v->PlayerDemise();
    b.Run(12, [] {});
    const CameraViewFigures& f = CameraViewWatch::Figures();
    ASSERT_GT(f.playingTicks, 600) << seed;
    ASSERT_GT(f.spectatingTicks, 60) << seed;  // the player went out
    EXPECT_LT(f.playerCutOff + f.playerBlocked, f.playingTicks / 100) << seed;
    EXPECT_LT(f.watchedCutOff + f.watchedBlocked, f.spectatingTicks / 20) << seed;
    EXPECT_EQ(b.lensInside, 0) << seed;
  }
}

// Two humans on one screen: the view over both never pulls in so far towards their middle that
// one of them drops off its edge or behind the lens.
TEST(CameraView, TwoHumansStayInViewWhileBothAreIn) {
  for (unsigned long long seed : {1ull, 2ull}) {
    Brawl b(seed, 2);
    ASSERT_EQ(Seats::Count(), 2);
    b.Run(20, [] {});
    const CameraViewFigures& f = CameraViewWatch::Figures();
    ASSERT_GT(f.playingTicks, 300) << seed;
    EXPECT_LT(f.playerCutOff, f.playingTicks / 100) << seed;
    EXPECT_EQ(b.lensInside, 0) << seed;
  }
}

TEST(CameraView, OnceThePlayerIsOutTheViewLeavesTheBodyForTheLiving) {
  Brawl b(2);
  b.Run(6, [] {});
  GameObject* player = GameObject::Find("Player1");
  ASSERT_TRUE(player);
  player->GetComponent<VolumeControlSingle>()->PlayerDemise();
  auto* framing = FindObjectOfType<CameraFraming>();
  ASSERT_TRUE(framing);
  b.Run(1, [] {});
  ASSERT_FALSE(framing->Framed().empty());
  for (GameObject* root : framing->Framed()) {
    EXPECT_NE(root, player);
    EXPECT_TRUE(root->GetComponent<VolumeControlSingle>()->ifSurvival);
  }
  EXPECT_EQ(CameraViewWatch::Figures().watchedCutOff, 0);
}

TEST(NameTags, OneSizeOnScreenAndNeverOverEachOtherOrThePlayer) {
  Brawl b(1);
  auto* layout = FindObjectOfType<NameTagLayout>();
  ASSERT_TRUE(layout);
  Camera* cam = Camera::main();
  ASSERT_TRUE(cam);
  const float screenH = Camera::ScreenSize().y;
  GameObject* player = GameObject::Find("Player1");
  int crowded = 0, laidOut = 0;
  b.Run(18, [&] {
    const auto& placed = layout->Last();
    for (size_t i = 0; i < placed.size(); ++i) {
      const NameTagLayout::Placed& a = placed[i];
      ++laidOut;
      // The name's em on screen: what it was given, whatever the camera's distance.
      auto* label = a.tag->GetComponent<TextMesh>();
      const Vector3 at = label->transform()->position();
      const Vector3 p0 = cam->WorldToScreenPoint(at);
      const Vector3 p1 = cam->WorldToScreenPoint(at + cam->transform()->up() * label->characterSize);
      EXPECT_NEAR(std::fabs(p1.y - p0.y), a.tag->nameHeight * screenH, 1.0f);
      if (const NameTagLayout::Box* body = layout->PlayerBody(); body && a.tag->fighter.Get() != player) {
        EXPECT_FALSE(a.at.Overlaps(*body)) << "a tag over the player";
      }
      for (size_t j = i + 1; j < placed.size(); ++j) {
        EXPECT_FALSE(a.at.Overlaps(placed[j].at)) << "tags overlap";
        crowded += a.wanted.Overlaps(placed[j].wanted);  // a clinch: over each other where they stood
      }
    }
  });
  EXPECT_GT(laidOut, 0);
  EXPECT_GT(crowded, 0);  // the fight brought tags together: they were pushed apart
}

}  // namespace
