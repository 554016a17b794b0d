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

  // Screen boxes in pixels (bottom-left origin).
  struct Box {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool Overlaps(const Box& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
    Box Moved(float dx, float dy) const { return {x0 + dx, y0 + dy, x1 + dx, y1 + dy}; }
  };
  // A tag's place this tick (its lines together) and where it stood before giving way.
  struct Placed {
    const NameTagFollow* tag = nullptr;
    Box at, wanted;
  };
  const std::vector<Placed>& Last() const { return placed_; }
  // The player's body on screen this tick, when in front of the lens.
  const Box* PlayerBody() const { return bodyShown_ ? &body_ : nullptr; }
  // Width of a line in ems (CJK and symbols a whole em, Latin letters and digits about half).
  static float WidthInEms(const std::string& utf8);

 private:
  std::vector<Placed> placed_;
  Box body_;
  bool bodyShown_ = false;
  std::vector<Ref<NameTagFollow>> tags_;
  int tagsAge_ = 0;
};
