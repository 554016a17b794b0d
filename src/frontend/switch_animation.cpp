#include "frontend/switch_animation.h"
