// Game code compiled with the game's flags: the platform's engine-facing headers refuse it.
#include "platform/internal/physics_internal.h"
