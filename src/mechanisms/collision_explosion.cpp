/*
 * In each physics step, pushes the touched object away from this prop's position, if the prop is
 * fast enough and the tag is accepted.
 */
#include "mechanisms/collision_explosion.h"

#include "core/if_collision.h"
#include "mechanisms/hierarchy.h"
#include "platform/physics/rigidbody.h"

void CollisionExplosion::Start() {
  if (tagList.empty()) {
    tagList.push_back("PlayerBody");
    tagList.push_back("PlayerHead");
  }
}

void CollisionExplosion::FixedUpdate() { IfCollisionExplosion(); }

void CollisionExplosion::IfCollisionExplosion() {
  IfCollision* sensor = GetComponent<IfCollision>();
  if (!sensor || !sensor->ifCollision) return;
  Rigidbody* own = GetComponent<Rigidbody>();
  if (!own) return;
  // The prop's own velocity counts, not the relative one: a resting prop does not push what runs
  // into it.
  if (Math::Magnitude(own->velocity()) < speed) return;
  GameObject* other = sensor->GetCollisionObject();
  if (!other) return;
  if (!tagList.empty() && !Mechanisms::TagListed(tagList, other->tag)) return;
  Rigidbody* body = other->GetComponent<Rigidbody>();
  if (!body) return;
  // Normalized, so distance does not change the strength of the push.
  const Vector3 direction = Math::Normalize(other->transform()->position() - transform()->position());
  body->AddForce(explosionForce * direction, ForceMode::Force);
}
