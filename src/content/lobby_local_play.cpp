/*
 * Builds the lobby screen on which players sharing one machine gather for a match. Its status
 * line, four seat lines and button row are pushed one by one onto the column that MakeTitledScreen
 * returns. A LocalPlayJoin component gets the status text, the seat texts and the start button's
 * ButtonScenes, and the start button calls its StartMatch. The screen is returned inactive, with
 * its open and back buttons already wired to swap it with the main screen.
 */
#include "content/lobby_local_play.h"

#include <string>

#include "content/scene_kit.h"
#include "frontend/button_scenes.h"
#include "frontend/local_play_join.h"
#include "frontend/screen_layout.h"
#include "platform/audio/audio_clip.h"
#include "platform/resources.h"
#include "platform/ui/button.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"

namespace Content {
using namespace Kit;

namespace {
// As tall as its row, which the column keeps thumb-sized.
void FillRowHeight(GameObject* button) {
  // Anchors at 0 and 1 with no extra height tie the button to its parent's height, so the height
  // passed to MakeButton no longer counts.
  auto* rt = button->GetComponent<RectTransform>();
  rt->anchorMin.y = 0;
  rt->anchorMax.y = 1;
  rt->sizeDelta.y = 0;
}

}  // namespace

GameObject* BuildLocalPlayScreen(Scene& s, GameObject* safe, GameObject* mainScreen, GameObject* openButton) {
  const auto [screen, column] = MakeTitledScreen("LocalPlay", safe, "同屏对战", 84, 120);
  GameObject* statusObject = UiRect("LocalPlayStatus", screen, {0, 1}, {0, 1}, {80, 0}, {1400, 60});
  Text* status = Label(statusObject, "", 34, kPaper, TextAnchor::MiddleLeft);
  status->outline = true;
  column->rows.push_back({statusObject, 60, 20});

  GameObject* joinObject = s.CreateGameObject("LocalPlayJoin");
  auto* join = joinObject->AddComponent<LocalPlayJoin>();
  join->status = status;
  for (int i = 0; i < 4; ++i) {
    GameObject* row = UiRect("LocalSeat" + std::to_string(i + 1), screen, {0, 1}, {0, 1}, {110, 0}, {1200, 70});
    Text* t = Label(row, "", 42, kPaper, TextAnchor::MiddleLeft, true);
    t->outline = true;
    // Seat texts are appended in seat order, so index 0 belongs to LocalSeat1 and index 3 to
    // LocalSeat4.
    join->seatTexts.emplace_back(t);
    column->rows.push_back({row, 70, 12});
  }

  GameObject* buttons = UiRect("LocalPlayButtons", screen, {0, 1}, {0, 0.5f}, {80, 0}, {640, 100});
  column->rows.push_back({buttons, 100, 0, 9});
  // The x position is the button's centre: 150 with width 300 covers 0 to 300, and the back button
  // at 490 covers 340 to 640, the row's full width.
  ButtonParts start = MakeButton("LocalPlayStart", buttons, "开始", {0, 0.5f}, {150, 0}, {300, 100}, 44,
                                 Color(0.2f, 0.6f, 0.42f), Color(0.28f, 0.74f, 0.52f));
  FillRowHeight(start.go);
  auto* scenes = start.go->AddComponent<ButtonScenes>();
  scenes->audioClip = Resources::Load<AudioClip>("声音\\UI\\点击1");
  join->scenes = scenes;
  // The listener holds a Ref and tests it at each click, so a click does nothing once the
  // component is gone.
  Ref<LocalPlayJoin> joinRef = join;
  start.button->onClick.AddListener([joinRef] {
    if (joinRef) joinRef->StartMatch();
  });
  ButtonParts back = MakeButton("LocalPlayBack", buttons, "返回", {0, 0.5f}, {490, 0}, {300, 100}, 44,
                                Color(0.35f, 0.37f, 0.45f), Color(0.48f, 0.5f, 0.6f));
  FillRowHeight(back.go);
  screen->AddComponent<PadBack>()->back = back.button;
  SwapScreens(back.go, mainScreen, screen);
  SwapScreens(openButton, screen, mainScreen);
  // The gathering listens only while its screen shows.
  joinObject->transform()->SetParent(screen->transform());
  screen->SetActive(false);
  return screen;
}

}  // namespace Content
