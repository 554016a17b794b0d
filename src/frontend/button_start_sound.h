#pragma once
#include <string>

#include "platform/component.h"
#include "platform/ui/sprite.h"

class Text;
class UiImage;

// The face of an on/off button: its colour and label follow a state that lives elsewhere (the
// audio system's mute, a stored setting), so every fresh scene shows the truth.
struct ToggleFace {
  Ref<UiImage> image;
  SpriteRef spriteOn;
  SpriteRef spriteOff;
  Ref<Text> label;
  std::string textOn;
  std::string textOff;

  void Show(bool on) const;
};

// The mute button: toggles the player's mute of all sound, music included, and shows it
// ("声音开" / "声音关"). The mute is a kept setting, apart from the pause of the Esc overlay.
class ButtonStartSound : public Component {
 public:
  ToggleFace face;

  void Start() override;
  void OnStartSound();
  void Refresh() const;

  bool WantsUpdate() const override { return false; }
};

// An on/off stored setting (an int, 0 or 1) behind a button, such as "TapToStrike".
class ButtonToggleSetting : public Component {
 public:
  std::string key;
  ToggleFace face;

  void Start() override;
  void OnToggle();
  bool IsOn() const;

  bool WantsUpdate() const override { return false; }
};
