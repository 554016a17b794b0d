/*
 * Plays the click, then steps only while the limit isn't reached.
 */
#include "mechanisms/an_object_move.h"

#include "frontend/audio_manager.h"

void AnObjectMove::LeftRightMove(bool ifLeft) {
  AudioManager::PlaySound(audioClip);
  const float x = transform()->localPosition().x;
  if (ifLeft) {
    // With maxValue 2, a call at x = 2 only clicks.
    if (x >= maxValue) return;
    transform()->Translate(Vector3(speed3, 0, 0), Space::Self);
  } else {
    if (x <= minValue) return;
    transform()->Translate(Vector3(-speed3, 0, 0), Space::Self);
  }
}
