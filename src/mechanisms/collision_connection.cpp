/*
 * Polls a contact sensor and ties the joint to the touched object's Rigidbody, locking the joint's
 * linear axes.
 */
#include "mechanisms/collision_connection.h"

#include "core/if_collision.h"
#include "platform/physics/configurable_joint.h"
#include "platform/physics/rigidbody.h"

void CollisionConnection::SetCollisionConnection() {
  if (!collide || !connection) return;
  IfCollision* sensor = collide->GetComponent<IfCollision>();
  auto* joint = connection->GetComponent<ConfigurableJoint>();
  if (!sensor || !joint || !sensor->ifCollision) return;
  GameObject* other = sensor->GetCollisionObject();
  if (!other) return;
  auto* body = other->GetComponent<Rigidbody>();
  // An object without a Rigidbody leaves the earlier connection as it was.
  if (!body) return;
  joint->connectedBody = body;
  // The angular motions are not touched here.
  joint->xMotion = ConfigurableJointMotion::Locked;
  joint->yMotion = ConfigurableJointMotion::Locked;
  joint->zMotion = ConfigurableJointMotion::Locked;
}
