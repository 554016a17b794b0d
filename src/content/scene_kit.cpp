/*
 * Assembles game objects for the scenes by creating an object, adding components and setting their
 * fields, then returning the object or the component that callers go on to adjust. The small UI
 * builders (rectangle, stretched child, image, text) are the parts from which the button, slider
 * and titled screen are put together. Nothing is remembered between calls, so links between
 * objects exist only as the pointers and references stored here in components and listeners.
 * Several builders depend on order: a rectangle comes before its image, and a button before the
 * listener attached to it.
 */
#include "content/scene_kit.h"

#include "frontend/audio_manager.h"
#include "frontend/button_background.h"
#include "frontend/button_show_canvas.h"
#include "frontend/button_text_color.h"
#include "frontend/save_object.h"
#include "frontend/screen_layout.h"
#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_mixer.h"
#include "platform/audio/audio_source.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/capsule_collider.h"
#include "platform/physics/mesh_collider.h"
#include "platform/physics/sphere_collider.h"
#include "platform/render/material.h"
#include "platform/render/primitive_object.h"
#include "platform/render/render_settings.h"
#include "platform/resources.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/event_system.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/slider.h"
#include "platform/ui/ui_image.h"

namespace Content::Kit {
namespace {

// The soft tick a button gives when the pointer comes over it.
class HoverSound : public Component, public IPointerEnterHandler {
 public:
  std::shared_ptr<AudioClip> clip;
  void OnPointerEnter(PointerEventData&) override { AudioManager::PlaySound(clip); }
  // The sound is driven by pointer events alone, so the component asks for no per-frame update.
  bool WantsUpdate() const override { return false; }
};

// Gives null when the mixer asset did not load; callers assign the result as it is, leaving their
// source without a group.
std::shared_ptr<AudioMixerGroup> Group(const char* name) {
  auto mixer = Resources::Load<AudioMixer>("声音\\PlayerAudioMixer");
  return mixer ? mixer->FindGroup(name) : nullptr;
}

}  // namespace

GameObject* EventSystemObject(Scene& s) {
  GameObject* go = s.CreateGameObject("EventSystem");
  go->AddComponent<EventSystem>();
  return go;
}

GameObject* UiCanvas(Scene& s, const std::string& name, int sortingOrder) {
  GameObject* go = s.CreateGameObject(name);
  auto* canvas = go->AddComponent<Canvas>();
  canvas->referenceResolution = {1920, 1080};
  canvas->sortingOrder = sortingOrder;
  return go;
}

GameObject* UiRect(const std::string& name, GameObject* parent, Vector2 anchor, Vector2 pivot, Vector2 position,
                   Vector2 size) {
  GameObject* go = NewGameObject(name, parent->transform());
  auto* rt = go->AddComponent<RectTransform>();
  // With both anchors on one point, sizeDelta is the real size and the position is an offset from
  // that point. Callers that want stretching move the anchors apart afterwards and must then reset
  // sizeDelta, which becomes a difference from the parent's size.
  rt->anchorMin = rt->anchorMax = anchor;
  rt->pivot = pivot;
  rt->anchoredPosition = position;
  rt->sizeDelta = size;
  return go;
}

GameObject* UiFill(const std::string& name, GameObject* parent) {
  GameObject* go = NewGameObject(name, parent->transform());
  go->AddComponent<RectTransform>()->StretchToParent();
  return go;
}

UiImage* Fill(GameObject* go, Color color, float cornerRadius) {
  auto* image = go->AddComponent<UiImage>();
  image->color = color;
  image->cornerRadius = cornerRadius;
  return image;
}

Text* Label(GameObject* go, const std::string& text, float fontSize, Color color, TextAnchor alignment, bool bold) {
  auto* t = go->AddComponent<Text>();
  t->text = text;
  t->fontSize = fontSize;
  t->color = color;
  t->alignment = alignment;
  t->bold = bold;
  return t;
}

ButtonParts MakeButton(const std::string& name, GameObject* parent, const std::string& label, Vector2 anchor,
                       Vector2 position, Vector2 size, float fontSize, Color face, Color hover) {
  ButtonParts b;
  b.go = UiRect(name, parent, anchor, Vector2(0.5f), position, size);
  // White leaves the visible colour to the sprites swapped below. The corner follows the shorter
  // side: a 280 x 100 button gets a radius of 22.
  b.image = Fill(b.go, Color::White(), std::min(size.x, size.y) * 0.22f);
  auto normal = Sprite::Solid(name + "Normal", face);
  auto lit = Sprite::Solid(name + "Hover", hover);
  // The resting sprite is also what the lobby's toggles read back from the image as one of their
  // two faces, so it has to be in place on return.
  b.image->sprite = normal;
  b.button = b.go->AddComponent<Button>();
  b.button->targetGraphic = b.image;
  auto* swap = b.go->AddComponent<ButtonBackground>();
  swap->image = b.image;
  swap->spriteEnter = lit;
  swap->spriteExit = normal;
  GameObject* text = UiFill(name + "Label", b.go);
  b.label = Label(text, label, fontSize, kPaper, TextAnchor::MiddleCenter, true);
  b.label->outline = true;
  b.label->outlineColor = Color(0, 0, 0, 0.35f);
  auto* tint = b.go->AddComponent<ButtonTextColor>();
  tint->text = b.label;
  tint->colorEnter = Color(1, 0.93f, 0.55f, 0.5f);  // shown opaque
  tint->colorExit = kPaper;
  b.go->AddComponent<HoverSound>()->clip = Resources::Load<AudioClip>("声音\\UI\\悬停1");
  return b;
}

Slider* MakeSlider(const std::string& name, GameObject* parent, Vector2 anchor, Vector2 position, Vector2 size,
                   float minValue, float maxValue, float value, Color fill, float hitHeight) {
  // At the default hitHeight of 0 the slider object is its own track. The lobby's volume sliders
  // pass a thickness of 30 and a hitHeight of 100, giving a band 100 tall around a track 30 thick.
  const bool band = hitHeight > size.y;
  GameObject* go = UiRect(name, parent, anchor, Vector2(0.5f), position, {size.x, band ? hitHeight : size.y});
  GameObject* track = go;
  if (band) {
    Fill(go, Color(1, 1, 1, 0));  // catches the touch, shows nothing
    track = UiRect(name + "Track", go, {0, 0.5f}, Vector2(0.5f), Vector2(0), {0, size.y});
    auto* rt = track->GetComponent<RectTransform>();
    // Anchored from 0 to 1 across, the track's width of 0 means "as wide as the band"; without
    // this line it would have no width. Its vertical anchors stay together, so stretching the band
    // leaves the thickness alone.
    rt->anchorMax.x = 1;
  }
  // Inside a band the track lets touches through to the band; without one the track is the slider
  // itself and has to catch them.
  Fill(track, Color(1, 1, 1, 0.25f), size.y * 0.5f)->raycastTarget = !band;
  auto* slider = go->AddComponent<Slider>();
  GameObject* area = UiFill(name + "Area", track);
  GameObject* bar = UiFill(name + "Fill", area);
  Fill(bar, fill, size.y * 0.5f)->raycastTarget = false;
  slider->fillRect = bar->GetComponent<RectTransform>();
  GameObject* handleArea = UiFill(name + "HandleArea", track);
  GameObject* handle = UiRect(name + "Handle", handleArea, Vector2(0, 0.5f), Vector2(0.5f), Vector2(0),
                              Vector2(size.y * 1.5f, size.y * 1.5f));
  // The radius is half the handle's side, which makes it a circle: a thickness of 30 gives a 45 x
  // 45 handle with radius 22.5.
  Fill(handle, kPaper, size.y * 0.75f);
  slider->handleRect = handle->GetComponent<RectTransform>();
  slider->targetGraphic = handle->GetComponent<UiImage>();
  slider->minValue = minValue;
  slider->maxValue = maxValue;
  // The limits are set first so that the value meets the intended range, such as -40 to 0 for
  // volumes. Setting it quietly keeps construction from counting as a change by the player.
  slider->SetValueWithoutNotify(value);
  return slider;
}

std::shared_ptr<Material> Paint(const std::string& name, Color color, float smoothness) {
  auto m = Material::Create(name, color);
  m->smoothness = smoothness;
  return m;
}

GameObject* Block(Scene& s, const std::string& name, PrimitiveType type, Vector3 position, Vector3 scale,
                  std::shared_ptr<Material> material, bool solid, Transform* parent) {
  GameObject* go = parent ? NewGameObject(name, parent) : s.CreateGameObject(name);
  // The position is in world space even under a parent, while the scale is local and so is
  // multiplied by the parent's.
  go->transform()->SetPosition(position);
  go->transform()->SetLocalScale(scale);
  AddPrimitive(go, type, std::move(material));
  if (!solid) return go;
  switch (type) {
    case PrimitiveType::Cube: go->AddComponent<BoxCollider>(); break;
    // Collider sizes here are those of the unscaled primitive; the transform's scale brings them
    // to the drawn size.
    case PrimitiveType::Sphere: go->AddComponent<SphereCollider>()->radius = 0.5f; break;
    case PrimitiveType::Capsule: {
      auto* c = go->AddComponent<CapsuleCollider>();
      c->radius = 0.5f;
      c->height = 2;
      break;
    }
    case PrimitiveType::Cylinder:
      // The cylinder collides with its own mesh, keeping the flat top and round rim that a capsule
      // or box would lose.
      go->AddComponent<MeshCollider>()->SetMesh(Mesh::PrimitiveData(PrimitiveType::Cylinder));
      break;
    case PrimitiveType::Plane: {
      auto* box = go->AddComponent<BoxCollider>();
      box->size = {10, 0.1f, 10};
      // Half of the 0.1 thickness is 0.05, so the box spans -0.1 to 0 and its top lies level with
      // the drawn plane.
      box->center = {0, -0.05f, 0};
      break;
    }
  }
  return go;
}

GameObject* Wall(Scene& s, Vector3 centre, Vector3 size) {
  GameObject* wall = s.CreateGameObject("Wall");
  wall->transform()->SetPosition(centre);
  // The size goes into the collider and the transform keeps its scale, so the numbers are metres
  // as given.
  wall->AddComponent<BoxCollider>()->size = size;
  return wall;
}

AudioSource* EffectsSource(GameObject* go) {
  auto* source = go->GetComponent<AudioSource>();
  // An existing source is reused, so repeated calls add no second one, but its group is set again
  // each time.
  if (!source) source = go->AddComponent<AudioSource>();
  source->outputAudioMixerGroup = Group("SFX");
  return source;
}

GameObject* AudioManagerObject(Scene& s) {
  GameObject* go = s.CreateGameObject("AudioSource");
  // The source is added first, so it is already on the object when the manager arrives.
  EffectsSource(go);
  go->AddComponent<AudioManager>();
  return go;
}

GameObject* MusicObject(Scene& s, const char* clipPath) {
  GameObject* go = s.CreateGameObject("BackgroundClip");
  auto* source = go->AddComponent<AudioSource>();
  source->outputAudioMixerGroup = Group("BGM");
  source->volume = 0.7f;
  // Without a path the source still gets its group and volume, ready for a clip to be given later.
  if (clipPath) {
    source->clip = Resources::Load<AudioClip>(clipPath);
    source->loop = true;
    source->playOnAwake = true;
  }
  return go;
}

GameObject* SaveObjectHolder(Scene& s) {
  GameObject* go = s.CreateGameObject("SaveObject");
  go->tag = "SaveObject";
  go->AddComponent<SaveObject>();
  return go;
}

void Sky(Scene& s, float ambient) {
  auto* settings = s.CreateGameObject("RenderSettings")->AddComponent<RenderSettings>();
  // Only the ambient intensity is changed; the rest of the environment keeps the component's
  // defaults.
  settings->environment.ambientIntensity = ambient;
}

// The object must already carry a Button, since the lookup below is used without a check.
void SwapScreens(GameObject* button, GameObject* show, GameObject* hide) {
  auto* swap = button->AddComponent<ButtonShowCanvas>();
  swap->showCanvas = show;
  swap->hideCanvas = hide;
  // The listener outlives this call, so it holds a Ref by value and tests it, doing nothing once
  // the component is gone.
  Ref<ButtonShowCanvas> ref = swap;
  button->GetComponent<Button>()->onClick.AddListener([ref] {
    if (ref) ref->OnShowHideCanvas();
  });
}

TitledScreen MakeTitledScreen(const std::string& name, GameObject* safe, const std::string& title, float titleSize,
                              float height) {
  TitledScreen t;
  t.screen = UiFill(name + "Screen", safe);
  t.column = t.screen->AddComponent<MenuColumn>();
  t.column->top = 30;
  t.column->bottom = 30;
  GameObject* header = UiRect(name + "Header", t.screen, {0, 1}, {0, 1}, {80, 0}, {1200, height});
  Label(header, title, titleSize, kAccent, TextAnchor::MiddleLeft, true)->outline = true;
  // The header is the first row, so callers append theirs after it. The 10 is the gap below it;
  // the minimum size in millimetres that touch rows add as a fourth value is left out, as a title
  // is not pressed.
  t.column->rows.push_back({header, height, 10});
  return t;
}

}  // namespace Content::Kit
