/*
 * Steers and walks the fighter once per physics step while ifJoystick is set, a flag switched by
 * the IfJoystickPack event or by a direct call. A command control, when present, takes precedence
 * over the on-screen stick.
 */
#include "fighter/my_joystick_pack.h"

#include "core/event_center.h"
#include "fighter/fighter_command_control.h"
#include "fighter/mobility_control_single.h"
#include "platform/input/joystick.h"
#include "platform/time.h"

namespace {
CallBack<bool> JoystickListener(MyJoystickPack* self) {
  return CallBack<bool>::Of(self, &MyJoystickPack::OnJoystickPack);
}
}  // namespace

void MyJoystickPack::Awake() { EventCenter::AddListener(EventTypes::IfJoystickPack, JoystickListener(this)); }

void MyJoystickPack::OnDestroy() {
  if (EventCenter::HasEntry(EventTypes::IfJoystickPack))
    EventCenter::RemoveListener(EventTypes::IfJoystickPack, JoystickListener(this));
}

void MyJoystickPack::OnJoystickPack(bool b) { ifJoystick = b; }

void MyJoystickPack::FixedUpdate() {
  if (!ifJoystick) return;
  MobilityControlSingle* mobility = mobilitySingle.Get();
  if (!mobility) return;
  Vector3 input(0);
  if (FighterCommandControl* c = command.Get()) {
    input = c->Stick();
  } else if (Joystick* stick = joystick.Get()) {
    input = Vector3(stick->Horizontal(), 0, stick->Vertical());
  } else {
    return;
  }
  // A released stick ends here, because a zero vector has no direction to normalise or look along.
  if (Math::ApproxEqual(input, Vector3(0))) {
    mobility->AnimatorMove(false);
    return;
  }
  if (GameObject* trunk = mobility->game.Get()) {
    Transform* t = trunk->transform();
    const Quaternion look = Math::LookRotation(Math::Normalize(input), Math::Up());
    // Covers only part of the remaining turn each step: at a 0.02 s step the factor is 0.05, so
    // the trunk eases round instead of snapping.
    t->SetRotation(Math::Lerp(t->rotation(), look, Time::deltaTime * 2.5f));
  }
  mobility->ForwardMove(MobilityControlSingle::IMoveStatus::forward);
}
