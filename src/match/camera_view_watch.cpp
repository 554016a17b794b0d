/*
 * Measures, tick by tick, how well the main camera shows the fight, adding to one shared set of
 * counters. Begin clears the counters and the cached props and rig, SampleTick adds one tick, and
 * Figures reads the totals. While the first seat's fighter is in, the tick is judged on it and its
 * nearest opponent; afterwards on the followed fighter, or on everyone living if none is followed.
 */
#include "match/camera_view_watch.h"

#include "fighter/role_game.h"
#include "fighter/seats.h"
#include "match/camera_fighters.h"
#include "match/camera_follow_player.h"
#include "match/camera_obstacles.h"
#include "platform/render/camera.h"
#include "platform/scene.h"
#include "platform/ui/canvas.h"

namespace {
CameraViewFigures g_figures;
CameraObstacles g_props;
const Scene* g_propsScene = nullptr;
int g_propsAge = 0;

using CameraFighters::Rig;

bool Alive(GameObject* root) { return CameraFighters::Alive(root) && CameraFighters::Trunk(root); }

Vector3 Trunk(GameObject* root) { return CameraFighters::Trunk(root)->transform()->position(); }

// The stage's camera rig: looked for again only once the one found is gone or hidden, not by a
// walk of the scene every tick.
Ref<CameraFollowPlayer> g_follow;
CameraFollowPlayer* Follow() {
  CameraFollowPlayer* f = g_follow.Get();
  if (f && !GameObject::Dying(f) && f->gameObject()->IsAlive() && f->gameObject()->activeInHierarchy()) return f;
  g_follow = FindObjectOfType<CameraFollowPlayer>();
  return g_follow.Get();
}
}  // namespace

namespace CameraViewWatch {

void Begin() {
  g_figures = {};
  g_props = {};
  // Forgetting the scene forces a props refresh on the next tick that is sampled, whatever age the
  // old list had.
  g_propsScene = nullptr;
  g_follow = nullptr;
}

const CameraViewFigures& Figures() { return g_figures; }

bool InView(GameObject* root, Camera& camera) {
  RoleGame* rig = Rig(root);
  if (!rig) return false;
  const Vector2 screen = Camera::ScreenSize();
  const Canvas::SafeInsets safe = Canvas::SafeArea();
  // Tests the parts' positions, not their outlines, against the safe area. One part outside fails
  // the fighter; a part that is absent is passed over.
  for (const Ref<GameObject>& part : {rig->head, rig->body, rig->leftLeg, rig->rightLeg}) {
    if (!part) continue;
    const Vector3 p = camera.WorldToScreenPoint(part->transform()->position());
    if (p.z <= camera.nearClipPlane || p.x < safe.left || p.x > screen.x - safe.right || p.y < safe.bottom ||
        p.y > screen.y - safe.top)
      return false;
  }
  return true;
}

bool Blocked(GameObject* root, Camera& camera) {
  // Needs a root that has a trunk, which SampleTick ensures through Alive. The segment starts at
  // the lens, so a prop that holds the lens itself is not counted.
  return g_props.FirstHit(camera.transform()->position(), Trunk(root)) >= 0;
}

void SampleTick() {
  Scene* scene = SceneManager::GetActiveScene();
  Camera* camera = Camera::main();
  CameraFollowPlayer* follow = scene ? Follow() : nullptr;
  GameObject* player = Seats::Count() > 0 ? Seats::Root(0) : nullptr;
  // A tick without a camera, a follow rig or a rig for the first seat goes uncounted, so it does
  // not dilute the shares.
  if (!camera || !follow || !player || !Rig(player)) return;
  // Props come and go (cut, dropped); a fresh list twice a second is close enough.
  if (scene != g_propsScene || ++g_propsAge >= 30) {
    g_props.Refresh();
    g_propsScene = scene;
    g_propsAge = 0;
  }
  std::vector<GameObject*> living;
  for (GameObject* root : GameObject::FindGameObjectsWithTag("Player"))
    if (Alive(root)) living.push_back(root);
  if (Alive(player)) {
    ++g_figures.playingTicks;
    // The bool adds 0 or 1, so this counter never exceeds playingTicks.
    g_figures.playerCutOff += !InView(player, *camera);
    g_figures.playerBlocked += Blocked(player, *camera);
    if (GameObject* nearest = CameraFighters::NearestOpponent(player, living, kThreatReach)) {
      ++g_figures.threatTicks;
      const Vector3 p = camera->WorldToScreenPoint(Trunk(nearest));
      const Vector2 screen = Camera::ScreenSize();
      // Looser than InView: only the trunk counts, and against the whole screen. On a screen 1920
      // wide with a right inset of 40, a trunk at x 1900 passes here but would fail there.
      g_figures.threatOutOfView += p.z <= 0 || p.x < 0 || p.y < 0 || p.x > screen.x || p.y > screen.y;
    }
    return;
  }
  if (living.empty()) return;
  ++g_figures.spectatingTicks;
  std::vector<GameObject*> watched;
  for (GameObject* root : living)
    if (Rig(root)->body.Get() == follow->followPlayer.Get()) watched.push_back(root);
  // The followed object may be a fighter already out, or unset.
  if (watched.empty()) watched = living;
  bool cut = false, blocked = false;
  for (GameObject* root : watched) {
    // One fighter cut off marks the whole tick: two of three still add only 1 below.
    cut = cut || !InView(root, *camera);
    blocked = blocked || Blocked(root, *camera);
  }
  g_figures.watchedCutOff += cut;
  g_figures.watchedBlocked += blocked;
}

}  // namespace CameraViewWatch
