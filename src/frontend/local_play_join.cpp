/*
 * Polls the two keyboard halves and the pads each frame, seats a device on its first press and
 * lets a seated one step its fighter's kind. seats_ holds the whole gathering: a seat's index is
 * its number on screen, so seats are appended and the list is emptied when the component is
 * enabled. A successful start hands that list to MatchSetup, then asks for the scene.
 */
#include "frontend/local_play_join.h"

#include "combat/tap_latch.h"
#include "fighter/create_player_single.h"
#include "fighter/role_game.h"
#include "frontend/button_scenes.h"
#include "platform/input/input.h"
#include "platform/ui/text.h"

namespace {

// Any of the three keys joins; once the half has a seat, join[2] steps its kind instead.
struct KeyHalf {
  const char* device;
  KeyCode join[3];  // strike, jump, skill
};
const KeyHalf kHalves[] = {{"keys-left", {KeyCode::F, KeyCode::G, KeyCode::H}},
                           {"keys-right", {KeyCode::Comma, KeyCode::Period, KeyCode::Slash}}};


}  // namespace

std::string LocalPlayJoin::DeviceTitle(const std::string& device) {
  if (device == "keys-left") return "键盘左 (WASD F G H)";
  if (device == "keys-right") return "键盘右 (方向键 , . /)";
  // Pads are named from zero but shown from one: "pad0" reads 手柄 1.
  if (device.size() == 4 && device.compare(0, 3, "pad") == 0) return "手柄 " + std::to_string(device[3] - '0' + 1);
  return device;
}

void LocalPlayJoin::OnEnable() {
  seats_.clear();
  Refresh();
}

int LocalPlayJoin::SeatOf(const std::string& device) const {
  for (size_t i = 0; i < seats_.size(); ++i)
    if (seats_[i].device == device) return static_cast<int>(i);
  return -1;
}

void LocalPlayJoin::Join(const std::string& device) {
  // One seat per device: when two keys of one half go down in the same frame, the second Join ends
  // here.
  if (SeatOf(device) >= 0 || seats_.size() >= MatchSetup::kMaxSeats) return;
  // Each later seat starts one kind further on from the stored one, wrapping at kRoleTypeCount, so
  // neighbouring seats begin with different fighters while there is more than one kind.
  const int kind = (CreatePlayerSingle::StoredRoleType() + static_cast<int>(seats_.size())) % kRoleTypeCount;
  seats_.push_back({kind, TapLatch::SettingOn(), device});
}

void LocalPlayJoin::Update() {
  const size_t before = seats_.size();
  // Kinds are copied before input is read, because changing a kind leaves the seat count as it was
  // and would otherwise go unnoticed.
  std::vector<int> kinds;
  for (const SeatSetup& s : seats_) kinds.push_back(s.kind);
  for (const KeyHalf& half : kHalves) {
    // Looked up before the keys are read, so the press that joins does not also step the kind.
    const int seat = SeatOf(half.device);
    if (seat >= 0 && Input::GetKeyDown(half.join[2])) {
      seats_[static_cast<size_t>(seat)].kind = (seats_[static_cast<size_t>(seat)].kind + 1) % kRoleTypeCount;
    } else if (seat < 0) {
      for (KeyCode k : half.join)
        if (Input::GetKeyDown(k)) Join(half.device);
    }
  }
  bool start = Input::GetKeyDown(KeyCode::Return);
  for (int pad = 0; pad < Input::kMaxPads; ++pad) {
    const std::string device = "pad" + std::to_string(pad);
    const int seat = SeatOf(device);
    if (seat < 0 && Input::GetPadButtonDown(pad, ControllerButton::A)) Join(device);
    if (seat >= 0 && Input::GetPadButtonDown(pad, ControllerButton::Y))
      seats_[static_cast<size_t>(seat)].kind = (seats_[static_cast<size_t>(seat)].kind + 1) % kRoleTypeCount;
    if (seat >= 0 && Input::GetPadButtonDown(pad, ControllerButton::Start)) start = true;
  }
  bool changed = seats_.size() != before;
  for (size_t i = 0; i < kinds.size(); ++i) changed = changed || kinds[i] != seats_[i].kind;
  // Refresh comes before StartMatch: both write the status text, and the other order would wipe
  // the "at least two" message in the frame it appears.
  if (changed) Refresh();
  if (start) StartMatch();
}

void LocalPlayJoin::StartMatch() {
  if (seats_.size() < 2) {
    if (Text* t = status.Get()) t->text = "至少两人才能开始";
    return;
  }
  MatchSetup setup;
  setup.seats = seats_;
  MatchSetup::SetPending(setup);
  if (ButtonScenes* s = scenes.Get()) s->OnButtonScene("");
  SetEnabled(false);  // one start
}

void LocalPlayJoin::Refresh() {
  for (size_t i = 0; i < seatTexts.size(); ++i) {
    Text* t = seatTexts[i].Get();
    if (!t) continue;
    if (i < seats_.size())
      t->text = "玩家" + std::to_string(i + 1) + "  " + RoleTypeTitle(seats_[i].kind) + "  " + DeviceTitle(seats_[i].device);
    else
      t->text = "玩家" + std::to_string(i + 1) + "  等待加入…";
  }
  if (Text* t = status.Get())
    t->text = seats_.size() < 2 ? "每人按一下自己的键加入：键盘左半 F，键盘右半 逗号，手柄 A"
                                : "技能键换角色 · 回车或手柄开始键开打";
}
