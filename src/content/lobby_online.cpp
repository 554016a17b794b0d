/*
 * Builds the lobby screen for creating an online room or entering the code of an existing one. One
 * RoomCodeEntry on the screen object holds the entry: the pad's keys call its Type, and the erase
 * and join buttons call its Erase and Submit. Creating a room bypasses that entry and goes
 * straight to RoomRequests. The screen is returned inactive, and the open and back buttons swap it
 * with the main screen.
 */
#include "content/lobby_online.h"

#include <string>

#include "content/scene_kit.h"
#include "frontend/screen_layout.h"
#include "online/room_code.h"
#include "online/room_entry.h"
#include "platform/ui/button.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"

namespace Content {
using namespace Kit;

namespace {
// The button takes its row's height, which the column grows to a thumb's.
GameObject* RowTall(GameObject* button) {
  // Vertical anchors at the parent's bottom and top plus a zero size delta make the button exactly
  // as tall as its row, whatever height MakeButton was given.
  auto* rt = button->GetComponent<RectTransform>();
  rt->anchorMin.y = 0;
  rt->anchorMax.y = 1;
  rt->sizeDelta.y = 0;
  return button;
}
}  // namespace

GameObject* BuildRoomEntryScreen(Scene&, GameObject* safe, GameObject* mainScreen, GameObject* openButton) {
  const auto [screen, column] = MakeTitledScreen("RoomEntry", safe, "联机对战 · 输入房间号加入", 64, 110);
  GameObject* shown = UiRect("RoomEntryCode", screen, {0, 1}, {0, 1}, {80, 0}, {1200, 100});
  Text* display = Label(shown, "_ _ _ _ _ _", 80, kPaper, TextAnchor::MiddleLeft, true);
  display->outline = true;
  column->rows.push_back({shown, 100, 14});
  auto* entry = screen->AddComponent<RoomCodeEntry>();
  entry->display = display;
  // Every pad key, the erase button and the join button capture this one Ref and test it before
  // use, so late clicks are ignored.
  Ref<RoomCodeEntry> entryRef = entry;

  // The pad: the 21 characters in three rows of seven, each a thumb wide.
  constexpr int kPerRow = 7;
  constexpr float kKey = 170, kGap = 14;  // 9 mm wide on the smallest phones
  const std::string_view chars = RoomCode::kAlphabet;
  // The pad follows the alphabet's length: 21 characters stop the loop after r = 2, because 3 * 7
  // < 21 is false. A longer alphabet would get another, partly filled row.
  for (size_t r = 0; r * kPerRow < chars.size(); ++r) {
    // Each key takes 170 plus a gap of 14, so seven need 7 * 184 = 1288, which includes one unused
    // gap at the right end.
    GameObject* row = UiRect("RoomPadRow" + std::to_string(r), screen, {0, 1}, {0, 0.5f}, {80, 0},
                             {kPerRow * (kKey + kGap), 100});
    column->rows.push_back({row, 100, 12, 9});
    for (size_t i = r * kPerRow; i < chars.size() && i < (r + 1) * kPerRow; ++i) {
      // Copied so that each listener captures its own character by value and needs neither the
      // loop index nor the view later.
      const char c = chars[i];
      // The x position is the key's centre. For i = 8 the place in the row is 1, giving 85 + 184 =
      // 269, so the key covers 184 to 354.
      ButtonParts key = MakeButton(std::string("RoomKey") + c, row, std::string(1, c), {0, 0.5f},
                                   {kKey / 2 + static_cast<float>(i % kPerRow) * (kKey + kGap), 0}, {kKey, 100}, 50);
      RowTall(key.go);
      key.button->onClick.AddListener([entryRef, c] {
        if (entryRef) entryRef->Type(c);
      });
    }
  }
  GameObject* buttons = UiRect("RoomEntryButtons", screen, {0, 1}, {0, 0.5f}, {80, 0}, {kPerRow * (kKey + kGap), 100});
  column->rows.push_back({buttons, 100, 0, 9});
  const Color grey(0.35f, 0.37f, 0.45f), greyHover(0.48f, 0.5f, 0.6f);
  // The four buttons are placed by centre and must not overlap: they cover 0 to 250, 290 to 500,
  // 520 to 770 and 790 to 980 of the 1288 wide row.
  ButtonParts create = MakeButton("CreateRoom", buttons, "创建房间", {0, 0.5f}, {125, 0}, {250, 100}, 40,
                                  Color(0.75f, 0.42f, 0.16f), Color(0.9f, 0.55f, 0.22f));
  create.button->onClick.AddListener([] { RoomRequests::Request("new"); });
  ButtonParts erase = MakeButton("RoomEntryErase", buttons, "删除", {0, 0.5f}, {395, 0}, {210, 100}, 40, grey, greyHover);
  erase.button->onClick.AddListener([entryRef] {
    if (entryRef) entryRef->Erase();
  });
  ButtonParts join = MakeButton("RoomEntryJoin", buttons, "加入房间", {0, 0.5f}, {645, 0}, {250, 100}, 40,
                                Color(0.2f, 0.6f, 0.42f), Color(0.28f, 0.74f, 0.52f));
  join.button->onClick.AddListener([entryRef] {
    if (entryRef) entryRef->Submit();
  });
  ButtonParts back = MakeButton("RoomEntryBack", buttons, "返回", {0, 0.5f}, {885, 0}, {190, 100}, 40, grey, greyHover);
  for (GameObject* b : {create.go, erase.go, join.go, back.go}) RowTall(b);
  screen->AddComponent<PadBack>()->back = back.button;
  SwapScreens(back.go, mainScreen, screen);
  SwapScreens(openButton, screen, mainScreen);
  screen->SetActive(false);
  return screen;
}

}  // namespace Content
