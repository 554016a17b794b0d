/*
 * Keeps the first object to start through scene loads; when a later one finds others with the tag,
 * it makes itself persistent and destroys them.
 */
#include "frontend/save_object.h"

#include "platform/scene.h"

Ref<GameObject> SaveObject::ifinstance;

void SaveObject::Start() {
  if (!ifinstance) {
    ifinstance = gameObject();
    DontDestroyOnLoad(gameObject());
  }
  std::vector<GameObject*> tagged = GameObject::FindGameObjectsWithTag("SaveObject");
  if (tagged.size() < 2) return;
  DontDestroyOnLoad(gameObject());
  for (GameObject* go : tagged)
    if (go != gameObject()) Destroy(go);
}
