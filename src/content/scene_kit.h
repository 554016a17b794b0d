#pragma once
// Building blocks shared by the lobby, the loading scene and the stages: UI elements with the
// game's look and feedback, painted blocks, the audio objects.
#include <memory>
#include <string>

#include "platform/render/mesh.h"
#include "platform/scene.h"
#include "platform/ui/sprite.h"
#include "platform/ui/text.h"

class AudioSource;
class Button;
class Material;
class Slider;
class UiImage;

class MenuColumn;

namespace Content::Kit {

// Game colours.
inline constexpr Color kInk{0.12f, 0.13f, 0.18f, 1};
inline constexpr Color kPaper{0.98f, 0.97f, 0.93f, 1};
inline constexpr Color kAccent{0.98f, 0.62f, 0.18f, 1};
inline constexpr Color kButton{0.17f, 0.42f, 0.78f, 1};
inline constexpr Color kButtonHover{0.24f, 0.56f, 0.95f, 1};

GameObject* EventSystemObject(Scene& s);
// A screen-space canvas at 1920 x 1080 reference size.
GameObject* UiCanvas(Scene& s, const std::string& name, int sortingOrder = 0);
// A rectangle under parent: anchor (both corners), pivot, position from the anchor, size.
GameObject* UiRect(const std::string& name, GameObject* parent, Vector2 anchor, Vector2 pivot, Vector2 position,
                   Vector2 size);
// Stretched over the whole parent.
GameObject* UiFill(const std::string& name, GameObject* parent);
UiImage* Fill(GameObject* go, Color color, float cornerRadius = 0);
Text* Label(GameObject* go, const std::string& text, float fontSize, Color color,
            TextAnchor alignment = TextAnchor::MiddleCenter, bool bold = false);

// One of the lobby's own screens: `<name>Screen` over the safe area, laid out by a column headed
// by `<name>Header` with the title (the header `height` high, its text `titleSize`).
struct TitledScreen {
  GameObject* screen = nullptr;
  MenuColumn* column = nullptr;
};
TitledScreen MakeTitledScreen(const std::string& name, GameObject* safe, const std::string& title, float titleSize,
                              float height);

struct ButtonParts {
  GameObject* go = nullptr;
  Button* button = nullptr;
  UiImage* image = nullptr;
  Text* label = nullptr;
};
// A rounded button with hover feedback: background sprite swap, label colour, a hover sound.
ButtonParts MakeButton(const std::string& name, GameObject* parent, const std::string& label, Vector2 anchor,
                       Vector2 position, Vector2 size, float fontSize = 40, Color face = kButton,
                       Color hover = kButtonHover);
// The button shows one screen and hides another (the lobby's screens and their 返回).
void SwapScreens(GameObject* button, GameObject* show, GameObject* hide);
// A horizontal slider with a fill and a handle. size.y is the track's thickness; a hitHeight above
// it makes the slider an invisible band that tall around its track (a thumb-sized touch target;
// the band may then be stretched by its layout, the track stays centred in it).
Slider* MakeSlider(const std::string& name, GameObject* parent, Vector2 anchor, Vector2 position, Vector2 size,
                   float minValue, float maxValue, float value, Color fill = kAccent, float hitHeight = 0);

std::shared_ptr<Material> Paint(const std::string& name, Color color, float smoothness = 0.3f);
// A drawn primitive; with `solid` it also gets a matching static collider.
GameObject* Block(Scene& s, const std::string& name, PrimitiveType type, Vector3 position, Vector3 scale,
                  std::shared_ptr<Material> material, bool solid = true, Transform* parent = nullptr);

// An unseen solid box. Walking trunks are moved by their transforms, a few centimetres a step,
// and the solver only pushes a part of an overlap back each step, so whatever has to stop a
// walking fighter must be much thicker than that overlap (half a metre and more).
GameObject* Wall(Scene& s, Vector3 centre, Vector3 size);

// go's audio source, made to feed the "SFX" group (the volume setting of effects); added when
// go has none.
AudioSource* EffectsSource(GameObject* go);
// The audio manager's object "AudioSource" (its source feeds the "SFX" group); the first of these
// that comes to life stays for the whole game.
GameObject* AudioManagerObject(Scene& s);
// "BackgroundClip": the music source, feeding the "BGM" group; plays `clipPath` in a loop at once
// when given.
GameObject* MusicObject(Scene& s, const char* clipPath = nullptr);
// The object tagged "SaveObject" that every scene carries; one survives the scene loads.
GameObject* SaveObjectHolder(Scene& s);
// The sky and ambient light of the game's scenes.
void Sky(Scene& s, float ambient = 0.55f);

}  // namespace Content::Kit
