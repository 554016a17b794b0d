/*
 * Builds the lobby screen that lists stored replays, or a single message when there are none. The
 * list is read once, while the screen is being built, so a replay stored later appears only when
 * the screen is built again. Clicking an entry passes its file to ReplayRequests.
 */
#include "content/lobby_replays.h"

#include <string>

#include "content/scene_kit.h"
#include "content/stage_catalogue.h"
#include "frontend/screen_layout.h"
#include "match/replay.h"
#include "match/replay_requests.h"
#include "platform/data_folder.h"
#include "platform/ui/button.h"
#include "platform/ui/rect_transform.h"

namespace Content {
using namespace Kit;

namespace {
// Upper bound on the buttons made; further entries returned by ListReplays are left out.
constexpr size_t kListed = 6;
}  // namespace

GameObject* BuildReplayScreen(GameObject* safe, GameObject* mainScreen, GameObject* openButton) {
  const auto [screen, column] = MakeTitledScreen("Replay", safe, "回放", 84, 120);

  const std::vector<ReplayFileEntry> stored = ListReplays(DataFolder::Path());
  if (stored.empty()) {
    GameObject* none = UiRect("ReplayNone", screen, {0, 1}, {0, 1}, {80, 0}, {1200, 70});
    Label(none, "还没有回放：打完一局就会自动保存", 38, kPaper, TextAnchor::MiddleLeft)->outline = true;
    column->rows.push_back({none, 70, 20});
  }
  for (size_t i = 0; i < stored.size() && i < kListed; ++i) {
    const ReplayFileEntry& e = stored[i];
    const StageRow* row = FindStage(e.stage);
    // At most the first 16 characters of the time are shown, and a shorter text is used whole. A
    // stage that FindStage doesn't know is labelled with its stored name.
    const std::string label = e.utc.substr(0, 16) + "   " + (row ? row->title : e.stage);
    ButtonParts b = MakeButton("Replay" + std::to_string(i + 1), screen, label, {0, 1}, {500, 0}, {840, 80}, 34);
    column->rows.push_back({b.go, 80, 12, 9});
    // The path is copied because the entry belongs to a local vector that is destroyed when this
    // function returns, long before a click.
    const std::filesystem::path file = e.file;
    b.button->onClick.AddListener([file] { ReplayRequests::RequestPlay(file); });
  }
  ButtonParts back = MakeButton("ReplayBack", screen, "返回", {0, 1}, {230, 0}, {300, 100}, 44,
                                Color(0.35f, 0.37f, 0.45f), Color(0.48f, 0.5f, 0.6f));
  column->rows.push_back({back.go, 100, 0, 9});
  SwapScreens(back.go, mainScreen, screen);
  screen->AddComponent<PadBack>()->back = back.button;
  SwapScreens(openButton, screen, mainScreen);
  screen->SetActive(false);
  return screen;
}

}  // namespace Content
