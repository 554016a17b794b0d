#pragma once
// The headless engine (support/headless_engine.h) with an empty scene and the silent audio
// backend, and helpers to build small rigs.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "core/event_center.h"
#include "core/if_collision.h"
#include "fighter/mobility_control_single.h"
#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_source.h"
#include "platform/audio/audio_system.h"
#include "platform/debug.h"
#include "platform/engine.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/capsule_collider.h"
#include "platform/physics/hinge_joint.h"
#include "platform/physics/physics.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/sphere_collider.h"
#include "platform/scene.h"
#include "platform/telemetry.h"
#include "platform/time.h"
#include "support/headless_engine.h"

class FighterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EventCenter::Clear();
    engine_.emplace(1, "FighterTestScene");
    ASSERT_NE(SceneManager::GetActiveScene(), nullptr);
    AudioSystem::Init(true);
    Debug::ClearLog();  // the log of the rig under test only
    engine_->Quiet();
  }
  void TearDown() override {
    engine_.reset();  // the scene goes while the audio system still runs
    AudioSystem::Shutdown();
    EventCenter::Clear();
  }

  HeadlessEngine& engine() { return *engine_; }

  // One frame per physics step, so each call runs exactly n fixed steps.
  static void Steps(int n) {
    for (int i = 0; i < n; ++i) Engine::Frame(Time::fixedDeltaTime);
  }
  static void Seconds(double s) { Steps(static_cast<int>(s / Time::fixedDeltaTime + 0.5)); }

  static bool Logged(const std::string& line) {
    const auto& l = Debug::Lines();
    return std::find(l.begin(), l.end(), line) != l.end();
  }

  static GameObject* Make(const std::string& name, const Vector3& position = Vector3(0), Transform* parent = nullptr) {
    GameObject* go = NewGameObject(name, parent);
    go->transform()->SetPosition(position);
    return go;
  }

  // A static ground box, top at y = 0.
  static GameObject* Ground(const std::string& tag = "Floor") {
    GameObject* g = Make("Ground", Vector3(0, -0.5f, 0));
    g->tag = tag;
    g->AddComponent<BoxCollider>()->size = Vector3(40, 1, 40);
    return g;
  }

  // A free sphere body with no drag; gravity off unless asked.
  static Rigidbody* FreeBody(const std::string& name, const Vector3& position, float mass, bool gravity = false) {
    GameObject* go = Make(name, position);
    auto* rb = go->AddComponent<Rigidbody>();
    rb->mass = mass;
    rb->drag = 0;
    rb->angularDrag = 0;
    rb->useGravity = gravity;
    go->AddComponent<SphereCollider>()->radius = 0.2f;
    return rb;
  }

  // Two hinged legs under a kinematic trunk that can be moved by its transform; the feet carry
  // contact sensors and the root a locomotion control wired to them.
  struct Walker {
    GameObject* root = nullptr;
    GameObject* trunk = nullptr;
    HingeJoint* left = nullptr;
    HingeJoint* right = nullptr;
    IfCollision* leftFoot = nullptr;
    IfCollision* rightFoot = nullptr;
    MobilityControlSingle* mobility = nullptr;
  };
  static Walker MakeWalker(const Vector3& at = Vector3(0, 0.99f, 0)) {
    BuildScope scope;
    Walker w;
    w.root = Make("Fighter", at);
    w.root->tag = "Player";
    w.trunk = Make("body", at, w.root->transform());
    auto* rb = w.trunk->AddComponent<Rigidbody>();
    rb->isKinematic = true;
    w.trunk->AddComponent<BoxCollider>()->size = Vector3(0.4f, 0.2f, 0.3f);
    w.trunk->AddComponent<AudioSource>();
    for (float side : {-1.f, 1.f}) {
      GameObject* leg = Make(side < 0 ? "leftLeg" : "rightLeg", at + Vector3(side * 0.15f, -0.1f, 0), w.trunk->transform());
      leg->AddComponent<Rigidbody>()->mass = 5;
      auto* capsule = leg->AddComponent<CapsuleCollider>();
      capsule->radius = 0.08f;
      capsule->height = 0.9f;
      capsule->center = Vector3(0, -0.45f, 0);
      auto* hinge = leg->AddComponent<HingeJoint>();
      hinge->connectedBody = rb;
      hinge->axis = Vector3(1, 0, 0);
      hinge->useSpring = true;
      hinge->spring = JointSpring{3000, 0, 0};
      auto* foot = leg->AddComponent<IfCollision>();
      foot->noGame = w.root;
      (side < 0 ? w.left : w.right) = hinge;
      (side < 0 ? w.leftFoot : w.rightFoot) = foot;
    }
    w.mobility = w.root->AddComponent<MobilityControlSingle>();
    w.mobility->game = w.trunk;
    w.mobility->leftHingeJoint = w.left;
    w.mobility->rightHingeJoint = w.right;
    w.mobility->moveSpeed = 1.5f;
    w.mobility->audioClip = AudioClip::Create("step", 8000, 1, std::vector<std::int16_t>(800, 0));
    return w;
  }
 private:
  std::optional<HeadlessEngine> engine_;
};
