#pragma once
// A wide floor tagged "Floor" with the balance and knock-down managers that fighters need (and
// the AI's, when asked): the smallest place for real fighter roots to stand and fight.
class HeadlessEngine;

void BrawlFloor(HeadlessEngine& engine, bool withAI = false);

class GameObject;
// A skill's armed sphere touching the chest of a fighter root's rig: the next steps knock it
// down, with no fighter as the striker.
void ArmedSphereAtChest(HeadlessEngine& engine, GameObject* root);
