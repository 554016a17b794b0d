// Game code compiled with the game's flags: Bullet is not on its include path.
#include <btBulletDynamicsCommon.h>
