#include "frontend/button_start_sound.h"

#include "platform/audio/audio_system.h"

void ButtonStartSound::OnStartSound() { AudioSystem::SetPaused(!AudioSystem::IsPaused()); }
