/*
 * Starts as a non-server with no host address and no levels.
 */
#include "match/game_network.h"

void GameNetwork::Start() {
  ifServer = false;
  serverhost.clear();
  levelList = {};
}
