// The lobby, the fighter choice, the settings panel and the loading screen at phone and desktop
// shapes, with and without safe-area margins: every named widget inside the safe area, none
// overlapping another, touch buttons at least 9 mm tall.
#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <vector>

#include "content/content.h"
#include "platform/stored_settings.h"
#include "platform/ui/canvas.h"
#include "platform/ui/event_system.h"
#include "platform/ui/rect_transform.h"
#include "support/headless_engine.h"

namespace {

struct Shape {
  const char* name;
  Vector2 size;
  float pxPerMm;
  Canvas::SafeInsets safe;
};
// Readable test names in CTest's list instead of a byte dump.
void PrintTo(const Shape& s, std::ostream* os) { *os << s.name; }

const Shape kShapes[] = {
    {"16:9 desktop", {1920, 1080}, 3.8f, {}},
    {"16:9 small window", {800, 450}, 3.8f, {}},
    {"19.5:9 phone", {2340, 1080}, 16.0f, {}},
    {"19.5:9 phone with a notch and a home bar", {2340, 1080}, 16.0f, {132, 0, 132, 63}},
    {"4:3 tablet", {2048, 1536}, 10.4f, {}},
    {"4:3 tablet with margins", {1024, 768}, 5.2f, {40, 40, 40, 40}},
};

class LobbyLayoutTest : public ::testing::TestWithParam<Shape> {
 protected:
  void SetUp() override {
    const Shape& s = GetParam();
    Canvas::SetScreenSize(s.size);
    Canvas::SetPixelsPerMillimetre(s.pxPerMm);
    Canvas::SetSafeArea(s.safe);
  }
  void TearDown() override {
    Canvas::SetScreenSize({1920, 1080});
    Canvas::SetPixelsPerMillimetre(16);
    Canvas::SetSafeArea({});
  }

  // Each widget inside the safe area and clear of every other one.
  static void ExpectLaidOut(const std::vector<std::string>& names, const std::vector<std::string>& touch = {}) {
    GameObject* any = GameObject::Find(names.front());
    ASSERT_NE(any, nullptr) << names.front();
    Canvas* canvas = any->GetComponent<RectTransform>()->rootCanvas();
    ASSERT_NE(canvas, nullptr);
    const Vector2 screen = Canvas::ScreenSize();
    const UiRect safe = canvas->SafeRectFor(screen);
    const float eps = 0.5f;
    std::vector<UiRect> rects;
    for (const std::string& n : names) {
      GameObject* go = GameObject::Find(n);
      ASSERT_NE(go, nullptr) << n;
      const UiRect r = go->GetComponent<RectTransform>()->CanvasRect();
      EXPECT_GE(r.x, safe.x - eps) << n;
      EXPECT_GE(r.y, safe.y - eps) << n;
      EXPECT_LE(r.x + r.width, safe.x + safe.width + eps) << n;
      EXPECT_LE(r.y + r.height, safe.y + safe.height + eps) << n;
      rects.push_back(r);
    }
    for (size_t i = 0; i < rects.size(); ++i)
      for (size_t j = i + 1; j < rects.size(); ++j) {
        const UiRect& a = rects[i];
        const UiRect& b = rects[j];
        const bool apart = a.x + a.width <= b.x + eps || b.x + b.width <= a.x + eps || a.y + a.height <= b.y + eps ||
                           b.y + b.height <= a.y + eps;
        EXPECT_TRUE(apart) << names[i] << " overlaps " << names[j];
      }
    const float unitsPerMm = Canvas::PixelsPerMillimetre() / canvas->ScaleFor(screen);
    for (const std::string& n : touch) {
      GameObject* go = GameObject::Find(n);
      ASSERT_NE(go, nullptr) << n;
      EXPECT_GE(go->GetComponent<RectTransform>()->CanvasRect().height, 9 * unitsPerMm - eps) << n;
    }
  }

};

TEST_P(LobbyLayoutTest, EveryScreenFitsTheSafeArea) {
  Content::RegisterAll();
  HeadlessEngine engine;
  engine.Quiet();
  ASSERT_TRUE(SceneManager::LoadSceneNow("GameLobbySingle"));
  engine.RunFrames(2);
  const std::vector<std::string> stageButtons = {"Stage1",     "Stage2",   "RandomStage", "LocalPlay",
                                                 "ChooseRole", "Settings", "Quit"};
  std::vector<std::string> main = {"Title", "Subtitle", "Mute", "Replays", "NetworkInfo"};
  main.insert(main.end(), stageButtons.begin(), stageButtons.end());
  ExpectLaidOut(main, stageButtons);

  engine.Click("ChooseRole");
  engine.RunFrames(1);
  std::vector<std::string> roles = {"RoleHeader", "RoleBack", "Mute"};
  std::vector<std::string> kindButtons = {"RoleBack"};
  for (const char* kind : {"Chef", "Doctor", "RecreationalYouth", "Boxer", "Ninja", "Armor"}) {
    roles.push_back(std::string("Kind") + kind);
    roles.push_back(std::string("Skill") + kind);
    kindButtons.push_back(std::string("Kind") + kind);
  }
  ExpectLaidOut(roles, kindButtons);
  engine.Click("RoleBack");

  engine.Click("LocalPlay");
  engine.RunFrames(1);
  ExpectLaidOut({"LocalPlayHeader", "LocalPlayStatus", "LocalSeat1", "LocalSeat4", "LocalPlayStart", "LocalPlayBack"},
                {"LocalPlayStart", "LocalPlayBack"});
  engine.Click("LocalPlayBack");
  engine.Click("Replays");
  engine.RunFrames(1);
  ExpectLaidOut({"ReplayHeader", "ReplayNone", "ReplayBack"}, {"ReplayBack"});
  engine.Click("ReplayBack");

  engine.Click("Settings");
  engine.RunSeconds(0.6f);  // slid all the way in
  ExpectLaidOut({"SettingsPanel", "Mute"});
  ExpectLaidOut({"SettingsTitle", "SliderSFXLabel", "SliderSFX", "SliderBGMLabel", "SliderBGM", "TapToStrikeName",
                 "TapToStrike", "SettingsClose"});

  StoredSettings::SetString("levelString", "ChallengeSingle1");
  ASSERT_TRUE(SceneManager::LoadSceneNow("ToLoad1"));  // looked at before it moves on
  ExpectLaidOut({"Title", "Stage", "Slider", "Tip"});
}

INSTANTIATE_TEST_SUITE_P(Shapes, LobbyLayoutTest, ::testing::ValuesIn(kShapes),
                         [](const ::testing::TestParamInfo<Shape>& info) { return std::to_string(info.index); });

}  // namespace
