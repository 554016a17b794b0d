/*
 * Places the text anew each LateUpdate from the camera's current pose and angle, so it holds
 * through zooms.
 */
#include "match/ride_with_camera.h"

#include <cmath>

#include "platform/render/camera.h"
#include "platform/render/text_mesh.h"
#include "platform/ui/canvas.h"

void RideWithCamera::LateUpdate() {
  Camera* cam = Camera::main();
  if (!cam) return;
  const Vector2 screen = Canvas::ScreenSize();
  if (!(screen.y > 0)) return;
  const float halfHeight = distance * std::tan(cam->fieldOfView * 0.5f * Math::kDeg2Rad);
  const float topShare = (Canvas::SafeArea().top / screen.y) + fromTop;  // from the top edge
  // Share 0 gives the top edge, 0.5 the centre. With halfHeight 2 and a share of 0.1, up is 1.6.
  const float up = halfHeight * (1 - 2 * topShare);
  Transform* lens = cam->transform();
  transform()->SetPosition(lens->position() + lens->forward() * distance + lens->up() * up);
  transform()->SetRotation(lens->rotation());
  if (auto* text = GetComponent<TextMesh>()) {
    text->characterSize = 2 * halfHeight * height;
    text->visibleThroughWalls = true;
  }
}
