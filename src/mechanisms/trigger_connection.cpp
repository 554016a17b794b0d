/*
 * Polls a zone sensor each frame and ties the joint to the Rigidbody of an occupant with an
 * accepted tag. An occupant that fails a check leaves the joint as it was, so the last accepted
 * one stays connected.
 */
#include "mechanisms/trigger_connection.h"

#include "core/if_trigger.h"
#include "mechanisms/hierarchy.h"
#include "platform/physics/configurable_joint.h"
#include "platform/physics/rigidbody.h"

void TriggerConnection::Update() {
  if (!trigger || !connection) return;
  if (!trigger->GetComponent<IfTrigger>() || !connection->GetComponent<ConfigurableJoint>()) return;
  SetTriggerConnection();
}

void TriggerConnection::SetTriggerConnection() {
  // Checked again here because this method is public and can be called without going through
  // Update.
  if (!trigger || !connection) return;
  IfTrigger* sensor = trigger->GetComponent<IfTrigger>();
  auto* joint = connection->GetComponent<ConfigurableJoint>();
  if (!sensor || !joint || !sensor->ifTrigger) return;
  GameObject* occupant = sensor->GetTriggerObject();
  if (!occupant) return;
  if (!tagList.empty() && !Mechanisms::TagListed(tagList, occupant->tag)) return;
  auto* body = occupant->GetComponent<Rigidbody>();
  if (!body) return;
  // Holds the occupant where it is now: the joint rebuilds from the current pose.
  joint->connectedBody = body;
  // Locks the linear axes; the angular motions keep the joint's own settings.
  joint->xMotion = ConfigurableJointMotion::Locked;
  joint->yMotion = ConfigurableJointMotion::Locked;
  joint->zMotion = ConfigurableJointMotion::Locked;
}
