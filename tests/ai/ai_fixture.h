#pragma once
// A bare AI fighter for the decision and action tests: a root tagged "Player" with the status
// table, the actuator, the decision and a locomotion control that moves a plain trunk object by
// its transform; three sensor objects whose state the tests set as the physics would.
#include <gtest/gtest.h>

#include "ai/ai_actuator.h"
#include "ai/ai_manager.h"
#include "ai/ai_state_machine.h"
#include "ai/ai_trigger.h"
#include "core/if_trigger.h"
#include "fighter/mobility_control_single.h"
#include "platform/telemetry.h"
#include "support/headless_engine.h"

using AIStatus = AIStateMachine::AIStatus;

struct BareAI {
  GameObject* root = nullptr;
  GameObject* body = nullptr;
  AIStateMachine* table = nullptr;
  AIActuator* actuator = nullptr;
  AITrigger* ai = nullptr;
  MobilityControlSingle* mobility = nullptr;
  IfTrigger* trace = nullptr;
  IfTrigger* attack = nullptr;
  IfTrigger* jump = nullptr;

  // Facing +Z at the origin; moveSpeed 1 makes a forward step 1 x 1 x dt long.
  explicit BareAI(HeadlessEngine& engine, bool withManager = true) {
    Telemetry::Clear();  // counters are kept by root name across tests
    BuildScope scope;
    root = engine.Create("AI");
    root->tag = "Player";
    body = engine.Create("body", root->transform());
    body->tag = "PlayerBody";
    mobility = root->AddComponent<MobilityControlSingle>();
    mobility->game = body;
    mobility->moveSpeed = 1;
    table = root->AddComponent<AIStateMachine>();
    actuator = root->AddComponent<AIActuator>();
    actuator->aIStateMachine = table;
    actuator->mobilitySingle = mobility;
    ai = root->AddComponent<AITrigger>();
    ai->aIStateMachine = table;
    ai->aIActuator = actuator;
    ai->noObjects->emplace_back(body);
    trace = Sensor(engine, "Trace");
    attack = Sensor(engine, "Attack");
    jump = Sensor(engine, "Jump");
    ai->traceTrigger = trace;
    ai->attackTrigger = attack;
    ai->jumpingTrigger = jump;
    if (withManager) engine.Create("AIManager")->AddComponent<AIManager>();
  }

  IfTrigger* Sensor(HeadlessEngine& engine, const char* name) {
    return engine.Create(name, body->transform())->AddComponent<IfTrigger>();
  }

  // Another fighter's trunk.
  static GameObject* Body(HeadlessEngine& engine, const char* name, Vector3 at, const char* tag = "PlayerBody") {
    GameObject* go = engine.Create(name);
    go->tag = tag;
    go->transform()->SetPosition(at);
    return go;
  }

  // The trace sensor holds these objects, as its occupied callbacks would leave it.
  void Sense(std::initializer_list<GameObject*> objects) {
    trace->ifTrigger = objects.size() > 0;
    trace->triggerObjectList.clear();
    for (GameObject* go : objects) trace->triggerObjectList.emplace_back(go);
  }

  float Yaw() const { return Math::DeltaAngle(0, body->transform()->eulerAngles().y); }
};
