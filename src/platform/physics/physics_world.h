#pragma once
class Scene;

// One physics world per scene (placeholder until the Bullet world lands).
class PhysicsWorld {
 public:
  explicit PhysicsWorld(Scene* scene) : scene_(scene) {}
  ~PhysicsWorld() = default;
  void Step(float dt) { (void)scene_; (void)dt; }

 private:
  Scene* scene_;
};
