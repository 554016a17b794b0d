#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/debug.h"
#include "platform/engine.h"
#include "platform/input/input.h"
#include "platform/render/text.h"
#include "platform/scene.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/canvas_group.h"
#include "platform/ui/event_system.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"
#include "platform/ui/ui_image.h"
#include "platform/ui/ui_pointer.h"
#include "platform/ui/ui_renderer.h"

namespace {

// Writes every pointer event it gets into a shared log as "<event> <object>".
struct Recorder : Component,
                 IPointerEnterHandler,
                 IPointerExitHandler,
                 IPointerDownHandler,
                 IPointerUpHandler,
                 IPointerClickHandler {
  // Not owned. It points at the fixture's log, shared by the recorders of a test; while it is null
  // only the ids below are kept.
  std::vector<std::string>* log = nullptr;
  std::vector<int> pointerIds;
  void Note(const char* what, PointerEventData& e) {
    pointerIds.push_back(e.pointerId);
    if (log) log->push_back(std::string(what) + " " + gameObject()->name);
  }
  void OnPointerEnter(PointerEventData& e) override { Note("enter", e); }
  void OnPointerExit(PointerEventData& e) override { Note("exit", e); }
  void OnPointerDown(PointerEventData& e) override { Note("down", e); }
  void OnPointerUp(PointerEventData& e) override { Note("up", e); }
  void OnPointerClick(PointerEventData& e) override { Note("click", e); }
};

// The defaults give a 100 x 100 element centred in its parent. `size` becomes sizeDelta, which is
// added to the span between the anchors: with equal anchors it is the whole size, while with
// anchors 0 to 1 on a 1920 wide parent a size of -40 leaves 1880.
struct Placement {
  Vector2 anchorMin{0.5f}, anchorMax{0.5f}, pivot{0.5f}, pos{0}, size{100};
};

class UiTest : public ::testing::Test {
 protected:
  // The engine has to be up before a scene can load, and the scene before objects are made in it.
  // Pointer, input and screen size are static state, so they are set here rather than inherited
  // from the previous test.
  void SetUp() override {
    Engine::Init({true, 1, ""});
    SceneManager::Register("UiTest", [](Scene&) {});
    ASSERT_TRUE(SceneManager::LoadSceneNow("UiTest"));
    // Logged searches the whole debug log, so lines written while starting up must not count as a
    // test's own.
    Debug::ClearLog();
    UiPointer::Clear();
    InputState::Reset();
    Canvas::SetScreenSize({1920, 1080});
    canvas = NewGameObject("Canvas")->AddComponent<Canvas>();
    NewGameObject("EventSystem")->AddComponent<EventSystem>();
  }
  // The engine goes down while the fixture's members still exist, so recorders never outlive the
  // log they point to.
  void TearDown() override {
    Engine::Shutdown();
    UiPointer::Clear();
    InputState::Reset();
    Canvas::SetScreenSize({1920, 1080});
  }

  // A null parent means directly under the canvas. Order of creation matters, since later siblings
  // lie on top. The image is what a pointer can hit and what gets drawn; pass false for mere
  // containers.
  GameObject* Element(const std::string& name, GameObject* parent, const Placement& p, bool image = true) {
    GameObject* go = NewGameObject(name, (parent ? parent : canvas->gameObject())->transform());
    auto* rt = go->AddComponent<RectTransform>();
    rt->anchorMin = p.anchorMin;
    rt->anchorMax = p.anchorMax;
    rt->pivot = p.pivot;
    rt->anchoredPosition = p.pos;
    rt->sizeDelta = p.size;
    if (image) go->AddComponent<UiImage>();
    return go;
  }
  // A 200 x 100 element centred at `centre` from its parent's bottom-left corner (canvas units;
  // the canvas is the screen at 1920 x 1080).
  GameObject* Box(const std::string& name, Vector2 centre, GameObject* parent = nullptr) {
    // With both anchors in one corner the size is taken as it stands, and the default pivot of one
    // half makes `pos` the centre. A box at (500, 500) covers x 400 to 600 and y 450 to 550.
    Placement p;
    p.anchorMin = p.anchorMax = Vector2(0);
    p.pos = centre;
    p.size = {200, 100};
    return Element(name, parent, p);
  }
  Recorder* Record(GameObject* go) {
    auto* r = go->AddComponent<Recorder>();
    r->log = &log;
    return r;
  }
  // Screen pixels (y down) of a canvas point (y up) at 1920 x 1080.
  static Vector2 Px(float x, float y) { return {x, 1080 - y}; }
  // Delivers the pointer changes queued so far, then leaves the UI as one update of a sixtieth of
  // a second makes it.
  static void Frame() { Engine::Frame(1.0 / 60); }
  // `down` is the state of the button, not an event: going from false to true is a press, true
  // again at another place is a drag, and back to false is a release.
  static void Pointer(Vector2 at, bool down, int id = PointerEventData::kMouseId) {
    EventSystem::SimulatePointer(at, down, id);
    Frame();
  }
  // Matches any part of a line, so tests name only the words that matter.
  static bool Logged(const std::string& s) {
    const auto& l = Debug::Lines();
    return std::any_of(l.begin(), l.end(), [&](const std::string& x) { return x.find(s) != std::string::npos; });
  }

  Canvas* canvas = nullptr;
  std::vector<std::string> log;
};

// The tolerance absorbs float rounding in scaled layouts. `what` names the case, since a failure
// in here would otherwise point only at this helper.
void ExpectRect(const PixelRect& r, float x, float y, float w, float h, const std::string& what) {
  EXPECT_NEAR(r.x, x, 0.01) << what;
  EXPECT_NEAR(r.y, y, 0.01) << what;
  EXPECT_NEAR(r.width, w, 0.01) << what;
  EXPECT_NEAR(r.height, h, 0.01) << what;
}

TEST_F(UiTest, AnchorsPivotAndStretchGivePixelRectsThatScaleWithTheScreen) {
  struct Case {
    const char* name;
    Placement p;
    PixelRect at1080;  // expected pixels on 1920 x 1080 (top-left origin)
  };
  // Worked for the first case: the centre is at canvas (960 + 50, 540 + 20) = (1010, 560), so the
  // left edge is 1010 - 100 = 910 and the top edge is 1080 - (560 + 50) = 470 pixels down. The
  // checks at the end of the test pick cases by index, so keep "centre" first and "stretched with
  // insets" fourth.
  const Case cases[] = {
      // Centred, moved right and up: +y in the canvas is up on screen.
      {"centre", {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {50, 20}, {200, 100}}, {910, 470, 200, 100}},
      {"bottom-left corner", {{0, 0}, {0, 0}, {0, 0}, {10, 20}, {300, 80}}, {10, 980, 300, 80}},
      {"top-right, pivot at its own corner", {{1, 1}, {1, 1}, {1, 1}, {-10, -10}, {100, 50}}, {1810, 10, 100, 50}},
      {"stretched with insets", {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-40, -100}}, {20, 50, 1880, 980}},
      {"top bar stretched across", {{0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 120}}, {0, 0, 1920, 120}},
      {"pivot off centre", {{0.5f, 0.5f}, {0.5f, 0.5f}, {0, 1}, {0, 0}, {200, 100}}, {960, 540, 200, 100}},
  };
  // All elements are made before any is measured, in the order of the cases; siblings do not
  // affect each other's rectangles.
  std::vector<std::pair<const Case*, RectTransform*>> made;
  for (const Case& c : cases) made.push_back({&c, Element(c.name, nullptr, c.p)->GetComponent<RectTransform>()});

  for (auto [c, rt] : made) {
    const PixelRect e = c->at1080;
    ExpectRect(rt->ScreenRect({1920, 1080}), e.x, e.y, e.width, e.height, std::string(c->name) + " at 1920x1080");
    // Same aspect: everything shrinks by 2/3 around the top-left corner.
    const float k = 2.0f / 3;
    // Both ratios are 2/3 here, so blending them gives 2/3 again.
    ExpectRect(rt->ScreenRect({1280, 720}), e.x * k, e.y * k, e.width * k, e.height * k,
               std::string(c->name) + " at 1280x720");
  }

  // A wider screen: width and height ratios are blended half and half in log space.
  const float s = std::sqrt(2560.0f / 1920.0f * 1.0f);
  // The width ratio is 4/3 and the height ratio 1, so the scale is the square root of 4/3, about
  // 1.155.
  EXPECT_NEAR(canvas->ScaleFor({2560, 1080}), s, 1e-5);
  const PixelRect centre = made[0].second->ScreenRect({2560, 1080});
  EXPECT_NEAR(centre.width, 200 * s, 0.01);
  // The anchor stays at the middle of the real screen, 1280 pixels across; only the offset of 50
  // units is scaled. The same goes for y, where 20 units up are subtracted.
  EXPECT_NEAR(centre.x + centre.width / 2, 1280 + 50 * s, 0.01);
  EXPECT_NEAR(centre.y + centre.height / 2, 540 - 20 * s, 0.01);
  const PixelRect full = made[3].second->ScreenRect({2560, 1080});
  // The size of -40 is split evenly by the centred pivot, which makes an inset of 20 units on
  // either side, scaled like any other length.
  EXPECT_NEAR(full.x, 20 * s, 0.01);
  EXPECT_NEAR(full.x + full.width, 2560 - 20 * s, 0.01);
}

TEST_F(UiTest, SafeRectKeepsThePixelInsetsClearAndRefusesBadOnes) {
  // The insets are given as left, top, right, bottom, in screen pixels.
  Canvas::SetSafeArea({96, 30, 48, 60});
  const UiRect r = canvas->SafeRectFor({1920, 1080});  // scale 1 at the reference size
  EXPECT_NEAR(r.x, 96, 1e-3);
  EXPECT_NEAR(r.y, 60, 1e-3);  // canvas y counts up from the bottom edge
  EXPECT_NEAR(r.width, 1920 - 96 - 48, 1e-3);
  EXPECT_NEAR(r.height, 1080 - 30 - 60, 1e-3);
  // At half the reference size the scale is 0.5, yet the insets stay whole pixels: 96 pixels are
  // 192 canvas units there, and converting back must give 96 again, not 48.
  const PixelRect px = canvas->ToScreen(canvas->SafeRectFor({960, 540}), {960, 540});
  EXPECT_NEAR(px.x, 96, 1e-3);
  EXPECT_NEAR(px.y, 30, 1e-3);
  EXPECT_NEAR(px.x + px.width, 960 - 48, 1e-3);
  EXPECT_NEAR(px.y + px.height, 540 - 60, 1e-3);

  // A refused call logs a line and leaves the earlier value in place, which is why the left inset
  // is still 96 below.
  Canvas::SetSafeArea({-1, 0, 0, 0});
  Canvas::SetPixelsPerMillimetre(0);
  EXPECT_TRUE(Logged("ignored a bad safe area"));
  EXPECT_TRUE(Logged("ignored a bad screen density"));
  EXPECT_EQ(Canvas::SafeArea().left, 96);
  EXPECT_GT(Canvas::PixelsPerMillimetre(), 0);
  // The safe area is static and neither SetUp nor TearDown touches it, so the test puts it back
  // itself for the ones that follow.
  Canvas::SetSafeArea({});
}

TEST_F(UiTest, ChildrenAreLaidOutInTheirParentsRectAndFollowIt) {
  Placement panelAt;
  panelAt.anchorMin = panelAt.anchorMax = Vector2(0);
  panelAt.pivot = Vector2(0);
  panelAt.pos = {100, 100};
  panelAt.size = {400, 200};
  GameObject* panel = Element("Panel", nullptr, panelAt);
  // A plain object in between passes its parent's rect on.
  GameObject* group = NewGameObject("Group", panel->transform());
  Placement fill;
  // Anchors 0 to 0.5 across and 0 to 1 up span the left half of the 400 x 200 panel, which is 200
  // x 200. The size of -20 takes 10 off each side and leaves 180 x 180.
  fill.anchorMin = Vector2(0);
  fill.anchorMax = Vector2(0.5f, 1);
  fill.size = {-20, -20};
  auto* child = Element("Fill", group, fill)->GetComponent<RectTransform>();

  ExpectRect(child->ScreenRect(), 110, 1080 - 300 + 10, 180, 180, "left half with 10 inset");
  // rect() is measured from the element's own pivot, here its centre, so it starts at minus half
  // the size wherever the panel stands.
  EXPECT_EQ(child->rect(), (UiRect{-90, -90, 180, 180}));

  // Sliding the panel up moves the child with it.
  panel->GetComponent<RectTransform>()->anchoredPosition.y += 50;
  ExpectRect(child->ScreenRect(), 110, 1080 - 350 + 10, 180, 180, "after the panel moved up");

  // Offsets keep the opposite corner; the stretched child widens with its parent.
  auto* rt = panel->GetComponent<RectTransform>();
  // Only the right edge moves, so the panel becomes 500 wide with its left edge still at 100. The
  // child's half is then 250, less 20 makes 230.
  rt->SetOffsetMax(rt->offsetMax() + Vector2(100, 0));
  ExpectRect(rt->ScreenRect(), 100, 1080 - 350, 500, 200, "right edge moved out");
  ExpectRect(child->ScreenRect(), 110, 1080 - 350 + 10, 230, 180, "child of the wider panel");

  // Local points are relative to the pivot, y up: the child's centre is at canvas (225, 250).
  Vector2 local;
  // The pixel is canvas point (200, 300); less the centre (225, 250) that gives (-25, 50).
  ASSERT_TRUE(child->ScreenPointToLocalPoint(Px(200, 300), local));
  EXPECT_NEAR(local.x, -25, 1e-3);
  EXPECT_NEAR(local.y, 50, 1e-3);
}

TEST_F(UiTest, TopmostRaycastTargetWins) {
  // Back spans x 400 to 600 and Front 450 to 650, so 560 lies in both and 420 only in Back. The
  // label covers Front exactly, so it would take every hit on Front if its text or its image
  // stopped the pointer.
  GameObject* back = Box("Back", {500, 500});
  GameObject* front = Box("Front", {550, 500});
  GameObject* label = Box("Label", {100, 50}, front);
  label->AddComponent<Text>()->text = "hi";  // texts let the pointer through by default
  label->GetComponent<UiImage>()->raycastTarget = false;

  EXPECT_EQ(EventSystem::RaycastTop(Px(560, 500)), front);  // overlap: the later sibling
  EXPECT_EQ(EventSystem::RaycastTop(Px(420, 500)), back);
  EXPECT_EQ(EventSystem::RaycastTop(Px(1500, 500)), nullptr);
  // Hits are listed from the top down, and the label is not among them.
  ASSERT_EQ(EventSystem::RaycastAll(Px(560, 500)).size(), 2u);
  EXPECT_EQ(EventSystem::RaycastAll(Px(560, 500))[1].gameObject, back);

  // The group takes Front out of the hit test while it stays active, and the pointer falls through
  // to Back. Deactivating the object below has the same result by another way.
  front->AddComponent<CanvasGroup>()->blocksRaycasts = false;
  EXPECT_EQ(EventSystem::RaycastTop(Px(560, 500)), back);
  front->GetComponent<CanvasGroup>()->blocksRaycasts = true;
  front->SetActive(false);
  EXPECT_EQ(EventSystem::RaycastTop(Px(560, 500)), back);
  front->SetActive(true);

  // Canvases stack by sortingOrder before scene order.
  Canvas* overlay = NewGameObject("Overlay")->AddComponent<Canvas>();
  GameObject* popup = NewGameObject("Popup", overlay->transform());
  popup->AddComponent<UiImage>();  // no RectTransform: fills the whole overlay
  EXPECT_EQ(EventSystem::RaycastTop(Px(560, 500)), popup);
  // With equal orders the later canvas was on top. Now the overlay lies below the first canvas and
  // is hit only where that one has nothing, as at x 1500.
  overlay->sortingOrder = -1;
  EXPECT_EQ(EventSystem::RaycastTop(Px(560, 500)), front);
  EXPECT_EQ(EventSystem::RaycastTop(Px(1500, 500)), popup);
}

TEST_F(UiTest, EnterDownUpClickExitArriveInOrder) {
  Record(Box("A", {300, 300}));
  Record(Box("B", {800, 300}));

  Pointer(Px(300, 300), false);
  Pointer(Px(300, 300), true);
  // Released ten pixels from where it was pressed, but still on A, so it counts as a click.
  Pointer(Px(310, 300), false);
  Pointer(Px(800, 300), false);
  Pointer(Px(1500, 900), false);
  // The old object hears its exit before the new one hears its enter.
  const std::vector<std::string> want = {"enter A", "down A", "up A", "click A", "exit A", "enter B", "exit B"};
  EXPECT_EQ(log, want);
}

TEST_F(UiTest, PressAndReleaseWithinOneFrameStillClicks) {
  Recorder* a = Record(Box("A", {300, 300}));
  // Both changes wait in the queue for the same frame. Looking only at the last state would find
  // the button up and miss the click.
  EventSystem::SimulatePointer(Px(300, 300), true);
  EventSystem::SimulatePointer(Px(300, 300), false);
  Frame();
  EXPECT_EQ(log, (std::vector<std::string>{"enter A", "down A", "up A", "click A"}));
  EXPECT_EQ(a->pointerIds.back(), PointerEventData::kMouseId);
}

TEST_F(UiTest, ReleaseElsewhereCancelsTheClickButStillReleasesThePressedControl) {
  Record(Box("A", {300, 300}));
  Record(Box("B", {800, 300}));

  Pointer(Px(300, 300), true);
  Pointer(Px(800, 300), true);  // dragged over B while held
  Pointer(Px(800, 300), false);
  // The release goes to A, which was pressed, and not to B, which lies under the pointer; B gets
  // no click either.
  EXPECT_EQ(log, (std::vector<std::string>{"enter A", "down A", "exit A", "enter B", "up A"}));

  // Pressed on nothing, released on A: A gets neither up nor click.
  log.clear();
  // Hover carries over from the part above, so the first event logged here is B's exit.
  Pointer(Px(1500, 900), true);
  Pointer(Px(300, 300), false);
  EXPECT_EQ(log, (std::vector<std::string>{"exit B", "enter A"}));

  // Leaving and coming back before the release still clicks: the release is on the same control.
  log.clear();
  // The pointer already rests on A, so the press comes without another enter.
  Pointer(Px(300, 300), true);
  Pointer(Px(1500, 900), true);
  Pointer(Px(300, 300), true);
  Pointer(Px(300, 300), false);
  EXPECT_EQ(log, (std::vector<std::string>{"down A", "exit A", "enter A", "up A", "click A"}));
}

TEST_F(UiTest, EventsBubbleToTheNearestHandlerAndHoverCoversAncestors) {
  GameObject* button = Box("Button", {500, 500});
  Record(button);
  GameObject* icon = Box("Icon", {100, 50}, button);  // centred in the button
  // The icon now covers x 475 to 525, so 450 hits the button alone and 500 hits the icon. The icon
  // has no recorder of its own, and its events go up to the button.
  icon->GetComponent<RectTransform>()->sizeDelta = {50, 50};

  Pointer(Px(450, 500), false);  // over the button only
  Pointer(Px(500, 500), false);  // onto its icon: still inside the button
  Pointer(Px(500, 500), true);
  Pointer(Px(500, 500), false);
  Pointer(Px(1500, 900), false);
  // Moving onto the icon adds neither an exit nor a second enter, because the button counts as
  // hovered while a child of it is.
  EXPECT_EQ(log, (std::vector<std::string>{"enter Button", "down Button", "up Button", "click Button", "exit Button"}));
}

TEST_F(UiTest, ButtonClicksOnlyWhileInteractable) {
  auto* button = Box("Button", {500, 500})->AddComponent<Button>();
  int clicks = 0;
  button->onClick.AddListener([&] { ++clicks; });
  // Press and release get a frame each. The pointer then stays over the button, so the later
  // clicks start from a hovered state.
  auto click = [&] {
    Pointer(Px(500, 500), true);
    Pointer(Px(500, 500), false);
  };

  click();
  EXPECT_EQ(clicks, 1);

  button->interactable = false;
  click();
  EXPECT_EQ(clicks, 1);
  // Disabled comes before hover: the pointer is still over the button here.
  EXPECT_EQ(button->currentSelectionState(), Selectable::SelectionState::Disabled);

  // A non-interactable group above disables it too; a disabled button still hides what is below.
  button->interactable = true;
  // The group sits on the canvas object, so this also shows that it reaches controls further down.
  auto* group = canvas->gameObject()->AddComponent<CanvasGroup>();
  group->interactable = false;
  click();
  EXPECT_EQ(clicks, 1);
  group->interactable = true;

  // Right-button clicks do not press buttons.
  UiPointer::MouseButton(PointerButton::Right, true, Px(500, 500));
  UiPointer::MouseButton(PointerButton::Right, false, Px(500, 500));
  Frame();
  EXPECT_EQ(clicks, 1);

  // One more click that counts shows that the refused ones left no press behind.
  click();
  EXPECT_EQ(clicks, 2);
}

TEST_F(UiTest, ButtonTintFollowsHoverAndPress) {
  GameObject* go = Box("Button", {500, 500});
  auto* button = go->AddComponent<Button>();
  // Without a fade the tint reaches its target in a single update, so it can be compared exactly.
  button->colors.fadeDuration = 0;
  auto* image = go->GetComponent<UiImage>();
  Frame();
  EXPECT_EQ(image->tint(), button->colors.normalColor);

  Pointer(Px(500, 500), false);
  Frame();  // the tint follows in the update after the event
  EXPECT_EQ(button->currentSelectionState(), Selectable::SelectionState::Highlighted);
  EXPECT_EQ(image->tint(), button->colors.highlightedColor);

  Pointer(Px(500, 500), true);
  Frame();
  EXPECT_EQ(image->tint(), button->colors.pressedColor);
  EXPECT_FLOAT_EQ(image->DrawColor().r, button->colors.pressedColor.r);

  // The pointer leaves and lets go in one step, so the button must drop both its pressed and its
  // highlighted colour.
  Pointer(Px(1500, 900), false);
  Frame();
  EXPECT_EQ(image->tint(), button->colors.normalColor);
}

TEST_F(UiTest, ListenersRunInOrderAndAThrowingOneDoesNotStopTheRest) {
  // Switching the echo off does not stop the log from recording, and Logged still finds the line
  // below. It is switched back on at the end because the fixture does not do so.
  Debug::SetEcho(false);
  auto* button = Box("Button", {500, 500})->AddComponent<Button>();
  std::vector<int> calls;
  button->onClick.AddListener([&] { calls.push_back(1); });
  // The returned number is the handle for removing this listener later.
  const int second = button->onClick.AddListener([&] { throw std::runtime_error("listener broke"); });
  button->onClick.AddListener([&] { calls.push_back(3); });
  Pointer(Px(500, 500), true);
  Pointer(Px(500, 500), false);
  EXPECT_EQ(calls, (std::vector<int>{1, 3}));
  EXPECT_TRUE(Logged("listener broke"));

  button->onClick.RemoveListener(second);
  EXPECT_EQ(button->onClick.ListenerCount(), 2);
  Debug::SetEcho(true);
}

TEST_F(UiTest, ClickThatHidesItsOwnPanelLeavesTheSystemWorking) {
  GameObject* panel = Box("Panel", {500, 500});
  auto* close = Box("Close", {100, 50}, panel)->AddComponent<Button>();
  // The listener deactivates the object whose click is still being delivered, so the event system
  // has to cope with its target vanishing under it.
  close->onClick.AddListener([&] { panel->SetActive(false); });
  GameObject* other = Box("Other", {800, 800});
  Record(other);

  Pointer(Px(500, 500), true);
  Pointer(Px(500, 500), false);
  EXPECT_FALSE(panel->activeSelf());
  EXPECT_EQ(EventSystem::RaycastTop(Px(500, 500)), nullptr);

  // A panel that appears under a resting pointer is entered without the pointer moving.
  other->GetComponent<RectTransform>()->anchoredPosition = {500, 500};
  Frame();
  // Only the move by code can have caused this enter: no pointer change was queued, so the hit
  // test must run each frame anyway.
  EXPECT_EQ(log, (std::vector<std::string>{"enter Other"}));
}

TEST_F(UiTest, TouchesActIndependentlyAndLiftingEndsHover) {
  Recorder* a = Record(Box("A", {300, 300}));
  Record(Box("B", {800, 300}));
  // Button and recorder sit on one object and both hear the click.
  auto* buttonA = a->gameObject()->AddComponent<Button>();
  int clicksA = 0;
  buttonA->onClick.AddListener([&] { ++clicksA; });

  UiPointer::TouchDown(0, Px(300, 300));
  UiPointer::TouchDown(1, Px(800, 300));
  Frame();
  UiPointer::TouchUp(1, Px(800, 300));
  Frame();
  UiPointer::TouchUp(0, Px(300, 300));
  Frame();
  // Within the first frame touch 0 is handled completely before touch 1. A lifted finger is
  // nowhere any more, so its exit follows the click at once, whereas a mouse would go on hovering.
  EXPECT_EQ(log, (std::vector<std::string>{"enter A", "down A", "enter B", "down B", "up B", "click B", "exit B",
                                           "up A", "click A", "exit A"}));
  EXPECT_EQ(clicksA, 1);
  // A touch's own id arrives as the pointer id.
  EXPECT_EQ(a->pointerIds.front(), 0);
  EXPECT_FALSE(EventSystem::current()->IsPointerOverGameObject(0));
}

// The window layer feeds Input only; the event system picks pointer changes up from there.
TEST_F(UiTest, MouseAndTouchesArriveThroughInput) {
  InputState::SetScreenSize({1920, 1080});
  Record(Box("A", {300, 300}));
  Record(Box("B", {800, 300}));
  auto in = [](Vector2 topLeft) { return Input::FromTopLeft(topLeft); };

  // A click within one input frame; a second update of the same input frame adds nothing.
  InputState::BeginFrame();
  InputState::SimulateClick(in(Px(300, 300)));
  Frame();
  Frame();
  EXPECT_EQ(log, (std::vector<std::string>{"enter A", "down A", "up A", "click A"}));

  // Held across frames and let go over B: A is released, nothing is clicked.
  log.clear();
  InputState::BeginFrame();
  // Input keeps the last position, so this presses on A without a move and no enter is logged.
  InputState::OnMouseButton(0, true);
  Frame();
  InputState::BeginFrame();
  InputState::OnMouseMove(in(Px(800, 300)));
  Frame();
  InputState::BeginFrame();
  InputState::OnMouseButton(0, false);
  Frame();
  EXPECT_EQ(log, (std::vector<std::string>{"down A", "exit A", "enter B", "up A"}));

  // A finger that the system also reports as the mouse clicks once, as a touch.
  InputState::BeginFrame();
  // Takes the mouse off B and lets that exit go by before the log is cleared.
  InputState::OnMouseMove(in(Px(1500, 900)));
  Frame();
  log.clear();
  Recorder* a = Record(Box("C", {300, 700}));
  InputState::BeginFrame();
  InputState::OnTouch(0, TouchPhase::Began, in(Px(300, 700)));
  InputState::OnMouseMove(in(Px(300, 700)));
  InputState::OnMouseButton(0, true);
  Frame();
  InputState::BeginFrame();
  InputState::OnTouch(0, TouchPhase::Ended, in(Px(300, 700)));
  InputState::OnMouseButton(0, false);
  Frame();
  // A further frame without input, so that a late event from the doubled mouse would still show up
  // in the log.
  InputState::BeginFrame();
  Frame();
  EXPECT_EQ(log, (std::vector<std::string>{"enter C", "down C", "up C", "click C", "exit C"}));
  EXPECT_TRUE(std::all_of(a->pointerIds.begin(), a->pointerIds.end(), [](int id) { return id == 0; }));

  // A cancelled touch lets go without clicking.
  log.clear();
  InputState::BeginFrame();
  InputState::OnTouch(3, TouchPhase::Began, in(Px(300, 700)));
  Frame();
  InputState::BeginFrame();
  // Letting go this way sends up and exit but no click, although the finger was over C all the
  // time.
  InputState::ReleaseAll();
  Frame();
  EXPECT_EQ(log, (std::vector<std::string>{"enter C", "down C", "up C", "exit C"}));
}

// A press held over from before (the previous scene's) must not click this scene's controls.
TEST_F(UiTest, APressThatBeganBeforeTheEventSystemLookedPressesNothing) {
  InputState::SetScreenSize({1920, 1080});
  Record(Box("A", {300, 300}));
  InputState::BeginFrame();
  InputState::OnMouseMove(Input::FromTopLeft(Px(300, 300)));
  InputState::OnMouseButton(0, true);
  // The button is now held but no longer newly pressed, so the first look of the event system
  // finds only a held button. Hover still works; down, up and click stay away.
  InputState::BeginFrame();  // the press's frame went by unseen
  Frame();
  InputState::BeginFrame();
  InputState::OnMouseButton(0, false);
  Frame();
  EXPECT_EQ(log, (std::vector<std::string>{"enter A"}));
}

struct SliderParts {
  Slider* slider;
  RectTransform* fill;
  RectTransform* handle;
};

class SliderTest : public UiTest {
 protected:
  // A 1000-unit track from canvas x 460 to 1460 at height 500, fill and handle in their areas.
  SliderParts Make() {
    Placement at;
    at.pos = {0, -40};
    at.size = {1000, 40};
    // The root has no image and cannot be hit itself. Presses land on the background, fill or
    // handle and go up to the Slider.
    GameObject* root = Element("Slider", nullptr, at, false);
    Placement stretch;
    stretch.anchorMin = Vector2(0);
    stretch.anchorMax = Vector2(1);
    stretch.size = Vector2(0);
    Element("Background", root, stretch);
    GameObject* fillArea = Element("Fill Area", root, stretch, false);
    GameObject* fill = Element("Fill", fillArea, stretch);
    GameObject* handleArea = Element("Handle Slide Area", root, stretch, false);
    Placement handleAt;
    handleAt.size = {40, 60};
    // Both anchors share one x, which the slider moves along the area to place the handle. The
    // height stays at 60, centred on the track.
    handleAt.anchorMin = handleAt.anchorMax = Vector2(0, 0.5f);
    GameObject* handle = Element("Handle", handleArea, handleAt);
    auto* s = root->AddComponent<Slider>();
    s->fillRect = fill->GetComponent<RectTransform>();
    s->handleRect = handle->GetComponent<RectTransform>();
    return {s, s->fillRect.Get(), s->handleRect.Get()};
  }
  // `t` may lie outside 0 to 1, which gives points beyond the ends of the track.
  static Vector2 Track(float t) { return Px(460 + 1000 * t, 500); }
};

TEST_F(SliderTest, PressAndDragSetTheValueAndNotify) {
  SliderParts p = Make();
  std::vector<float> seen;
  p.slider->onValueChanged.AddListener([&](float v) { seen.push_back(v); });

  Pointer(Track(0.25f), true);  // a press on the track jumps there
  EXPECT_NEAR(p.slider->value(), 0.25f, 1e-4);
  Pointer(Track(0.75f), true);
  EXPECT_NEAR(p.slider->value(), 0.75f, 1e-4);
  // The pointer is off the slider here, but the control pressed first keeps receiving the drag.
  Pointer(Track(1.5f), true);  // past the end clamps
  EXPECT_FLOAT_EQ(p.slider->value(), 1);
  Pointer(Track(1.6f), true);  // no change, no call
  Pointer(Track(1.6f), false);
  // The calls were for 0.25, 0.75 and 1; neither holding past the end nor the release adds one.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_NEAR(seen[0], 0.25f, 1e-4);
  EXPECT_FLOAT_EQ(seen[2], 1);

  // The fill spans to the value and the handle sits on it.
  p.slider->SetValueWithoutNotify(0.4f);
  EXPECT_FLOAT_EQ(p.fill->anchorMax.x, 0.4f);
  EXPECT_FLOAT_EQ(p.fill->anchorMin.x, 0);
  EXPECT_FLOAT_EQ(p.handle->anchorMin.x, 0.4f);
  EXPECT_EQ(seen.size(), 3u);
  const PixelRect h = p.handle->ScreenRect();
  EXPECT_NEAR(h.x + h.width / 2, Track(0.4f).x, 0.01);

  // Grabbing the handle off its centre does not make it jump.
  Pointer(Track(0.4f) + Vector2(10, 0), true);
  EXPECT_NEAR(p.slider->value(), 0.4f, 1e-4);
  Pointer(Track(0.5f) + Vector2(10, 0), true);
  EXPECT_NEAR(p.slider->value(), 0.5f, 1e-4);
  Pointer(Track(0.5f), false);
}

TEST_F(SliderTest, RangesWholeNumbersAndCodeChanges) {
  SliderParts p = Make();
  Slider& s = *p.slider;
  std::vector<float> seen;
  s.onValueChanged.AddListener([&](float v) { seen.push_back(v); });

  // A volume slider in decibels.
  s.minValue = -80;
  s.maxValue = 0;
  // Three quarters of the way from -80 to 0 is -80 + 0.75 * 80 = -20.
  Pointer(Track(0.75f), true);
  Pointer(Track(0.75f), false);
  EXPECT_NEAR(s.value(), -20, 1e-3);
  EXPECT_NEAR(s.normalizedValue(), 0.75f, 1e-5);

  // Changing the range sends no call, as the count of `seen` further down confirms.
  s.minValue = 0;
  s.maxValue = 10;
  s.wholeNumbers = true;
  s.SetValue(3.4f);
  EXPECT_FLOAT_EQ(s.value(), 3);
  s.SetValue(3.2f);  // rounds to the same value: no call
  s.SetValue(42);
  EXPECT_FLOAT_EQ(s.value(), 10);

  Debug::SetEcho(false);
  // NaN is refused with a log line; the value stays at 10 and listeners hear nothing.
  s.SetValue(std::nanf(""));
  Debug::SetEcho(true);
  EXPECT_FLOAT_EQ(s.value(), 10);
  EXPECT_TRUE(Logged("NaN"));
  EXPECT_EQ(seen.size(), 3u);  // -20, 3, 10

  // Right to left reads the track the other way.
  s.direction = Slider::Direction::RightToLeft;
  s.wholeNumbers = false;
  Pointer(Track(0.25f), true);
  Pointer(Track(0.25f), false);
  // A quarter from the left is three quarters from the right, so the value is 7.5 of 10 and the
  // fill runs from 0.25 to the right end.
  EXPECT_NEAR(s.value(), 7.5f, 1e-3);
  EXPECT_FLOAT_EQ(p.fill->anchorMin.x, 0.25f);
  EXPECT_FLOAT_EQ(p.fill->anchorMax.x, 1);

  s.interactable = false;
  Pointer(Track(0.9f), true);
  Pointer(Track(0.9f), false);
  EXPECT_NEAR(s.value(), 7.5f, 1e-3);
}

TEST_F(UiTest, DrawListFollowsHierarchyGroupsAndVisibility) {
  GameObject* panel = Box("Panel", {500, 500});
  panel->GetComponent<UiImage>()->color = Color(1, 0, 0, 1);
  panel->GetComponent<UiImage>()->cornerRadius = 12;
  GameObject* label = Element("Label", panel, Placement{{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}}, false);
  auto* text = label->AddComponent<Text>();
  text->text = "击倒对方";
  text->alignment = TextAnchor::MiddleCenter;
  text->fontSize = 40;
  GameObject* hidden = Box("Hidden", {900, 500});
  hidden->SetActive(false);
  panel->AddComponent<CanvasGroup>()->alpha = 0.5f;

  auto cmds = UiRenderer::Collect(1280, 720);
  // The panel comes before its label, since parents are drawn beneath their children, and the
  // inactive box gives no command at all.
  ASSERT_EQ(cmds.size(), 2u);
  EXPECT_EQ(cmds[0].kind, UiDrawCommand::Kind::Rect);
  EXPECT_EQ(cmds[0].source, panel);
  // The panel's own alpha is 1, so the half comes from the group alone; the label's text gets it
  // as well.
  EXPECT_FLOAT_EQ(cmds[0].colour.a, 0.5f);
  EXPECT_NEAR(cmds[0].cornerRadius, 8, 1e-4);  // 12 units at scale 2/3
  ExpectRect(cmds[0].rect, 400 * 2.f / 3, (1080 - 550) * 2.f / 3, 200 * 2.f / 3, 100 * 2.f / 3, "panel");
  EXPECT_EQ(cmds[1].kind, UiDrawCommand::Kind::Text);
  EXPECT_EQ(cmds[1].style.align, TextAlign::Center);
  EXPECT_EQ(cmds[1].style.verticalAlign, TextVerticalAlign::Middle);
  // Centred text is anchored at the middle of its rectangle, canvas (500, 500), and not at a
  // corner.
  EXPECT_NEAR(cmds[1].anchor.x, 500 * 2.f / 3, 1e-3);
  EXPECT_NEAR(cmds[1].anchor.y, (1080 - 500) * 2.f / 3, 1e-3);
  EXPECT_NEAR(cmds[1].style.pixelSize, 40 * 2.f / 3, 1e-4);
  EXPECT_FLOAT_EQ(cmds[1].colour.a, 0.5f);

  // Fully transparent elements are left out of the list, not sent with alpha 0.
  panel->GetComponent<CanvasGroup>()->alpha = 0;
  EXPECT_TRUE(UiRenderer::Collect(1280, 720).empty());
  // The canvas is disabled before the alpha is restored, so only the canvas can account for the
  // second empty list.
  canvas->SetEnabled(false);
  panel->GetComponent<CanvasGroup>()->alpha = 1;
  EXPECT_TRUE(UiRenderer::Collect(1280, 720).empty());
}

TEST(UiTextTest, WrapsLatinBetweenWordsAndChineseBetweenCharacters) {
  auto font = Font::Load();
  if (!font) GTEST_SKIP() << "no font found through fontconfig";
  const float size = 32;
  // The limit below is three and a half times this width. Three characters fit on a line, the
  // spare half keeps rounding from deciding, and eight characters break as 3, 3 and 2.
  const float em = font->Measure("击", size).x;

  const std::string cn = Text::Wrap(*font, "击倒对方游戏结束", size, em * 3.5f);
  EXPECT_EQ(cn, "击倒对\n方游戏\n结束");

  const std::string words = "one two three";
  // The extra pixel given to Wrap keeps rounding from pushing "two" onto the next line.
  const float oneTwo = font->Measure("one two", size).x;
  EXPECT_EQ(Text::Wrap(*font, words, size, oneTwo + 1), "one two\nthree");
  EXPECT_EQ(Text::Wrap(*font, words, size, 10000), words);
  EXPECT_EQ(Text::Wrap(*font, "a\nb", size, 10000), "a\nb");
  // A word longer than the line is cut rather than overflowing.
  const float narrow = font->Measure("abcd", size).x + 1;
  const std::string cut = Text::Wrap(*font, "abcdefghijklmnop", size, narrow);
  std::string joined;
  size_t lines = 0;
  // Walks the result line by line. After the last break find returns npos, which min turns into
  // the end of the string; `at` then passes the size and the loop stops.
  for (size_t at = 0; at <= cut.size();) {
    size_t end = std::min(cut.find('\n', at), cut.size());
    const std::string line = cut.substr(at, end - at);
    EXPECT_LE(font->Measure(line, size).x, narrow) << line;
    joined += line;
    ++lines;
    at = end + 1;
  }
  // Joined without the breaks, the text must be complete: cutting may neither lose nor add a
  // letter.
  EXPECT_EQ(joined, "abcdefghijklmnop");
  // Letters differ in width, so the exact number of lines depends on the font.
  EXPECT_GE(lines, 3u);
}

// A text too big for its box is drawn smaller rather than spilling out: a word in a box too low
// for two lines stays on one, a long sentence in a tall box wraps at its own size.
TEST(UiTextTest, FitsItsBoxByShrinkingOrWrapping) {
  auto font = Font::Load();
  if (!font) GTEST_SKIP() << "no font found through fontconfig";
  const float em = font->Measure("击", 100).x;
  const float line = Text::InkHeight(*font, 1, 100);
  struct Case {
    const char* what;
    const char* text;
    float width, height;  // in ems and lines at size 100
    bool wrap;
    bool shrinks;
    int lines;
  };
  const Case cases[] = {
      {"fits as it is", "击倒对方", 5, 1.2f, true, false, 1},
      {"a word too wide for a one-line box", "击倒对方", 3, 1.2f, true, true, 1},
      {"too wide, not wrapped", "击倒对方", 3, 3, false, true, 1},
      {"a sentence in a tall box wraps", "击倒对方游戏结束", 4.2f, 2.2f, true, false, 2},
      {"a sentence in a low box shrinks to one line", "击倒对方游戏结束", 4.2f, 0.9f, true, true, 1},
      {"lines of its own, too many for the box", "击倒\n对方\n游戏", 3, 2, false, true, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const float w = c.width * em, h = c.height * line;
    const Text::Fitted f = Text::Fit(*font, c.text, 100, w, h, c.wrap);
    const int lines = 1 + int(std::count(f.text.begin(), f.text.end(), '\n'));
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(f.pixelSize < 100, c.shrinks) << f.pixelSize;
    EXPECT_LE(font->Measure(f.text, f.pixelSize).x, w + 0.5f);
    EXPECT_LE(Text::InkHeight(*font, lines, f.pixelSize), h + 0.5f);
    if (c.shrinks) {  // and not smaller than it needs to be
      const Text::Fitted bigger{f.text, f.pixelSize * 1.03f};
      EXPECT_TRUE(font->Measure(bigger.text, bigger.pixelSize).x > w ||
                  Text::InkHeight(*font, lines, bigger.pixelSize) > h || c.wrap);
    }
  }
  // A box without area changes nothing.
  EXPECT_EQ(Text::Fit(*font, "击倒对方", 100, 0, 0, true).pixelSize, 100);
}

}  // namespace
