/*
 * Reads the stick each physics step and drives the linked MobilityControlSingle with it. A stick
 * at rest centres the legs; otherwise the trunk turns towards the stick and takes a forward step.
 * The IfJoystickPack event switches this on and off.
 */
#include "fighter/my_joystick_pack.h"

#include "core/event_center.h"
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
  Joystick* stick = joystick.Get();
  if (!mobility || !stick) return;
  const Vector3 input(stick->Horizontal(), 0, stick->Vertical());
  // Returning here also keeps a zero vector out of Normalize below.
  if (Math::ApproxEqual(input, Vector3(0))) {
    mobility->AnimatorMove(false);
    return;
  }
  if (GameObject* trunk = mobility->game.Get()) {
    Transform* t = trunk->transform();
    const Quaternion look = Math::LookRotation(Math::Normalize(input), Math::Up());
    // Turns part of the way each step: at 0.02 s the blend weight is 0.05, so the trunk eases
    // round.
    t->SetRotation(Math::Lerp(t->rotation(), look, Time::deltaTime * 2.5f));
  }
  mobility->ForwardMove(MobilityControlSingle::IMoveStatus::forward);
}
