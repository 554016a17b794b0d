#pragma once
#include <string>
#include <vector>

#include "platform/component.h"

// The network role and host address; single-player games clear them at start.
class GameNetwork : public Component {
 public:
  std::string serverhost;
  bool ifServer = false;
  std::vector<std::string> levelList;

  void Start() override;
  bool WantsUpdate() const override { return false; }

  // This run's part in online play, set before its scenes start: a server room's match, or a
  // client of one. Every GameNetwork takes it at start, after clearing what its scene set.
  struct Role {
    bool online = false;  // false: single play
    bool server = false;
    std::string host;     // the server's address, HOST:PORT
  };
  static void SetRunRole(const Role& role);
  static const Role& RunRole();
  // Whether this run's match is its own (single play, or the server's): a client only draws one.
  static bool OwnsMatch() { return !RunRole().online || RunRole().server; }
};
