#pragma once
#include <memory>

#include "platform/component.h"

class AudioClip;

// A prop that UI buttons step sideways between two limits of its local x.
class AnObjectMove : public Component {
 public:
  float maxValue = 0;
  float minValue = 0;
  float speed3 = 0;  // distance per call
  std::shared_ptr<AudioClip> audioClip;  // the click, played on every call

  bool WantsUpdate() const override { return false; }

  // One step: ifLeft towards maxValue (+x), else towards minValue. The limit is tested before
  // the step, so the last step may pass it by up to speed3.
  void LeftRightMove(bool ifLeft);
};
