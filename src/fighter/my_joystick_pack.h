#pragma once
#include "platform/component.h"

class Joystick;
class MobilityControlSingle;

// The player's stick: turns the trunk towards it and walks, each physics step.
class MyJoystickPack : public Component {
 public:
  Ref<Joystick> joystick;
  Ref<MobilityControlSingle> mobilitySingle;
  bool ifJoystick = false;  // the scene sets the initial value

  void Awake() override;
  void OnDestroy() override;
  void FixedUpdate() override;

  void OnJoystickPack(bool b);
};
