// The lobby, the fighter choice, the settings panel and the loading screen at phone and desktop
// shapes, with and without safe-area margins: every named widget inside the safe area, none
// overlapping another, every touch target (button or slider) at least 9 mm either way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "content/content.h"
#include "platform/stored_settings.h"
#include "platform/game_object.h"
#include "platform/ui/canvas.h"
#include "platform/ui/event_system.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/selectable.h"
#include "platform/ui/ui_walk.h"
#include "online/room_code.h"
#include "support/headless_engine.h"

namespace {

// One screen to lay out: size and safe-area margins are both in device pixels, and pxPerMm turns
// the 9 mm touch minimum into pixels for that screen.
struct Shape {
  const char* name;
  Vector2 size;
  float pxPerMm;
  Canvas::SafeInsets safe;
};
// Readable test names in CTest's list instead of a byte dump.
void PrintTo(const Shape& s, std::ostream* os) { *os << s.name; }

// A phone's CSS pixels at its pixel ratio, 160 CSS pixels an inch, with its safe-area insets.
constexpr Shape Phone(const char* name, float w, float h, float ratio, Canvas::SafeInsets css) {
  // Size, density and insets all grow by the same ratio, so the physical size stays put. At ratio
  // 3, 844x390 becomes 2532x1170 at about 18.9 px per mm, and a 47 px side inset becomes 141 px.
  return {name, {w * ratio, h * ratio}, 160 / 25.4f * ratio,
          {css.left * ratio, css.top * ratio, css.right * ratio, css.bottom * ratio}};
}

// The Phone() rows take CSS pixels, the plain rows device pixels. Density matters as much as size:
// 9 mm is about 34 px on the 3.8 px/mm desktop but 144 px on the 16 px/mm phone.
const Shape kShapes[] = {
    Phone("844x390@3 notch and home bar", 844, 390, 3, {47, 0, 47, 21}),
    Phone("667x375@2", 667, 375, 2, {}),
    Phone("915x412@2.6 camera hole", 915, 412, 2.625f, {28, 0, 0, 0}),
    Phone("1180x820@2 tablet home bar", 1180, 820, 2, {0, 0, 0, 20}),
    Phone("740x360@4 rounded corners", 740, 360, 4, {24, 0, 24, 0}),
    {"16:9 desktop", {1920, 1080}, 3.8f, {}},
    {"16:9 small window", {800, 450}, 3.8f, {}},
    {"19.5:9 phone", {2340, 1080}, 16.0f, {}},
    {"19.5:9 phone with a notch and a home bar", {2340, 1080}, 16.0f, {132, 0, 132, 63}},
    {"4:3 tablet", {2048, 1536}, 10.4f, {}},
    {"4:3 tablet with margins", {1024, 768}, 5.2f, {40, 40, 40, 40}},
};

// Runs the test body once per Shape; the helpers measure whatever screen SetUp has put into
// Canvas.
class LobbyLayoutTest : public ::testing::TestWithParam<Shape> {
 protected:
  void SetUp() override {
    const Shape& s = GetParam();
    Canvas::SetScreenSize(s.size);
    Canvas::SetPixelsPerMillimetre(s.pxPerMm);
    Canvas::SetSafeArea(s.safe);
  }
  // The Canvas settings are static and outlive the test, so they go back to fixed values here;
  // otherwise a later test in the same process would inherit this shape.
  void TearDown() override {
    Canvas::SetScreenSize({1920, 1080});
    Canvas::SetPixelsPerMillimetre(16);
    Canvas::SetSafeArea({});
  }

  // Each widget inside the safe area and clear of every other one.
  static void ExpectLaidOut(const std::vector<std::string>& names, const std::vector<std::string>& touch = {}) {
    // The list must not be empty. Its first widget's root canvas supplies the safe area and scale
    // for every other name, so one call should only mix widgets measured in that canvas's units. A
    // failed ASSERT leaves this helper, not the test that called it.
    GameObject* any = GameObject::Find(names.front());
    ASSERT_NE(any, nullptr) << names.front();
    Canvas* canvas = any->GetComponent<RectTransform>()->rootCanvas();
    ASSERT_NE(canvas, nullptr);
    const Vector2 screen = Canvas::ScreenSize();
    const UiRect safe = canvas->SafeRectFor(screen);
    // Half a canvas unit of slack, so rounding and edges that just touch don't fail.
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
        // Two boxes are clear of each other once a gap exists on either axis. With a ending at x =
        // 100, b may start at 99.6 (100 <= 100.1) but not at 99.4, unless they are apart
        // vertically.
        const bool apart = a.x + a.width <= b.x + eps || b.x + b.width <= a.x + eps || a.y + a.height <= b.y + eps ||
                           b.y + b.height <= a.y + eps;
        EXPECT_TRUE(apart) << names[i] << " overlaps " << names[j] << ": " << a.x << "," << a.y << " " << a.width << "x"
                           << a.height << " and " << b.x << "," << b.y << " " << b.width << "x" << b.height;
      }
    // Pixels per millimetre over pixels per canvas unit. At 16 px/mm and a scale of 1.5 that is
    // 10.67 units, so 9 mm asks for a height of 96 units, less the slack.
    const float unitsPerMm = Canvas::PixelsPerMillimetre() / canvas->ScaleFor(screen);
    for (const std::string& n : touch) {
      GameObject* go = GameObject::Find(n);
      ASSERT_NE(go, nullptr) << n;
      EXPECT_GE(go->GetComponent<RectTransform>()->CanvasRect().height, 9 * unitsPerMm - eps) << n;
    }
  }

  // Every button and slider on screen, 9 mm and more each way (RAGBRAWL_TOUCH_TABLE=1 prints
  // their sizes). Returns their names.
  static std::vector<std::string> ExpectThumbSized(const char* screenName) {
    std::vector<std::string> names;
    const float pxPerMm = Canvas::PixelsPerMillimetre();
    // Only the variable's presence counts: setting it to 0 prints the table too.
    const bool print = std::getenv("RAGBRAWL_TOUCH_TABLE") != nullptr;
    UiWalk::Visit(Canvas::ScreenSize(), [&](const UiWalk::Node& node) {
      auto* target = node.gameObject->GetComponent<Selectable>();
      if (!target || !target->enabled() || !node.interactable) return;
      const PixelRect& r = node.screenRect;  // a panel slid away is off the screen
      // Drops only targets wholly outside the screen; one that is partly visible is still
      // measured.
      if (r.x >= node.screenSize.x || r.y >= node.screenSize.y || r.x + r.width <= 0 || r.y + r.height <= 0) return;
      const float w = node.screenRect.width / pxPerMm, h = node.screenRect.height / pxPerMm;
      EXPECT_GE(w, 9.0f - 1e-3f) << screenName << ": " << node.gameObject->name << " is " << w << " mm wide";
      EXPECT_GE(h, 9.0f - 1e-3f) << screenName << ": " << node.gameObject->name << " is " << h << " mm tall";
      if (print) std::printf("touch\t%s\t%s\t%s\t%.1f\t%.1f\n", GetParam().name, screenName,
                             node.gameObject->name.c_str(), w, h);
      // Added even when the size checks failed, so a target that is too small doesn't also show up
      // as missing in the caller's comparison.
      names.push_back(node.gameObject->name);
    });
    std::sort(names.begin(), names.end());
    return names;
  }

};

// One engine goes through the screens in turn. Role choice, online, local play and replays are
// each left by their back button before the next is clicked open, so the order of the steps
// matters.
TEST_P(LobbyLayoutTest, EveryScreenFitsTheSafeArea) {
  Content::RegisterAll();
  HeadlessEngine engine;
  engine.Quiet();
  ASSERT_TRUE(SceneManager::LoadSceneNow("GameLobbySingle"));
  engine.RunFrames(2);
  // The desktop's window has 退出 and 回放; a browser tab has neither.
  std::vector<std::string> mainButtons = {"Stage1",   "Stage2", "RandomStage", "ChooseRole", "Online", "LocalPlay",
                                          "Settings", "Mute",   "Replays",     "Quit"};
  std::vector<std::string> main = {"Title", "Subtitle", "NetworkInfo"};
  main.insert(main.end(), mainButtons.begin(), mainButtons.end());
  ExpectLaidOut(main, mainButtons);
  // The helper returns sorted names, so this list is sorted to match. Full equality catches an
  // unexpected extra target as well as a missing one.
  std::sort(mainButtons.begin(), mainButtons.end());
  EXPECT_EQ(ExpectThumbSized("lobby"), mainButtons);

  engine.Click("ChooseRole");
  engine.RunFrames(1);
  std::vector<std::string> roles = {"RoleTitle", "RoleBack", "Mute"};
  std::vector<std::string> kindButtons = {"RoleBack"};
  for (const char* kind : {"Chef", "Doctor", "RecreationalYouth", "Boxer", "Ninja", "Armor"}) {
    roles.push_back(std::string("Kind") + kind);
    roles.push_back(std::string("Skill") + kind);
    kindButtons.push_back(std::string("Kind") + kind);
  }
  ExpectLaidOut(roles, kindButtons);
  // RoleBack and six kinds make 7, so 8 targets are expected with Mute.
  EXPECT_EQ(ExpectThumbSized("fighter choice").size(), kindButtons.size() + 1);  // and Mute
  engine.Click("RoleBack");

  engine.Click("Online");
  engine.RunFrames(1);
  std::vector<std::string> entry = {"RoomEntryHeader", "RoomEntryCode", "CreateRoom", "RoomEntryErase", "RoomEntryJoin",
                                    "RoomEntryBack"};
  for (const char c : RoomCode::kAlphabet) entry.push_back(std::string("RoomKey") + c);
  // The first two entries, the header and the code display, aren't touch targets. Both this and
  // the count below rely on them staying at the front.
  ExpectLaidOut(entry, std::vector<std::string>(entry.begin() + 2, entry.end()));
  EXPECT_EQ(ExpectThumbSized("online").size(), entry.size() - 2 + 1);  // and Mute
  engine.Click("RoomEntryBack");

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
  // Checked apart from the widgets inside it: in one list, the panel would count as overlapping
  // its own contents.
  ExpectLaidOut({"SettingsPanel", "Mute", "Settings"});
  ExpectLaidOut({"SettingsTitle", "SliderSFXLabel", "SliderSFX", "SliderBGMLabel", "SliderBGM", "TapToStrikeName",
                 "TapToStrike", "QualityName", "Quality", "SettingsClose"});
  const std::vector<std::string> onScreen = ExpectThumbSized("settings");
  // Looks for membership rather than an exact list, since lobby targets beside the panel may be
  // reported as well.
  for (const char* panelTarget : {"SliderSFX", "SliderBGM", "TapToStrike", "Quality", "SettingsClose"})
    EXPECT_NE(std::find(onScreen.begin(), onScreen.end(), panelTarget), onScreen.end()) << panelTarget;

  StoredSettings::SetString("levelString", "ChallengeSingle1");
  ASSERT_TRUE(SceneManager::LoadSceneNow("ToLoad1"));  // looked at before it moves on
  ExpectLaidOut({"Title", "Stage", "Slider", "Tip"});
}

// The index serves as the name because GoogleTest allows only letters, digits and underscores
// there, and the shape names hold spaces, @ and colons. The eleven shapes run as /0 to /10.
INSTANTIATE_TEST_SUITE_P(Shapes, LobbyLayoutTest, ::testing::ValuesIn(kShapes),
                         [](const ::testing::TestParamInfo<Shape>& info) { return std::to_string(info.index); });

}  // namespace
