#include <algorithm>
#include <vector>

#include "platform/input/input.h"
#include "platform/render/camera.h"
#include "platform/render/light.h"
#include "platform/render/render_settings.h"
#include "platform/scene.h"
#include "platform/time.h"

namespace {
// The same default frame the UI canvas starts with.
constexpr Vector2 kDefaultScreen{1920, 1080};

Vector2 TopLeft(const Vector3& bottomLeft, Vector2 screen) { return {bottomLeft.x, screen.y - bottomLeft.y}; }
}  // namespace

namespace {
// Enabled, not on its way out, on a live, active object of a loaded scene: what the scene walks
// of FindObjectsOfType and the main camera's search would see.
bool Eligible(Component* c) {
  GameObject* go = c->gameObject();
  if (!go || !c->enabled() || GameObject::Dying(c)) return false;
  Scene* s = go->scene();
  if (!s || (s != SceneManager::GetActiveScene() && s != SceneManager::PersistentScene())) return false;
  return go->IsAlive() && go->activeInHierarchy();
}

// The only eligible one of all those that exist; with several, the scene order decides and
// `several` says so.
template <class T>
T* OnlyEligible(const std::vector<T*>& all, bool& several) {
  T* only = nullptr;
  several = false;
  for (T* c : all) {
    if (!Eligible(c)) continue;
    if (only) {
      several = true;
      return nullptr;
    }
    only = c;
  }
  return only;
}

// Every light that exists: the frame asks for the sun each time, and a stage has one.
std::vector<Light*>& AllLights() {
  static std::vector<Light*> all;
  return all;
}
}  // namespace

Light::Light() { AllLights().push_back(this); }

Light::~Light() { std::erase(AllLights(), this); }

Light* Light::Main() {
  bool several = false;
  if (Light* only = OnlyEligible(AllLights(), several); only || !several) return only;
  for (Light* l : FindObjectsOfType<Light>())
    if (l->enabled()) return l;
  return nullptr;
}

Camera* Camera::main() {
  // Several components ask every frame; a scan per frame is enough while the answer stays a live,
  // enabled camera.
  static Ref<Camera> cached;
  static long long cachedFrame = -1;
  if (cachedFrame == Time::frameCount && cached && cached->enabled() && cached->gameObject()->activeInHierarchy())
    return cached.Get();
  Camera* found = Scan();
  cached = found;
  cachedFrame = Time::frameCount;
  return found;
}

namespace {
// Every camera that exists, so that the look-up for the main one need not walk the scene.
std::vector<Camera*>& AllCameras() {
  static std::vector<Camera*> all;
  return all;
}
}  // namespace

Camera::Camera() { AllCameras().push_back(this); }

Camera::~Camera() {
  auto& all = AllCameras();
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

Camera* Camera::Scan() {
  // One eligible camera is the answer; with more, the scene order decides, so walk it.
  bool several = false;
  Camera* only = OnlyEligible(AllCameras(), several);
  return several ? ScanObjects() : only;
}

Camera* Camera::ScanObjects() {
  // Walks the objects in place and stops at the first tagged camera.
  Camera* first = nullptr;
  Camera* tagged = nullptr;
  SceneDetail::ForEachLoadedObject([&](GameObject* go) {
    if (!go->IsAlive() || !go->activeInHierarchy()) return true;
    for (auto& comp : go->components()) {
      Camera* c = GameObjectDetail::ComponentCast<Camera>(comp.get());
      if (!c || GameObject::Dying(comp.get()) || !c->enabled()) continue;
      if (c->CompareTag("MainCamera")) {
        tagged = c;
        return false;
      }
      if (!first) first = c;
    }
    return true;
  });
  return tagged ? tagged : first;
}

Vector2 Camera::ScreenSize() {
  const Vector2 s = Input::screenSize();
  return s.x > 0 && s.y > 0 ? s : kDefaultScreen;
}

float Camera::aspect() const { return ViewportAspect(ScreenSize()); }

CameraView Camera::View() const {
  CameraView v;
  v.position = transform()->position();
  v.rotation = transform()->rotation();
  v.fieldOfView = fieldOfView;
  v.nearClip = nearClipPlane;
  v.farClip = farClipPlane;
  return v;
}

Ray Camera::ScreenPointToRay(const Vector3& screenPoint) const {
  const Vector2 screen = ScreenSize();
  const ScreenRay r = ::ScreenPointToRay(View(), screen, TopLeft(screenPoint, screen));
  return {r.origin, r.direction};
}

Vector3 Camera::ScreenToWorldPoint(const Vector3& screenPoint) const {
  const Vector2 screen = ScreenSize();
  const Vector2 p = TopLeft(screenPoint, screen);
  return ::ScreenToWorldPoint(View(), screen, {p.x, p.y, screenPoint.z});
}

Vector3 Camera::WorldToScreenPoint(const Vector3& worldPoint) const {
  const Vector2 screen = ScreenSize();
  const Vector3 p = ::WorldToScreenPoint(View(), screen, worldPoint);
  return {p.x, screen.y - p.y, p.z};
}

RenderEnvironment RenderSettings::Current() {
  for (Scene* s : {SceneManager::GetActiveScene(), SceneManager::PersistentScene()}) {
    if (!s) continue;
    for (const auto& go : s->objects()) {
      if (!go->IsAlive() || !go->activeInHierarchy()) continue;
      for (RenderSettings* r : go->GetComponents<RenderSettings>())
        if (r->enabled()) return r->environment;
    }
  }
  return {};
}
