/*
 * Each late update places the tag above the fighter's trunk, then sets name, pips and dizzy mark
 * from the health component and the trunk's tag. Without a trunk or a health component all three
 * are hidden and the update ends there. Pip text and pip count share one helper, so they agree.
 */
#include "match/name_tag_follow.h"

#include <algorithm>
#include <cmath>

#include "combat/volume_control_single.h"
#include "match/camera_fighters.h"
#include "platform/render/text_mesh.h"
#include "platform/time.h"

namespace {
void Show(TextMesh* t, bool on) {
  if (t) t->SetEnabled(on);
}
}  // namespace

int NameTagFollow::FilledPips(float volume, float sumVolume) {
  if (!(sumVolume > 0) || !(volume > 0)) return 0;
  // The 1e-3 keeps a product a hair over a whole number from gaining a pip: 60 of 100 shows 3
  // pips, 61 shows 4.
  const float share = std::min(volume / sumVolume, 1.f);
  // Any health left shows at least one pip.
  return std::clamp(static_cast<int>(std::ceil(share * kPips - 1e-3f)), 1, kPips);
}

std::string NameTagFollow::PipText(float volume, float sumVolume) {
  const int filled = FilledPips(volume, sumVolume);
  std::string s;
  for (int i = 0; i < kPips; ++i) s += i < filled ? "■" : "□";
  return s;
}

void NameTagFollow::Start() {
  // A name set before start keeps its own colour too; the label's are taken only together.
  if (auto* label = GetComponent<TextMesh>(); label && name.empty()) {
    name = label->text;
    color = label->color;
  }
}

void NameTagFollow::LateUpdate() {
  auto* label = GetComponent<TextMesh>();
  if (!label) return;
  GameObject* root = fighter.Get();
  auto* volume = root ? root->GetComponent<VolumeControlSingle>() : nullptr;
  GameObject* trunk = CameraFighters::Trunk(root);
  const bool placed = trunk && volume;
  label->SetEnabled(placed);
  if (!placed) {
    Show(pips.Get(), false);
    Show(dizzy.Get(), false);
    return;
  }
  const Vector3 top = trunk->transform()->position() + Vector3(0, height, 0);
  transform()->SetPosition(top);
  const bool in = volume->ifSurvival;
  label->text = in ? name : name + " 出局";
  label->color = in ? color : outColor;
  if (TextMesh* p = pips.Get()) {
    Show(p, in);
    if (in) {
      const float share = volume->sumVolume > 0 ? volume->Volume() / volume->sumVolume : 0;
      p->text = PipText(volume->Volume(), volume->sumVolume);
      p->color = share > 0.6f ? Color(0.35f, 0.9f, 0.4f) : share > 0.3f ? Color(1, 0.8f, 0.2f) : Color(1, 0.3f, 0.25f);
      p->transform()->SetPosition(top + Vector3(0, 0.32f, 0));
    }
  }
  if (TextMesh* d = dizzy.Get()) {
    // Knocked down: the trunk is tagged "Die" until the fighter is back on its feet.
    const bool down = in && trunk->tag == "Die";
    Show(d, down);
    if (down) {
      // The opacity swings between 0.2 and 1, so the mark never vanishes entirely.
      const float pulse = 0.6f + 0.4f * std::sin(Time::time * 9);
      d->color = Color(1, 0.9f, 0.3f, pulse);
      d->transform()->SetPosition(top + Vector3(0, 0.62f, 0));
    }
  }
}
