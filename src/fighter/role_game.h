#pragma once
#include <cstdint>
#include <vector>

#include "platform/component.h"
#include "platform/physics/joint_base.h"

class Animator;

enum class RoleType : std::int32_t { Chef = 0, Doctor = 1, RecreationalYouth = 2, Boxer = 3, Ninja = 4, Armor = 5 };

inline constexpr int kRoleTypeCount = 6;
// "Chef", "Doctor", ... ; empty for a value outside the enumeration.
const char* RoleTypeName(RoleType type);
// The kind's name as players read it ("厨师" …); "" for no kind.
const char* RoleTypeTitle(int kind);

// The record of the chosen fighter kind (the role file's content).
struct Role {
  RoleType roleType = RoleType::Chef;
  Role() = default;
  explicit Role(RoleType type) : roleType(type) {}
};

// The rag doll's root: names the parts and gives them one shared physical tuning at start.
class RoleGame : public Component {
 public:
  struct AngularXYZMotion {
    ConfigurableJointMotion angularXMotion = ConfigurableJointMotion::Free;
    ConfigurableJointMotion angularYMotion = ConfigurableJointMotion::Free;
    ConfigurableJointMotion angularZMotion = ConfigurableJointMotion::Free;
    AngularXYZMotion() = default;
    AngularXYZMotion(ConfigurableJointMotion x, ConfigurableJointMotion y, ConfigurableJointMotion z)
        : angularXMotion(x), angularYMotion(y), angularZMotion(z) {}
  };

  RoleType roleType = RoleType::Chef;
  Ref<GameObject> head;
  Ref<GameObject> chest;
  Ref<GameObject> body;
  Ref<GameObject> leftLeg;
  Ref<GameObject> rightLeg;
  Ref<GameObject> lefthand;
  Ref<GameObject> righthand;
  Ref<Animator> animator;
  std::int32_t layerInt = 0;
  Ref<GameObject> leftForeArm;
  Ref<GameObject> rightForeArm;
  Ref<GameObject> leftArm;
  Ref<GameObject> rightArm;
  // Two representable steps below the largest float: every six-axis drive's maximum force.
  static constexpr float _maxDriveForce = 3.402823e38f;
  std::vector<Ref<GameObject>> roleParts;  // head, chest, body, leftLeg, rightLeg, lefthand, righthand
  float _legHingeJointForce = 3000;

  void Start() override;
  bool WantsUpdate() const override { return false; }

  void InitializeRoleGame();
  void ResetRigidbody();
  void ResetJointXYZDrive();
  std::vector<Ref<GameObject>>& GetGameObjectLists();
  void SetJointLimit(GameObject* hand, const AngularXYZMotion& axyz, const Vector3& vector3, float lx, float hx,
                     float y, float z);
  void SetJointLimitHand(GameObject* hand, bool ifLeRi);
  void SetRoleLayer(int v);

  static void SetRigidbody(GameObject* part, float mass, float drag, float angularDrag);
  static void SetHingeJointDrive(GameObject* part, float springF, float damperF, float targetP);
  static void SetJointTargetRotation(GameObject* part, const Quaternion& rotation);
  static void SetJointXYZDrive(GameObject* part, float positionS, float positionD, float maxForce);

 private:
  void FindArms();
};
