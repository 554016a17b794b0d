#pragma once
#include "platform/component.h"

class FighterCommandControl;
class Joystick;
class MobilityControlSingle;

// The player's stick: turns the trunk towards it and walks, each physics step. A human seat's
// fighter reads the stick of its commands; without one, the on-screen joystick itself.
class MyJoystickPack : public Component {
 public:
  Ref<Joystick> joystick;
  Ref<FighterCommandControl> command;
  Ref<MobilityControlSingle> mobilitySingle;
  bool ifJoystick = false;  // the scene sets the initial value

  void Awake() override;
  void OnDestroy() override;
  void FixedUpdate() override;

  void OnJoystickPack(bool b);
};
