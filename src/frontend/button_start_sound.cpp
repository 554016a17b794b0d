/*
 * A press changes the kept state first, then the face is drawn from that state read back, never
 * from the press itself.
 */
#include "frontend/button_start_sound.h"

#include "frontend/audio_manager.h"
#include "platform/stored_settings.h"
#include "platform/ui/text.h"
#include "platform/ui/ui_image.h"

void ToggleFace::Show(bool on) const {
  // The picture changes only when both sprites are set; the label follows on its own.
  if (image && spriteOn && spriteOff) image->sprite = on ? spriteOn : spriteOff;
  if (label) label->text = on ? textOn : textOff;
}

void ButtonStartSound::Start() { Refresh(); }

void ButtonStartSound::OnStartSound() {
  AudioManager::SetMuted(!AudioManager::IsMuted());
  Refresh();
}

void ButtonStartSound::Refresh() const { face.Show(!AudioManager::IsMuted()); }

void ButtonToggleSetting::Start() { face.Show(IsOn()); }

// An empty key reads as off, and OnToggle ignores it.
bool ButtonToggleSetting::IsOn() const { return !key.empty() && StoredSettings::GetSwitch(key); }

void ButtonToggleSetting::OnToggle() {
  if (key.empty()) return;
  StoredSettings::SetInt(key, IsOn() ? 0 : 1);
  face.Show(IsOn());
}
