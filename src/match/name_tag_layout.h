#pragma once
#include <string>
#include <vector>

#include "platform/component.h"

class NameTagFollow;

// Lays out every name tag on the screen once their fighters and the camera have moved: each at
// a constant size on screen (whatever the zoom), over its own fighter's head, and pushed up or
// aside where it would overlap another tag or the player's own fighter, so the player is never
// covered by a label. The player's tag goes first and keeps clear of the player's body. Runs
// after the camera's framing (its object comes later in the scene).
class NameTagLayout : public Component {
 public:
  Ref<GameObject> player;  // the player's fighter root, whose body no tag may cover
  float gap = 0.006f;      // share of the view's height between tags and around the body

  void LateUpdate() override;

  // A tag's place this tick, in screen pixels (bottom-left origin), for tests.
  struct Placed {
    const NameTagFollow* tag = nullptr;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // the tag's lines together
    float nameEm = 0;                     // the name's em, pixels
  };
  const std::vector<Placed>& Last() const { return placed_; }
  // Width of a line in ems (CJK and symbols a whole em, Latin letters and digits about half).
  static float WidthInEms(const std::string& utf8);

 private:
  std::vector<Placed> placed_;
  std::vector<Ref<NameTagFollow>> tags_;
  int tagsAge_ = 0;
};
