// The stage's texts as drawn at desktop and phone shapes: every one inside its box (the start's
// 击倒对方 on one line), and the result card's figures in columns, clear of its buttons.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "combat/volume_control_single.h"
#include "content/content.h"
#include "content/stage_fixture.h"
#include "frontend/stage_hud.h"
#include "match/stage_results.h"
#include "platform/render/text.h"
#include "platform/ui/canvas.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"
#include "platform/ui/ui_renderer.h"
#include "support/headless_engine.h"

namespace {

// One screen to lay the stage out for. The label goes into the trace only; size, insets and
// density are handed to the Canvas, whose settings outlive a single check, so each shape has to
// supply all three.
struct Shape {
  const char* what;
  Vector2 screen;
  Canvas::SafeInsets insets;
  float pxPerMm;
};
// The @ in the last two labels is a scale: 844x390 at 3 is 2532x1170 pixels, and 667x375 at 2 is
// 1334x750. Screens and insets are both given after scaling.
const Shape kShapes[] = {
    {"1280x720", {1280, 720}, {100, 0, 100, 60}, 4},
    {"2340x1080", {2340, 1080}, {100, 0, 100, 60}, 4},
    {"844x390@3", {2532, 1170}, {141, 0, 141, 63}, 18.9f},
    {"667x375@2", {1334, 750}, {0, 0, 0, 42}, 12.6f},
};

// Line breaks plus one, so an empty string counts as one line and a trailing break adds another.
int Lines(const std::string& s) { return 1 + int(std::count(s.begin(), s.end(), '\n')); }

// Owns the fonts that the renderer draws with and measures the drawn texts with those same fonts,
// so a box check is about the glyphs really used.
class TextFit : public ::testing::Test {
 protected:
  void SetUp() override {
    font_ = Font::Load();
    // The bold face may be missing. The regular one then takes its place both here and in FontFor,
    // which keeps measuring and drawing in step.
    bold_ = Font::Load({"Noto Sans CJK SC", true});
    // A skip in SetUp keeps the test body from running, so font_ is never dereferenced when it is
    // null.
    if (!font_) GTEST_SKIP() << "no font found through fontconfig";
    UiRenderer::SetFont(font_.get(), bold_ ? bold_.get() : font_.get());
  }
  // The renderer holds plain pointers to fonts that die with the fixture, so they are taken back
  // first.
  void TearDown() override {
    UiRenderer::SetFont(nullptr, nullptr);
    Canvas::SetSafeArea({});
  }
  Font& FontFor(bool bold) { return bold && bold_ ? *bold_ : *font_; }

  // Every text drawn at that shape lies inside its box.
  void ExpectTextsInTheirBoxes(StageHud* hud, const Shape& shape) {
    // The Canvas must know the shape before Layout and Collect run, or boxes and texts would still
    // follow the previous shape.
    Canvas::SetSafeArea(shape.insets);
    Canvas::SetPixelsPerMillimetre(shape.pxPerMm);
    Canvas::SetScreenSize(shape.screen);
    hud->Layout(shape.screen);
    for (const UiDrawCommand& c : UiRenderer::Collect(int(shape.screen.x), int(shape.screen.y))) {
      if (c.kind != UiDrawCommand::Kind::Text) continue;
      Font& f = FontFor(c.bold);
      const glm::vec2 m = f.Measure(c.text, c.style.pixelSize);
      const std::string name = c.source ? c.source->name : "";
      // Half a pixel is allowed for rounding. The source may be null, so its name serves the
      // failure message only.
      EXPECT_LE(m.x, c.rect.width + 0.5f) << name << ": " << c.text;
      EXPECT_LE(Text::InkHeight(f, Lines(c.text), c.style.pixelSize), c.rect.height + 0.5f) << name << ": " << c.text;
    }
  }

  std::unique_ptr<Font> font_, bold_;
};

TEST_F(TextFit, TheStartTextAndTheBannersStayOnOneLineInTheirBoxes) {
  HeadlessEngine engine(3);
  engine.Quiet();
  Content::RegisterAll();
  ASSERT_TRUE(SceneManager::LoadSceneNow("ChallengeSingle1"));
  engine.RunSeconds(0.2f);
  auto* hud = FindObjectOfType<StageHud>();
  ASSERT_TRUE(hud && hud->countdown && hud->banner);
  auto* countdown = hud->countdown->GetComponent<Text>();
  for (const char* words : {"击倒对方", "时间到"}) {
    // The words are put straight into the label, opaque and active, so the check does not depend
    // on how far the start sequence has got. No frame runs inside the loop that could replace
    // them.
    countdown->text = words;
    countdown->color.a = 1;
    hud->countdown->SetActive(true);
    for (const Shape& s : kShapes) {
      SCOPED_TRACE(std::string(s.what) + " " + words);
      ExpectTextsInTheirBoxes(hud, s);
      // The box check alone would accept a text broken over two lines if its box were tall enough,
      // so the countdown's own command is looked up and must hold no break.
      for (const UiDrawCommand& c : UiRenderer::Collect(int(s.screen.x), int(s.screen.y)))
        if (c.source == hud->countdown.Get()) {
          EXPECT_EQ(Lines(c.text), 1) << c.text;
        }
    }
  }
}

TEST_F(TextFit, TheResultCardsColumnsLineUpClearOfItsButtons) {
  HeadlessEngine engine(4);
  engine.Quiet();
  OpenLastLevel(engine, "ChallengeSingle1");
  // With all three AI fighters out the match is decided, and the wait gives the result card time
  // to appear.
  for (const char* f : {"AI1", "AI2", "AI3"}) GameObject::Find(f)->GetComponent<VolumeControlSingle>()->PlayerDemise();
  engine.RunSeconds(2.5f);
  auto* hud = FindObjectOfType<StageHud>();
  auto* results = FindObjectOfType<StageResults>();
  ASSERT_TRUE(hud && results && results->cardTable && GameObject::Find("ResultCard"));
  Transform* table = results->cardTable->transform();
  ASSERT_EQ(table->childCount(), 4 * 5 + 1);  // four columns of header and fighters, the time
  for (const Shape& s : kShapes) {
    SCOPED_TRACE(s.what);
    ExpectTextsInTheirBoxes(hud, s);
    // Cells of one column share their left and right edges; the last line ends above the buttons.
    float lowest = 0;  // the foot of the table (y grows downwards)
    for (int i = 0; i < table->childCount(); ++i) {
      const PixelRect cell = table->GetChild(i)->gameObject()->GetComponent<RectTransform>()->ScreenRect(s.screen);
      // Children run row by row, four to a row: child 14 is in column 14 % 4 = 2 and is compared
      // with header 2. Child 20, the time, belongs to no column but still counts towards the
      // lowest edge.
      if (i < 20) {
        const PixelRect top = table->GetChild(i % 4)->gameObject()->GetComponent<RectTransform>()->ScreenRect(s.screen);
        EXPECT_NEAR(cell.x, top.x, 0.01f);
        EXPECT_NEAR(cell.width, top.width, 0.01f);
      }
      lowest = std::max(lowest, cell.y + cell.height);
    }
    for (const char* b : {"PlayAgain", "BackToLobby"}) {
      const PixelRect button = GameObject::Find(b)->GetComponent<RectTransform>()->ScreenRect(s.screen);
      EXPECT_LT(lowest, button.y) << b;
    }
    // The corner's buttons stay usable beside the card.
    const PixelRect card = GameObject::Find("ResultCard")->GetComponent<RectTransform>()->ScreenRect(s.screen);
    for (GameObject* w : {hud->pauseButton.Get(), hud->switchButton.Get()}) {
      ASSERT_TRUE(w);
      const PixelRect r = w->GetComponent<RectTransform>()->ScreenRect(s.screen);
      // Two rectangles are apart if one lies wholly to the left, right, above or below the other;
      // sharing an edge is allowed.
      EXPECT_TRUE(r.x >= card.x + card.width || r.x + r.width <= card.x || r.y >= card.y + card.height ||
                  r.y + r.height <= card.y)
          << w->name << " under the card";
    }
  }
}

}  // namespace
