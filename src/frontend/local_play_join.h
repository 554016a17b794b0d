#pragma once
#include <string>
#include <vector>

#include "fighter/seats.h"
#include "platform/component.h"

class ButtonScenes;
class Text;

// The shared screen's gathering: a key or button on a device joins it as the next seat (the
// left half of the keyboard with F, G or H; the right half with , . or /; a game pad with A),
// the seat's skill key (H, /, Y) changes its kind, and Enter, a pad's Start or 开始 starts the
// match once two to four humans are in. The other fighters are the AI's.
class LocalPlayJoin : public Component {
 public:
  std::vector<Ref<Text>> seatTexts;  // one per seat
  Ref<Text> status;
  Ref<ButtonScenes> scenes;  // loads the match through the loading screen

  void OnEnable() override;
  void Update() override;
  void StartMatch();

  const std::vector<SeatSetup>& seats() const { return seats_; }
  // The device a seat plays with, as the seat set-up names it.
  static std::string DeviceTitle(const std::string& device);

 private:
  int SeatOf(const std::string& device) const;
  void Join(const std::string& device);
  void Refresh();

  std::vector<SeatSetup> seats_;
};
