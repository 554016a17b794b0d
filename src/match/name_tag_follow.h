#pragma once
#include <string>

#include "platform/component.h"

class TextMesh;

// A name tag (a TextMesh on the same object) rides above its fighter's trunk, with the
// fighter's health as pips over it and a dizzy mark while it is knocked down. Once the fighter
// is out the tag stays, greyed, with "出局"; it is hidden while the fighter has no rig yet.
class NameTagFollow : public Component {
 public:
  Ref<GameObject> fighter;  // the fighter root
  float height = 1.35f;     // above the trunk, clear of hats and plumes
  Ref<TextMesh> pips;       // health, over the name; may be unset
  Ref<TextMesh> dizzy;      // over the pips while knocked down; may be unset
  std::string name;         // the tag's text while the fighter is in (taken at start when empty)
  Color color{1, 1, 1, 1};  // ... and its colour
  Color outColor{0.55f, 0.56f, 0.6f, 0.85f};
  // Sizes on screen, shares of the view's height per em (NameTagLayout keeps them).
  float nameHeight = 0.032f;
  float pipsHeight = 0.02f;
  float dizzyHeight = 0.024f;
  static constexpr int kPips = 5;

  void Start() override;
  void LateUpdate() override;

  // Pips for a health of volume out of sumVolume: filled ones first ("■■■□□").
  static std::string PipText(float volume, float sumVolume);
  static int FilledPips(float volume, float sumVolume);
};
