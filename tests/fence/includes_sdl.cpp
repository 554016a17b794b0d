// Game code compiled with the game's flags: SDL is not on its include path.
#include <SDL.h>
