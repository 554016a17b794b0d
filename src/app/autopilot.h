#pragma once
// The built-in player (--autopilot, headless or in a window): it presses the lobby's random
// stage button once, 2 s after the lobby first opens, so a run plays one whole stage and ends
// back in the lobby; in a stage it commands every human seat's fighter (AutopilotCommand).
class Autopilot {
 public:
  static constexpr float kLobbyWait = 2;
  static constexpr const char* kLobbyButton = "RandomStage";

  // Once a frame, before the engine's frame (as its input phase).
  void Frame();

 private:
  bool pressed_ = false;
  bool pressing_ = false;  // the button is held down; released next frame
};

struct FighterCommand;
// A tick's command for a human seat's fighter in a stage (towards the nearest living opponent,
// striking when close): the seats' command source while the autopilot plays.
bool AutopilotCommand(int seat, unsigned tick, FighterCommand& command);
