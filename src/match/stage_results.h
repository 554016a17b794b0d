#pragma once
#include <map>
#include <string>
#include <vector>

#include "platform/component.h"

class Text;

// What a stage tells the player about the outcome: a banner when a level is decided (胜利 or
// 失败, for about 2 s), 时间到 when the level timer runs out, and after the second level a result
// card (winner; per fighter over both levels the knock-downs it dealt, those it suffered and its
// ring-outs; the time) with
// 再来一局 and 返回大厅. It only shows things: the level flow and its delays stay with
// LevelManagerSingle and LevelContent, which tell it when a level is decided or the time is up.
class StageResults : public Component {
 public:
  struct Fighter {
    Ref<GameObject> root;
    std::string name;  // as on its tag
  };
  std::vector<Fighter> fighters;  // the player's first
  Ref<GameObject> banner;         // shown with bannerText for bannerSeconds
  Ref<Text> bannerText;
  Ref<GameObject> card;           // the result card, hidden until the second level is decided
  Ref<Text> cardTitle;
  Ref<GameObject> cardTable;      // the table's area: a row of cells per line, the time last
  float cardFontSize = 38;        // at most; less when the rows are too tight
  std::string stageScene;         // what 再来一局 plays again
  Vector3 areaCentre{0};          // the play area: a fighter out of it when it dies went out of the ring
  Vector3 areaSize{0};
  float bannerSeconds = 2;

  static constexpr const char* kWin = "胜利";
  static constexpr const char* kLoss = "失败";
  static constexpr const char* kTimeUp = "时间到";

  // The match so far, over the reload between the two levels.
  struct Tally {
    int knockDowns = 0;  // dealt
    int downs = 0;       // suffered
    int ringOuts = 0;
  };
  struct Match {
    std::string stage;
    std::map<std::string, Tally> byName;
    float seconds = 0;
  };
  static const Match& CurrentMatch();
  // The next stage opens a new match, whichever level it starts at.
  static void ForgetMatch();

  void Start() override;
  void Update() override;

  // From LevelManagerSingle: level 1 or 2 was decided with `alive` fighters left.
  void OnLevelDecided(int level, int alive, GameObject* survivor);
  // From LevelContent, just before the time-out loads the next stage: the banner outlives the
  // scene for its two seconds.
  void OnTimeUp();
  // The card's buttons.
  void PlayAgain();
  void BackToLobby();

  // The card's table into `table` (a rectangle): a row of cells per line, in fixed columns, the
  // text at most maxFontSize. The room's clients fill their card with it too.
  static void FillTable(GameObject* table, const std::vector<std::vector<std::string>>& lines, float maxFontSize);
  // The card's lines: the header, a row per fighter (name, dealt, suffered, ring-outs), the time.
  static std::vector<std::vector<std::string>> CardLines(const std::vector<std::pair<std::string, Tally>>& rows,
                                                         float seconds);

  const std::string& shownBanner() const { return bannerShown_; }
  // The card's table as shown: the header, a line per fighter, the time; one string per cell.
  const std::vector<std::vector<std::string>>& cardLines() const { return cardLines_; }

 private:
  void ShowBanner(const std::string& text);
  void WatchRingOuts();
  void AddLevelToMatch();
  Routine OnCard(float wait);

  std::string bannerShown_;
  float bannerLeft_ = 0;
  std::vector<bool> alive_;
  std::vector<bool> ringOut_;
  std::vector<std::vector<std::string>> cardLines_;
  bool counted_ = false;
};
