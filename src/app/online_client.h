#pragma once
// The window's and the page's side of a room (ragbrawl --join HOST:PORT/CODE in a window, the
// page's ?room=CODE): the room's match drawn from its snapshots on the stage it plays, the seat's
// input sent to the room, the room screen between matches, ping and the 连接中断 notice.
#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include <nlohmann/json_fwd.hpp>

#include "online/protocol.h"
#include "platform/render/render_types.h"

struct AppOptions;
struct WindowEvent;
class Font;
class UiDraw;

namespace OnlineClient {
// Opens the room named by o.join and shows the waiting scene; false (with a line) for a bad address.
bool Begin(const AppOptions& o);
bool Active();
// 离开房间 was pressed: the caller ends the session (End) and opens the lobby.
bool WantsLobby();
// Once a frame before the engine runs: reads the room, moves the puppets, switches scenes.
void Frame();
// The room screen's clicks and taps; true when it took the event.
bool HandleEvent(const WindowEvent& e);
// Ping, the room code, the notice while disconnected, banners, the result card, the room screen.
void DrawHud(UiDraw& ui, Font* font);
// The client's figures and the match as its events told it, for the run's report.
nlohmann::json Report();
// Leaves the room (nothing when in none).
void End();
// The --join target of a room on a server given as "HOST:PORT" or "ws(s)://host:port".
std::string RoomTarget(const std::string& server, const std::string& code);
}  // namespace OnlineClient

// The room screen, laid out from what the room says (the room code big, the link, the four
// seats, the kinds to pick, and for the creator the stages and 开始).
struct RoomScreenButton {
  enum class Action { Kind, Stage, Start, Leave };
  Action action = Action::Kind;
  int value = 0;  // the kind, or the stage's index
  std::string label;
  PixelRect rect;
  bool selected = false;
};
struct RoomScreenLayout {
  float scale = 1;
  PixelRect area;  // the safe part of the frame everything is laid out in
  float titleY = 0, codeY = 0, linkY = 0, statusY = 0;  // centres of the text lines, at area's middle
  std::string code, link, status;
  std::vector<std::string> seats;  // one line each: 玩家N, kind, connected
  std::vector<bool> seatTaken, seatMine;
  std::vector<PixelRect> seatRects;
  std::vector<RoomScreenButton> buttons;
};
// stages: scene names and titles; chosenStage: the stage picked on this screen (else the room's).
// underWay: the match is being drawn (before that a seat may still change its kind). area: the
// frame less its safe-area insets (notches, rounded corners, the home bar).
RoomScreenLayout LayoutRoomScreen(const Online::RoomState& state, int mySeat, uint8_t myKind, bool underWay,
                                  const std::string& link,
                                  const std::vector<std::pair<std::string, std::string>>& stages,
                                  const std::string& chosenStage, PixelRect area);
// "ws://host:port/r/CODE" as the page's link "http://host:port/?room=CODE" (wss: https).
std::string RoomLink(const std::string& wsUrl, const std::string& code);
