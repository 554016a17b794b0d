#pragma once
#include <cstdint>

#include "platform/component.h"

class Text;

// A seconds count-down on a UI text; below zero it shows "游戏结束" and sends LevelContent.
class TextTimer : public Component {
 public:
  Ref<Text> text;
  std::int32_t time = 0;

  void Start() override;
  Routine OnTextTimer();

  bool WantsUpdate() const override { return false; }
};
