/*
 * Turns a stage's outcome into banners, a per-fighter tally and a result table. While a level
 * runs, Update looks for deaths and notes where they happened; when the level is decided or times
 * out, those notes and the knock-down logs are added to a file-level match that outlives scene
 * loads. The totals must be added before the table's rows are built, since the rows are read back
 * from that match. The buttons store the level number that Start later uses to tell a new match
 * from a continued one.
 */
#include "match/stage_results.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "combat/down_control_single.h"
#include "combat/volume_control_single.h"
#include "fighter/create_player_single.h"
#include "fighter/role_game.h"
#include "platform/scene.h"
#include "platform/stored_settings.h"
#include "platform/telemetry.h"
#include "platform/time.h"
#include "platform/ui/canvas.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"

namespace {
StageResults::Match g_match;

GameObject* TrunkOf(GameObject* root) {
  auto* assembly = root ? root->GetComponent<CreatePlayerSingle>() : nullptr;
  GameObject* rig = assembly ? assembly->GetGamePlayer() : nullptr;
  auto* role = rig ? rig->GetComponent<RoleGame>() : nullptr;
  return role ? role->body.Get() : nullptr;
}

// A missing root or component counts as dead here; WatchRingOuts therefore tests for a null root
// first.
bool Alive(GameObject* root) {
  auto* v = root ? root->GetComponent<VolumeControlSingle>() : nullptr;
  return v && v->ifSurvival;
}

// Rounds to the nearest second and lets minutes run past 59: 125.6 becomes 126 and gives "2:06",
// 3600 gives "60:00".
std::string Clock(float seconds) {
  const int s = static_cast<int>(std::lround(seconds));
  char text[16];
  std::snprintf(text, sizeof text, "%d:%02d", s / 60, s % 60);
  return text;
}

// The time-out banner lives on in the persistent scene for its moment, over the loading screen
// and the next stage's first second.
class PassingBanner : public Component {
 public:
  float seconds = 2;
  void Update() override {
    seconds -= Time::deltaTime;
    if (seconds <= 0) Destroy(gameObject());
  }
};
}  // namespace

const StageResults::Match& StageResults::CurrentMatch() { return g_match; }
void StageResults::ForgetMatch() { g_match = Match{}; }

void StageResults::Start() {
  // Level 1 opens a new match; level 2 adds to the one the reload carried over.
  if (StoredSettings::GetInt("LevelInt") != 2 || g_match.stage != stageScene) g_match = Match{stageScene, {}, 0};
  // Everyone starts as alive, so a death shows up as a change from this list.
  alive_.assign(fighters.size(), true);
  ringOut_.assign(fighters.size(), false);
  if (banner) banner->SetActive(false);
  if (card) card->SetActive(false);
}

void StageResults::Update() {
  WatchRingOuts();
  if (bannerLeft_ > 0) {
    bannerLeft_ -= Time::deltaTime;
    if (bannerLeft_ <= 0 && banner) banner->SetActive(false);
  }
}

// Judges a fighter once, in the first call that finds it dead, because the body may move
// afterwards.
void StageResults::WatchRingOuts() {
  // A level can be decided before this component's first frame, and fighters can join later.
  if (alive_.size() != fighters.size()) {
    alive_.resize(fighters.size(), true);
    ringOut_.resize(fighters.size(), false);
  }
  for (size_t i = 0; i < fighters.size(); ++i) {
    GameObject* root = fighters[i].root.Get();
    if (!alive_[i] || !root || Alive(root)) continue;
    // Set before the trunk is looked up: a fighter without one is not tried again and counts as no
    // ring-out.
    alive_[i] = false;
    GameObject* trunk = TrunkOf(root);
    if (!trunk) continue;
    const Vector3 d = trunk->transform()->position() - areaCentre;
    const Vector3 half = areaSize * 0.5f;
    // Beyond the half size on one axis is enough. With a width of 20 around 0, x = 10 is still
    // inside and 10.1 is out.
    ringOut_[i] = std::fabs(d.x) > half.x || std::fabs(d.y) > half.y || std::fabs(d.z) > half.z;
  }
}

void StageResults::AddLevelToMatch() {
  // A decision and a time-out can both reach this for the same level; the flag keeps its figures
  // from being added twice.
  if (counted_) return;
  counted_ = true;
  // Catches deaths since the last Update, and sizes ringOut_ to match fighters before it is
  // indexed below.
  WatchRingOuts();
  for (size_t i = 0; i < fighters.size(); ++i) {
    GameObject* root = fighters[i].root.Get();
    // Creates a zero tally on first use; fighters with the same name share one. The reference
    // stays good while the loop below inserts other names, as std::map does not move its elements.
    Tally& t = g_match.byName[fighters[i].name];
    if (ringOut_[i]) ++t.ringOuts;
    auto* down = root ? root->GetComponent<DownControlSingle>() : nullptr;
    if (!down) continue;
    t.downs += down->Log();
    // Credits the dealer by matching roots, so a knock-down by something that is gone or not in
    // fighters raises nobody's count.
    for (const Ref<GameObject>& by : down->KnockedDownBy())
      for (const Fighter& f : fighters)
        if (by && f.root == by) ++g_match.byName[f.name].knockDowns;
  }
  // Adds up over the levels: 70 s and then 55.6 s make 125.6.
  g_match.seconds += Time::timeSinceLevelLoad;
}

void StageResults::ShowBanner(const std::string& text) {
  bannerShown_ = text;
  bannerLeft_ = bannerSeconds;
  if (bannerText) bannerText->text = text;
  if (banner) banner->SetActive(true);
  Telemetry::Event("banner", "", text);
}

void StageResults::OnLevelDecided(int level, int alive, GameObject* survivor) {
  AddLevelToMatch();
  GameObject* player = fighters.empty() ? nullptr : fighters.front().root.Get();
  // A win needs exactly one fighter left and that one to be the first in the list; a level with no
  // survivor is a loss. The null test keeps an absent survivor from equalling an absent player.
  const bool won = alive == 1 && survivor && survivor == player;
  ShowBanner(won ? kWin : kLoss);
  if (level != 1) {
    std::string winner = "无人";
    for (const Fighter& f : fighters)
      if (alive == 1 && survivor && f.root.Get() == survivor) winner = f.name;
    if (cardTitle) cardTitle->text = "冠军  " + winner;
    std::vector<std::pair<std::string, Tally>> rows;
    // Rows follow the order of fighters, not the map's order by name.
    for (const Fighter& f : fighters) rows.emplace_back(f.name, g_match.byName[f.name]);
    cardLines_ = CardLines(rows, g_match.seconds);
    FillTable(cardTable.Get(), cardLines_, cardFontSize);
    // The table is filled now, but the card waits until the banner's time has passed.
    StartCoroutine(OnCard(bannerSeconds));
  }
}

std::vector<std::vector<std::string>> StageResults::CardLines(const std::vector<std::pair<std::string, Tally>>& rows,
                                                              float seconds) {
  std::vector<std::vector<std::string>> lines{{"", "击倒", "倒地", "出界"}};
  for (const auto& [name, t] : rows)
    lines.push_back({name, std::to_string(t.knockDowns), std::to_string(t.downs), std::to_string(t.ringOuts)});
  // A line of one cell is what FillTable recognises as spanning the whole width.
  lines.push_back({"用时 " + Clock(seconds)});
  return lines;
}

void StageResults::FillTable(GameObject* table, const std::vector<std::vector<std::string>>& lines,
                             float maxFontSize) {
  auto* area = table ? table->GetComponent<RectTransform>() : nullptr;
  if (!area || lines.empty()) return;
  for (int i = table->transform()->childCount() - 1; i >= 0; --i) Destroy(table->transform()->GetChild(i)->gameObject());
  // Each cell is its own text in a fixed column, so the figures line up whatever the names'
  // widths; the rows share the table's height, and the text shrinks rather than spill over.
  static constexpr float kColumns[] = {0, 0.4f, 0.6f, 0.8f, 1};
  const float rows = float(lines.size());
  const float size = std::min(maxFontSize, area->sizeDelta.y / rows * 0.66f);
  for (size_t r = 0; r < lines.size(); ++r) {
    const std::vector<std::string>& line = lines[r];
    const bool whole = line.size() == 1;  // the time spans the table
    // A cell needs the next column's edge as its right side, so cells past the fourth are dropped.
    for (size_t c = 0; c < line.size() && c + 1 < std::size(kColumns); ++c) {
      GameObject* cell = NewGameObject("ResultCell", table->transform());
      auto* rt = cell->AddComponent<RectTransform>();
      // Anchors count up from the bottom while rows count down from the top: of five rows, row 0
      // takes 0.8 to 1.
      rt->anchorMin = Vector2(kColumns[c], 1 - float(r + 1) / rows);
      rt->anchorMax = Vector2(whole ? 1 : kColumns[c + 1], 1 - float(r) / rows);
      rt->sizeDelta = Vector2(0);
      rt->anchoredPosition = Vector2(0);
      auto* text = cell->AddComponent<Text>();
      text->text = line[c];
      text->fontSize = size;
      text->wrap = false;
      text->color = r == 0 || whole ? Color(1, 1, 1, 0.7f) : Color(1, 1, 1, 1);
      text->alignment = c == 0 && !whole ? TextAnchor::MiddleLeft : TextAnchor::MiddleCenter;
    }
  }
}

Routine StageResults::OnCard(float wait) {
  co_await WaitForSeconds{wait};
  if (card) card->SetActive(true);
  Telemetry::Event("resultCard", "", cardTitle ? cardTitle->text : "");
}

// The level's figures go into the match before the load, and the scene's own banner is shown as
// well as the copy.
void StageResults::OnTimeUp() {
  AddLevelToMatch();
  ShowBanner(kTimeUp);
  if (!banner) return;
  // A copy of the banner's canvas, kept over the load.
  GameObject* holder = NewGameObject("TimeUpBanner");
  DontDestroyOnLoad(holder);
  auto* canvas = holder->AddComponent<Canvas>();
  canvas->sortingOrder = 50;
  holder->AddComponent<PassingBanner>()->seconds = bannerSeconds;
  GameObject* label = NewGameObject("Text", holder->transform());
  auto* rt = label->AddComponent<RectTransform>();
  if (auto* own = banner->GetComponent<RectTransform>()) {
    rt->anchorMin = own->anchorMin;
    rt->anchorMax = own->anchorMax;
    rt->pivot = own->pivot;
    rt->anchoredPosition = own->anchoredPosition;
    rt->sizeDelta = own->sizeDelta;
  }
  auto* text = label->AddComponent<Text>();
  if (Text* own = bannerText.Get()) {
    text->fontSize = own->fontSize;
    text->color = own->color;
    text->alignment = own->alignment;
    text->bold = own->bold;
    text->outline = own->outline;
    text->outlineColor = own->outlineColor;
    text->outlineWidth = own->outlineWidth;
  }
  text->text = kTimeUp;
}

void StageResults::PlayAgain() {
  StoredSettings::SetString("levelString", stageScene);
  // Level 1 makes Start open a fresh match instead of adding to the finished one.
  StoredSettings::SetInt("LevelInt", 1);
  SceneManager::LoadScene("ToLoad1");
}

void StageResults::BackToLobby() {
  StoredSettings::SetInt("LevelInt", 1);
  SceneManager::LoadScene("GameLobbySingle");
}
