/*
 * Fills the text once, at start, from the objects tagged GameNetwork.
 */
#include "frontend/text_show.h"

#include <string>

#include "match/game_network.h"
#include "platform/ui/text.h"

void TextShow::Start() {
  if (!text) return;
  const std::vector<GameObject*> holders = GameObject::FindGameObjectsWithTag("GameNetwork");
  // This count stays only when there is no holder or the first one lacks a GameNetwork; otherwise
  // the address replaces it.
  if (holders.size() != 1) text->text = "GameNetwork数：" + std::to_string(holders.size());
  if (holders.empty()) return;
  if (auto* network = holders.front()->GetComponent<GameNetwork>())
    text->text = "ip地址：" + network->serverhost + (network->ifServer ? "  服务器" : "  客户端");
}
