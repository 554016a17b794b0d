/*
 * Keeps one process-wide role that each GameNetwork copies over its fields at start; single play
 * leaves them cleared.
 */
#include "match/game_network.h"

namespace {
GameNetwork::Role g_role;
}

void GameNetwork::SetRunRole(const Role& role) { g_role = role; }
const GameNetwork::Role& GameNetwork::RunRole() { return g_role; }

void GameNetwork::Start() {
  ifServer = false;
  serverhost.clear();
  levelList = {};
  if (g_role.online) {
    ifServer = g_role.server;
    serverhost = g_role.host;
  }
}
