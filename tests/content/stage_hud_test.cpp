// The stage's screen as a player meets it: banners and the result card when levels are decided
// or the time runs out, the card's buttons, a layout that fits phone shapes, and presentation
// that leaves the fight itself alone.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "combat/volume_control_single.h"
#include "content/content.h"
#include "frontend/impact_fx.h"
#include "frontend/stage_hud.h"
#include "match/crown_fade.h"
#include "match/camera_framing.h"
#include "match/name_tag_follow.h"
#include "match/name_tag_layout.h"
#include "match/ride_with_camera.h"
#include "match/level_content.h"
#include "match/stage_results.h"
#include "platform/engine.h"
#include "platform/render/camera.h"
#include "platform/render/text_mesh.h"
#include "platform/stored_settings.h"
#include "platform/telemetry.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"
#include "support/headless_engine.h"

namespace {

// Keeps the order in which the events were recorded, so a test can compare a whole sequence of
// banners at once.
std::vector<std::string> Details(const char* type) {
  std::vector<std::string> out;
  for (const TelemetryEvent& e : Telemetry::Events())
    if (e.type == type) out.push_back(e.detail);
  return out;
}

// A stage whose AI fighters stand still, with movement released.
void OpenStage(HeadlessEngine& engine, const char* stage) {
  // LevelInt is left as stored, so a test that needs the second level must set it before calling
  // this.
  Content::RegisterAll();
  ASSERT_TRUE(SceneManager::LoadSceneNow(stage));
  if (GameObject* ai = GameObject::Find("AIManager")) ai->SetActive(false);
  engine.RunSeconds(4.5f);
}

// Takes a fighter out directly, with no strike or fall, so a test picks who is left standing.
void Demise(const char* name) {
  GameObject* root = GameObject::Find(name);
  ASSERT_TRUE(root);
  root->GetComponent<VolumeControlSingle>()->PlayerDemise();
}

TEST(StageResults, WinThenLossBannersAndTheResultCardAfterTheSecondLevel) {
  HeadlessEngine engine(3);
  engine.Quiet();
  Telemetry::Clear();
  OpenStage(engine, "ChallengeSingle1");
  // Player1 is the only one left, which decides the level as a win.
  for (const char* ai : {"AI1", "AI2", "AI3"}) Demise(ai);
  engine.RunSeconds(0.5f);
  EXPECT_EQ(Details("banner"), std::vector<std::string>{"胜利"});
  GameObject* banner = GameObject::Find("Banner");
  ASSERT_TRUE(banner);
  engine.RunSeconds(2);
  EXPECT_FALSE(GameObject::Find("Banner"));  // about 2 s
  EXPECT_TRUE(Details("resultCard").empty());  // only after the second level

  engine.RunSeconds(3);  // the reload for level 2
  ASSERT_EQ(StoredSettings::GetInt("LevelInt"), 2);
  // The reload built the stage afresh, so the AI switched off in level 1 is running again and must
  // be stopped once more.
  if (GameObject* ai = GameObject::Find("AIManager")) ai->SetActive(false);
  engine.RunSeconds(4.5f);
  // This time AI1 survives, which makes the banner a loss and 电脑1 the champion on the card.
  for (const char* f : {"Player1", "AI2", "AI3"}) Demise(f);
  engine.RunSeconds(0.5f);
  EXPECT_EQ(Details("banner"), (std::vector<std::string>{"胜利", "失败"}));
  // Half a second after the decision only the banner may be up. The card has to be there 2 s
  // later, and its event recorded just once.
  EXPECT_TRUE(Details("resultCard").empty());
  EXPECT_FALSE(GameObject::Find("ResultCard"));
  engine.RunSeconds(2);
  ASSERT_EQ(Details("resultCard").size(), 1u);
  EXPECT_EQ(Details("resultCard").front(), "冠军  电脑1");
  ASSERT_TRUE(GameObject::Find("ResultCard"));
  auto* results = FindObjectOfType<StageResults>();
  ASSERT_TRUE(results && results->cardLines().size() == 6);
  EXPECT_EQ(results->cardLines()[1].front(), "玩家");
  EXPECT_EQ(results->cardLines().back().front().rfind("用时", 0), 0u);
  // Nobody presses: the lobby comes as the level flow says.
  engine.RunSeconds(6);
  ASSERT_TRUE(SceneManager::GetActiveScene());
  EXPECT_EQ(SceneManager::GetActiveScene()->name(), "GameLobbySingle");
}

TEST(StageResults, TheTimeRunningOutShowsItsBannerOverTheLoad) {
  HeadlessEngine engine(4);
  engine.Quiet();
  Telemetry::Clear();
  OpenStage(engine, "ChallengeSingle2");
  auto* level = FindObjectOfType<LevelContent>();
  ASSERT_TRUE(level);
  // The level timer's own routine, run short.
  level->StartCoroutine(level->OnTextMeshTime(GameObject::Find("Timer")->GetComponent<TextMesh>(), 1));
  // The routine was given 1, so 1.2 s carries the stage just past its end while the banner is
  // still fresh.
  engine.RunSeconds(1.2f);
  EXPECT_EQ(Details("banner"), std::vector<std::string>{"时间到"});
  EXPECT_TRUE(Details("resultCard").empty());
  EXPECT_TRUE(GameObject::Find("TimeUpBanner"));  // it outlives the stage
  engine.RunSeconds(2.5f);
  EXPECT_FALSE(GameObject::Find("TimeUpBanner"));
}

TEST(StageResults, TheCardsButtons) {
  struct Case {
    const char* button;
    const char* firstLoad;  // what the press loads
    const char* scene;      // where the game then is
  };
  const Case cases[] = {{"PlayAgain", "ToLoad1", "ChallengeSingle2"}, {"BackToLobby", "GameLobbySingle", "GameLobbySingle"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    HeadlessEngine engine(5);
    engine.Quiet();
    // With the level stored as 2, the win below ends the match and brings up the card.
    StoredSettings::SetInt("LevelInt", 2);
    // Deliberately a different stage from the one opened next. PlayAgain must lead back to
    // ChallengeSingle2, so a button that merely reused this stored name would fail.
    StoredSettings::SetString("levelString", "ChallengeSingle1");
    Telemetry::Clear();
    OpenStage(engine, "ChallengeSingle2");
    for (const char* f : {"AI1", "AI2", "AI3"}) Demise(f);
    engine.RunSeconds(2.5f);
    GameObject* card = GameObject::Find("ResultCard");
    ASSERT_TRUE(card);
    GameObject* button = GameObject::Find(c.button);
    ASSERT_TRUE(button);
    // Invokes the handler directly, so this covers what the button does and not whether a pointer
    // can reach it.
    button->GetComponent<Button>()->onClick.Invoke();
    engine.RunSeconds(1);
    std::vector<std::string> loads;
    for (const TelemetryEvent& e : Telemetry::Events())
      if (e.type == "sceneLoad") loads.push_back(e.subject);
    // Telemetry was cleared just before OpenStage, so loads[0] is the stage itself and loads[1]
    // the first load after the press. For PlayAgain that is ToLoad1, with the stage following
    // within the same second.
    ASSERT_GE(loads.size(), 2u);
    EXPECT_EQ(loads[1], c.firstLoad);
    // Both buttons leave the match, so the next one starts from level 1.
    EXPECT_EQ(StoredSettings::GetInt("LevelInt"), 1);
    ASSERT_TRUE(SceneManager::GetActiveScene());
    EXPECT_EQ(SceneManager::GetActiveScene()->name(), c.scene);
  }
}

// Touch screens have no Esc: the stage's pause button asks the window layer for its menu, once.
TEST(StageHud, ThePauseButtonAsksForThePauseMenu) {
  HeadlessEngine engine(9);
  engine.Quiet();
  OpenStage(engine, "ChallengeSingle1");
  // Shows that no request is left over, so the true below can only come from the click. Taking a
  // request also consumes it, hence the false after it.
  EXPECT_FALSE(Application::TakePauseRequest());
  engine.Click("PauseButton");
  EXPECT_TRUE(Application::TakePauseRequest());
  EXPECT_FALSE(Application::TakePauseRequest());
}

// Every named widget inside the safe area, none over another, touch buttons a thumb wide.
TEST(StageHudLayout, FitsPhoneShapesInsideTheSafeArea) {
  struct Case {
    const char* what;
    Vector2 screen;
    Canvas::SafeInsets insets;
  };
  const Case cases[] = {
      {"16:9", {1920, 1080}, {}},
      {"19.5:9", {2340, 1080}, {}},
      {"4:3", {1440, 1080}, {}},
      {"19.5:9 with a notch and a home bar", {2340, 1080}, {132, 0, 132, 63}},
      {"16:9 small", {1280, 720}, {}},
  };
  const char* names[] = {"Joystick", "AttackButton", "JumpButton", "SkillButton", "Help", "Status", "Counter",
                         "CrownTimer", "Switch", "Countdown", "StrikeHint", "RuleHint", "StageName", "PauseButton"};
  // One stage serves all the shapes; only the safe area and the layout change between cases.
  HeadlessEngine engine(6);
  engine.Quiet();
  OpenStage(engine, "ChallengeSingle1");
  auto* hud = FindObjectOfType<StageHud>();
  ASSERT_TRUE(hud);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The insets go in before Layout, so that the widgets are placed for this case's safe area and
    // not the previous one's.
    Canvas::SetSafeArea(c.insets);
    hud->Layout(c.screen);
    Canvas* canvas = hud->canvas.Get();
    const UiRect safe = canvas->SafeRectFor(c.screen);
    std::vector<std::pair<std::string, UiRect>> rects;
    for (const char* n : names) {
      GameObject* go = GameObject::Find(n);
      if (!go) {  // hidden ones too: look them up by the hud's references
        // Only these four may be hidden at this point. Any other name that Find misses fails the
        // assertion below.
        for (GameObject* w : {hud->countdown.Get(), hud->strikeHint.Get(), hud->ruleHint.Get(), hud->crownTimer.Get()})
          if (w && w->name == n) go = w;
      }
      ASSERT_TRUE(go) << n;
      // Measured for the case's screen, not the engine's own. The half unit of slack below absorbs
      // rounding.
      const UiRect r = go->GetComponent<RectTransform>()->CanvasRect(c.screen);
      EXPECT_GE(r.x, safe.x - 0.5f) << n;
      EXPECT_GE(r.y, safe.y - 0.5f) << n;
      EXPECT_LE(r.x + r.width, safe.x + safe.width + 0.5f) << n;
      EXPECT_LE(r.y + r.height, safe.y + safe.height + 0.5f) << n;
      rects.emplace_back(n, r);
    }
    // Starting j at i + 1 visits each pair once: 14 names make 91 pairs.
    for (size_t i = 0; i < rects.size(); ++i)
      for (size_t j = i + 1; j < rects.size(); ++j) {
        const UiRect& a = rects[i].second;
        const UiRect& b = rects[j].second;
        // Rectangles that share an edge count as apart: one from 0 to 100 and the next starting at
        // 100 pass.
        const bool apart = a.x + a.width <= b.x || b.x + b.width <= a.x || a.y + a.height <= b.y || b.y + b.height <= a.y;
        // The stage's name hangs under the status line by design.
        if (rects[i].first == "Status" && rects[j].first == "StageName") continue;
        // The exemption above matches one order only, so Status has to stay ahead of StageName in
        // the names list.
        EXPECT_TRUE(apart) << rects[i].first << " overlaps " << rects[j].first;
      }
    // Nine millimetres in pixels, which is why the buttons are measured with ScreenRect here and
    // not in canvas units. The shorter side has to reach it.
    const float thumb = 9 * Canvas::PixelsPerMillimetre();
    for (const char* n : {"AttackButton", "JumpButton", "SkillButton", "PauseButton"}) {
      const PixelRect px = GameObject::Find(n)->GetComponent<RectTransform>()->ScreenRect(c.screen);
      EXPECT_GE(std::min(px.width, px.height), thumb - 0.5f) << n;
    }
    // The stick well clear of 跳跃: at least a margin between them.
    const UiRect pad = GameObject::Find("Joystick")->GetComponent<RectTransform>()->CanvasRect(c.screen);
    const UiRect jump = GameObject::Find("JumpButton")->GetComponent<RectTransform>()->CanvasRect(c.screen);
    // Measured from the stick's right edge to the button's left, so a stick placed to the right of
    // the button fails as well.
    EXPECT_GE(jump.x - (pad.x + pad.width), hud->margin);
  }
  // The safe area is static and would otherwise carry over into later tests.
  Canvas::SetSafeArea({});
}

TEST(StageHudView, TheTimerRidesAtTheTopCentreOfTheView) {
  HeadlessEngine engine(7);
  engine.Quiet();
  OpenStage(engine, "ChallengeSingle1");
  Camera* cam = Camera::main();
  ASSERT_TRUE(cam);
  GameObject* timer = GameObject::Find("Timer");
  ASSERT_TRUE(timer);
  // Three samples 1.5 s apart show that the timer keeps its place as time passes, not just on one
  // frame.
  for (int i = 0; i < 3; ++i) {
    engine.RunSeconds(1.5f);
    const Vector3 p = cam->WorldToScreenPoint(timer->transform()->position());
    const Vector2 screen = Camera::ScreenSize();
    // The point must lie in front of the camera; one behind it could still project to plausible x
    // and y.
    EXPECT_GT(p.z, 0);
    EXPECT_NEAR(p.x, screen.x / 2, screen.x * 0.01f);
    EXPECT_GT(p.y, screen.y * 0.85f);
    // Screen y grows upwards. On a 1920 by 1080 screen the timer must lie between 918 and about
    // 1048, and within 19 pixels of x = 960.
    EXPECT_LT(p.y, screen.y * 0.97f);  // not clipped at the top
  }
}

// The same seed with and without the presentation (HUD, impact, results, view helpers)
// gives the same fight.
TEST(StagePresentation, LeavesASeededFightAsItWas) {
  using Row = std::tuple<long long, std::string, std::string, std::string>;
  // Both runs use the same seed and differ only in the components switched off. The load is
  // checked with EXPECT because ASSERT returns without a value and cannot be used in a lambda that
  // returns rows.
  auto run = [](bool presentation) {
    HeadlessEngine engine(11);
    engine.Quiet();
    Telemetry::Clear();
    Content::RegisterAll();
    EXPECT_TRUE(SceneManager::LoadSceneNow("ChallengeSingle1"));
    if (!presentation)
      for (const auto& go : SceneManager::GetActiveScene()->objects())
        for (const auto& c : go->components()) {
          Component* k = c.get();
          // Switched off before the first frame runs, but left on their objects, so the scene's
          // contents are otherwise the same in both runs.
          if (dynamic_cast<StageHud*>(k) || dynamic_cast<StageResults*>(k) || dynamic_cast<ImpactFx*>(k) ||
              dynamic_cast<RideWithCamera*>(k) || dynamic_cast<CrownFade*>(k) || dynamic_cast<NameTagFollow*>(k) ||
              dynamic_cast<CameraFraming*>(k) || dynamic_cast<NameTagLayout*>(k))
            k->SetEnabled(false);
        }
    engine.RunSeconds(25);
    std::vector<Row> rows;
    // Banner, card and sound events report what is shown or heard, so they may differ between the
    // runs. Times are rounded to whole milliseconds: 1.2346 s becomes 1235.
    for (const TelemetryEvent& e : Telemetry::Events())
      if (e.type != "banner" && e.type != "resultCard" && e.type != "sound")
        rows.emplace_back(static_cast<long long>(e.time * 1000 + 0.5), e.type, e.subject, e.detail);
    return rows;
  };
  const std::vector<Row> with = run(true);
  const std::vector<Row> without = run(false);
  // Guards the comparison below, since two runs in which nobody fell could match without proving
  // much.
  size_t knockDowns = 0;
  for (const Row& r : with) knockDowns += std::get<1>(r) == "knockDown";
  EXPECT_GT(knockDowns, 0u);  // a real fight, with impacts to show
  // Compares every remaining event in order, so a single knock-down shifted by a few milliseconds
  // is enough to fail.
  EXPECT_EQ(with, without);
}

}  // namespace
