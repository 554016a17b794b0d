#pragma once
#include "platform/component.h"

class Text;

// A text that fades by its colour alone (the stage countdown) takes its outline along, faster,
// so a fading number turns paler instead of turning into a dark blot.
class OutlineFollowsFade : public Component {
 public:
  Ref<Text> text;
  float fullAlpha = 0.9f;     // the text's alpha when it appears
  float outlineAlpha = 0.8f;  // the outline's alpha then

  void LateUpdate() override;
};
