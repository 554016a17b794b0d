#pragma once
// The stage's moving bodies as the room sends them and the clients find them: every rigid body
// outside the fighters, in the scene's order (the stage's builders make the same ones in the
// same order on both ends, so the n-th one here is the n-th there).
#include <vector>

#include "platform/math.h"

class GameObject;

std::vector<GameObject*> PropBodies();
// Its box in metres (a cut piece's mesh is smaller than its scale says).
Vector3 PropSize(GameObject* go);
