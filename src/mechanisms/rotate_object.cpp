/*
 * Turns its object by a fixed angle per physics step; with ifKeyboard false the first branch is
 * taken and M has no effect.
 */
#include "mechanisms/rotate_object.h"

#include "platform/input/input.h"

void RotateObject::FixedUpdate() {
  if (!ifKeyboard || Input::GetKey(KeyCode::N))
    transform()->Rotate(Math::Up(), rotateSpeed, Space::Self);
  else if (Input::GetKey(KeyCode::M))
    transform()->Rotate(Math::Up(), -rotateSpeed, Space::Self);
}
