/*
 * Listens for two events from Awake to OnDestroy, and answers them by destroying the listed
 * objects or building the listed templates at one spawn point. Both handlers return at once in a
 * run that does not own its match.
 */
#include "match/prop_renewal.h"

#include "core/event_center.h"
#include "match/game_network.h"

void PropRenewal::Awake() {
  EventCenter::AddListener(EventTypes::DestroyNetworkObjects,
                           CallBack<std::vector<GameObject*>>::Of(this, &PropRenewal::OnDestroyObjects));
  EventCenter::AddListener(EventTypes::InitializeNetworkObjects,
                           CallBack<std::vector<Prefab>>::Of(this, &PropRenewal::OnCreateObjects));
}

void PropRenewal::OnDestroy() {
  // Removal runs only while the event has an entry, with a callback built from the same object and
  // method as in Awake.
  if (EventCenter::HasEntry(EventTypes::DestroyNetworkObjects))
    EventCenter::RemoveListener(EventTypes::DestroyNetworkObjects,
                                CallBack<std::vector<GameObject*>>::Of(this, &PropRenewal::OnDestroyObjects));
  if (EventCenter::HasEntry(EventTypes::InitializeNetworkObjects))
    EventCenter::RemoveListener(EventTypes::InitializeNetworkObjects,
                                CallBack<std::vector<Prefab>>::Of(this, &PropRenewal::OnCreateObjects));
}

// A client's props are the server's: it renews them and its snapshots show them.
void PropRenewal::OnDestroyObjects(std::vector<GameObject*> objects) {
  if (!GameNetwork::OwnsMatch()) return;
  // Null entries in the list are skipped.
  for (GameObject* go : objects)
    if (go) Destroy(go);
}

void PropRenewal::OnCreateObjects(std::vector<Prefab> templates) {
  if (!GameNetwork::OwnsMatch()) return;
  for (const Prefab& p : templates) Instantiate(p, spawn);
}
