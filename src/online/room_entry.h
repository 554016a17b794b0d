#pragma once
// The lobby's way into online play: 创建房间 and 加入房间 ask the app (which holds the network
// client) for a room; the code entry takes a room code from the keys or an on-screen pad of
// the code's characters.
#include <string>

#include "platform/component.h"

class Text;

namespace RoomRequests {
// "new" for a new room, else a room code.
void Request(const std::string& code);
// The room asked for since the last call, if any.
bool Take(std::string& code);
}  // namespace RoomRequests

class RoomCodeEntry : public Component {
 public:
  Ref<Text> display;  // the code so far, blanks as underscores
  std::string code;

  void Update() override;
  // A character of the code (any case); others are ignored, as is a seventh.
  void Type(char c);
  void Erase();
  // Asks for the room once the code is whole; false (nothing asked) before.
  bool Submit();
  void Clear();

 private:
  void Show();
};
