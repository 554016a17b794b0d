/*
 * Drives the stage's widgets from LateUpdate, after the frame's Update calls have moved the game
 * on. Layout places the fixed widgets in canvas units from the canvas's lower left corner, then
 * the counter, hints, rings, arrows and spectator view are refreshed from the fighters' state. A
 * fighter is held as its root object; its body and hands are reached through the rig that
 * CreatePlayerSingle gives, which may be null. The timers and the last counter values are kept
 * between frames, so the update steps should run once a frame.
 */
#include "frontend/stage_hud.h"

#include <algorithm>
#include <cmath>

#include "combat/attack_control_single.h"
#include "combat/attack_status.h"
#include "combat/skills_control_single.h"
#include "combat/volume_control_single.h"
#include "core/event_center.h"
#include "fighter/create_player_single.h"
#include "fighter/role_game.h"
#include "match/camera_follow_player.h"
#include "platform/render/camera.h"
#include "platform/scene.h"
#include "platform/stored_settings.h"
#include "platform/time.h"
#include "platform/ui/canvas.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"
#include "platform/ui/ui_image.h"

namespace {
constexpr float kSwingCycle = 1.2f;  // a swing and its cool-down

// Null at any step gives null, so callers treat a fighter without a rig as one that cannot be
// shown or followed.
RoleGame* RigOf(GameObject* root) {
  auto* assembly = root ? root->GetComponent<CreatePlayerSingle>() : nullptr;
  GameObject* rig = assembly ? assembly->GetGamePlayer() : nullptr;
  return rig ? rig->GetComponent<RoleGame>() : nullptr;
}

// A null root, or one without a VolumeControlSingle, counts as out.
bool Alive(GameObject* root) {
  auto* v = root ? root->GetComponent<VolumeControlSingle>() : nullptr;
  return v && v->ifSurvival;
}

bool Armed(RoleGame* rig) {
  if (!rig) return false;
  for (const Ref<GameObject>& hand : {rig->lefthand, rig->righthand})
    if (hand)
      if (auto* s = hand->GetComponent<AttackStatus>(); s && s->ifAttackStatus) return true;
  return false;
}

Vector2 SizeOf(GameObject* go) {
  auto* rt = go ? go->GetComponent<RectTransform>() : nullptr;
  return rt ? rt->sizeDelta : Vector2(0);
}
}  // namespace

void StageHud::Start() {
  firstLevel = StoredSettings::GetInt("LevelInt") <= 1;
  Layout(Canvas::ScreenSize());
}

// Anchors go to the parent's lower left corner, so centre is right only for a parent that fills
// the canvas. Null objects are skipped, which lets Layout pass unset widgets freely.
void StageHud::Place(GameObject* go, Vector2 centre, Vector2 size) {
  auto* rt = go ? go->GetComponent<RectTransform>() : nullptr;
  if (!rt) return;
  rt->anchorMin = rt->anchorMax = Vector2(0, 0);
  rt->pivot = Vector2(0.5f, 0.5f);
  rt->anchoredPosition = centre;
  rt->sizeDelta = size;
}

void StageHud::Layout(Vector2 screen) {
  Canvas* c = canvas.Get();
  // Written as !(x > 0) so that a NaN size is turned away along with zero and negative ones.
  if (!c || !(screen.x > 0) || !(screen.y > 0)) return;
  const UiRect safe = c->SafeRectFor(screen);
  const float scale = c->ScaleFor(screen);
  // Thumb size in canvas units; the floor on scale avoids a division by zero.
  const float thumb = thumbMillimetres * Canvas::PixelsPerMillimetre() / std::max(scale, 1e-3f);
  const float g = margin;
  const float left = safe.x, bottom = safe.y, right = safe.x + safe.width, top = safe.y + safe.height;
  const float midX = safe.x + safe.width * 0.5f;

  // Bottom right: 出拳 in the corner, 跳跃 to its left, 技能 above it.
  const float a = std::max(220.f, thumb * 1.2f), b = std::max(170.f, thumb);
  // Place takes centres, so half the size is added to each margin: with a 220 button and margin 28
  // the centre lies 138 in from both safe edges.
  const Vector2 attackAt(right - g - a / 2, bottom + g + a / 2);
  Place(attack.Get(), attackAt, {a, a});
  const Vector2 jumpAt(attackAt.x - a / 2 - g - b / 2, bottom + g + b / 2);
  Place(jump.Get(), jumpAt, {b, b});
  // The shift of (a - b) / 2 lines up the right edges of the two buttons: 220 and 170 give 25.
  Place(skill.Get(), {attackAt.x + (a - b) / 2, attackAt.y + a / 2 + g + b / 2}, {b, b});
  // Bottom left: the stick, well clear of the buttons.
  const float p = std::max(300.f, thumb * 2);
  Place(joystick.Get(), {left + g + p / 2, bottom + g + p / 2}, {p, p});
  if (joystick)
    if (auto* pad = joystick->GetComponent<UiImage>()) pad->cornerRadius = p / 2;
  if (GameObject* knob = joystick ? joystick->transform()->childCount() > 0 ? joystick->transform()->GetChild(0)->gameObject() : nullptr : nullptr)
    if (auto* rt = knob->GetComponent<RectTransform>()) {
      // The knob is 43% of the pad, and its corner radius is half of that, which makes it round.
      rt->sizeDelta = Vector2(p * 0.43f);
      if (auto* face = knob->GetComponent<UiImage>()) face->cornerRadius = p * 0.215f;
    }

  // Between them at the bottom: the keyboard line; above it, the first countdown's hints.
  const float gapLeft = left + g + p + g, gapRight = jumpAt.x - b / 2 - g;
  // On a narrow screen the stick and buttons can meet; the width then stops at zero instead of
  // going negative.
  const float gap = std::max(0.f, gapRight - gapLeft);
  const float gapMid = (gapLeft + gapRight) * 0.5f;
  Place(help.Get(), {gapMid, bottom + g + 22}, {gap, 44});
  if (help)
    if (auto* t = help->GetComponent<Text>()) t->fontSize = std::clamp(gap / 22, 14.f, 28.f);
  Place(ruleHint.Get(), {gapMid, bottom + g + 44 + g + 30}, {gap, 60});
  // Stacked from the bottom: the 44 high help line, a margin, the 60 high rule hint, 12 of space,
  // then half of this hint's own 72.
  Place(strikeHint.Get(), {gapMid, bottom + g + 44 + g + 60 + 12 + 36}, {gap, 72});
  for (GameObject* hint : {ruleHint.Get(), strikeHint.Get()})
    if (hint)
      if (auto* t = hint->GetComponent<Text>()) t->fontSize = std::clamp(gap / 14, 18.f, hint == strikeHint.Get() ? 46.f : 36.f);

  // Top left: the status line, the stage's name and the count of fighters still in.
  const float colW = std::min(620.f, safe.width * 0.36f);
  Place(status.Get(), {left + g + colW / 2, top - g - 28}, {colW, 56});
  // (the stage's name hangs under the status line, 10 below it and 50 high)
  Place(counter.Get(), {left + g + colW / 2, top - g - 56 - 10 - 50 - 10 - 24}, {colW, 48});
  // Top right: the pause button in the corner (a touch screen has no Esc), the crown's
  // count-down beside it and the view switch under it, clear of the result card in the middle.
  const float ps = pauseButton ? std::max(110.f, thumb) : 0;
  // Without a pause button ps is 0, and the timer moves into the corner.
  Place(pauseButton.Get(), {right - g - ps / 2, top - g - ps / 2}, {ps, ps});
  // At least 70, the timer's height, so the view switch clears the timer even when there is no
  // pause button.
  const float beside = pauseButton ? ps + g : 0, under = std::max(70.f, ps);
  Place(crownTimer.Get(), {right - g - beside - 180, top - g - 35}, {360, 70});
  Place(switchButton.Get(), {right - g - 120, top - g - under - g - 45}, {240, 90});

  // The countdown and the banners sit in the upper part of the view, under the timer and clear
  // of the player's fighter in the middle; the result card takes the middle once the match is over.
  const float upper = bottom + safe.height * 0.76f;
  // What is left between two side columns of equal width, so the band stays centred. A safe width
  // of 1920 with margin 28 gives colW 620 and a band of 568; the 300 minimum below covers narrow
  // screens.
  const float bandW = std::min(900.f, right - left - 2 * (g + colW) - 2 * g);
  Place(countdown.Get(), {midX, upper}, {std::max(bandW, 300.f), 200});
  Place(banner.Get(), {midX, upper}, {std::max(bandW, 300.f), 200});
  // The card keeps its own size: it is read back and passed in again, because Place overwrites
  // sizeDelta.
  const Vector2 cardSize = SizeOf(resultCard.Get());
  if (resultCard) Place(resultCard.Get(), {midX, bottom + safe.height * 0.5f}, cardSize);
}

void StageHud::UpdateRings() {
  // 出拳 fills while the hands are armed, over the swing's length.
  RoleGame* rig = RigOf(player.Get());
  const bool armed = Armed(rig);
  armedFor_ = armed ? armedFor_ + Time::deltaTime : 0;
  if (UiImage* fill = attackFill.Get()) {
    fill->SetEnabled(armed);
    if (auto* rt = fill->GetComponent<RectTransform>()) {
      // Starts at a quarter so the fill is visible at once, and is full after 0.675 s.
      const float share = std::min(1.f, 0.25f + armedFor_ / 0.9f);
      rt->anchorMin = Vector2(0, 0);
      // The fill's height comes from its upper anchor, with sizeDelta at zero, so it follows the
      // button's size without knowing it.
      rt->anchorMax = Vector2(1, share);
      rt->sizeDelta = Vector2(0);
      rt->anchoredPosition = Vector2(0);
    }
  }
  if (AttackControlSingle* a = attackControl.Get()) {
    // Counts from 0 on the first frame the attack is not ready and returns to -1 once it is. The
    // ring empties over kSwingCycle, 0.75 full after 0.3 s, but stays enabled until the control
    // reports ready.
    if (!a->IfJointAttack()) attackCycle_ = attackCycle_ < 0 ? 0 : attackCycle_ + Time::deltaTime;
    else attackCycle_ = -1;
    if (UiImage* ring = attackRing.Get()) {
      ring->SetEnabled(attackCycle_ >= 0);
      ring->fillAmount = attackCycle_ >= 0 ? std::max(0.f, 1 - attackCycle_ / kSwingCycle) : 0;
    }
  }
  if (SkillsControlSingle* s = skillControl.Get()) {
    if (!s->IfTimeSkills()) skillCycle_ = skillCycle_ < 0 ? 0 : skillCycle_ + Time::deltaTime;
    else skillCycle_ = -1;
    if (UiImage* ring = skillRing.Get()) {
      ring->SetEnabled(skillCycle_ >= 0);
      // The floor keeps a skillsTime of zero from dividing by zero.
      const float total = std::max(s->skillsTime, 0.01f);
      ring->fillAmount = skillCycle_ >= 0 ? std::max(0.f, 1 - skillCycle_ / total) : 0;
    }
  }
}

void StageHud::UpdateArrows(Vector2 screen) {
  Camera* cam = Camera::main();
  Canvas* c = canvas.Get();
  size_t next = 0;
  // Starts at 1 to pass over the player. Both indices advance together, even past a null arrow, so
  // arrow n always belongs to fighter n + 1.
  for (size_t i = 1; i < fighters.size() && next < arrows.size(); ++i, ++next) {
    GameObject* arrow = arrows[next].Get();
    if (!arrow) continue;
    GameObject* root = fighters[i].Get();
    RoleGame* rig = RigOf(root);
    bool show = false;
    if (cam && c && rig && rig->body && Alive(root) && screen.x > 0) {
      const Vector3 p = cam->WorldToScreenPoint(rig->body->transform()->position());
      Vector2 s(p.x, p.y);  // bottom-left origin
      const bool behind = p.z < 0;
      // A point behind the camera projects mirrored, so x is flipped back; y is forced below the
      // screen so that the arrow tends downwards.
      if (behind) s = Vector2(screen.x - s.x, -screen.y);  // behind: towards the bottom
      const bool off = behind || s.x < 0 || s.x > screen.x || s.y < 0 || s.y > screen.y;
      if (off) {
        const float scale = c->ScaleFor(screen);
        const UiRect safe = c->SafeRectFor(screen);
        const Vector2 centre = safe.center();
        // Pixels become canvas units here, since the safe rectangle and Place use those.
        Vector2 d = s / scale - centre;
        // A target exactly at the centre has no direction, so down is chosen.
        if (Math::Magnitude(Vector3(d, 0)) < 1e-3f) d = Vector2(0, -1);
        // Out along the direction until the inset safe edge.
        const float hw = safe.width * 0.5f - 60, hh = safe.height * 0.5f - 60;
        // The smaller factor is the edge reached first. With hw 900, hh 480 and d (1800, 240), k
        // is min(0.5, 2) = 0.5, which puts the arrow at (900, 120) from the centre, on the right
        // edge, and the same comparison picks ▶.
        const float k = std::min(hw / std::max(std::fabs(d.x), 1e-3f), hh / std::max(std::fabs(d.y), 1e-3f));
        const Vector2 at = centre + d * k;
        Place(arrow, at, {80, 80});
        if (auto* t = arrow->GetComponent<Text>())
          t->text = std::fabs(d.x) * hh > std::fabs(d.y) * hw ? (d.x > 0 ? "▶" : "◀") : (d.y > 0 ? "▲" : "▼");
        show = true;
      }
    }
    arrow->SetActive(show);
  }
}

void StageHud::UpdateSpectator() {
  if (!follow_) follow_ = FindObjectOfType<CameraFollowPlayer>();
  CameraFollowPlayer* follow = follow_.Get();
  // While the player lives the clock is held at zero, so the wait starts only after the player is
  // out.
  if (!follow || Alive(player.Get())) {
    followedOutFor_ = 0;
    return;
  }
  // Is the fighter in view still in?
  GameObject* followed = follow->followPlayer.Get();
  bool followedIn = false;
  for (const Ref<GameObject>& f : fighters) {
    RoleGame* rig = RigOf(f.Get());
    // The camera follows a body and the list holds roots, so each rig's body is compared. A target
    // that matches no fighter counts as out.
    if (rig && rig->body && rig->body.Get() == followed) followedIn = Alive(f.Get());
  }
  if (followedIn) {
    followedOutFor_ = 0;
    return;
  }
  followedOutFor_ += Time::deltaTime;
  // The delay leaves the knock-out in view for a moment before the view moves on.
  if (followedOutFor_ < spectateAfter) return;
  for (const Ref<GameObject>& f : fighters) {
    RoleGame* rig = RigOf(f.Get());
    if (!Alive(f.Get()) || !rig || !rig->body) continue;
    // The first living fighter in list order is taken. If there is none, the clock runs on and the
    // search repeats each frame.
    EventCenter::Broadcast(EventTypes::SetFollowPlayer, rig->body.Get());
    followedOutFor_ = 0;
    return;
  }
}

void StageHud::LateUpdate() {
  const Vector2 screen = Canvas::ScreenSize();
  // Repeated each frame because the safe area and the screen size can change while playing.
  Layout(screen);
  int in = 0;
  for (const Ref<GameObject>& f : fighters) in += Alive(f.Get()) ? 1 : 0;
  // Written only when the count moves: the text is longer than a string keeps in place.
  Text* counter = counterText.Get();
  // The Text pointer is compared too, so a counter that is swapped for another gets its text at
  // once; countedIn_ starts at -1, which forces the first write.
  if (counter && (counter != countedText_ || in != countedIn_ || fighters.size() != countedOf_)) {
    counter->text = "场上 " + std::to_string(in) + " / " + std::to_string(fighters.size()) + " 人";
    countedText_ = counter;
    countedIn_ = in;
    countedOf_ = fighters.size();
  }

  const bool hints = firstLevel && Time::timeSinceLevelLoad < hintSeconds;
  // Compared with activeSelf so that SetActive is called only when the state changes.
  for (const Ref<GameObject>& h : {strikeHint, ruleHint})
    if (h && h->activeSelf() != hints) h->SetActive(hints);

  UpdateRings();
  UpdateArrows(screen);
  // One way: the flag is not cleared again, so the controls are switched off once. An unset player
  // leaves them showing.
  if (player && !Alive(player.Get()) && !controlsHidden_) {
    controlsHidden_ = true;
    for (const Ref<GameObject>& w : {joystick, attack, jump, skill})
      if (w) w->SetActive(false);
  }
  UpdateSpectator();
}
