/*
 * Checks what the first engine step does to a GameNetwork: values left in its fields give way to
 * the run's role, and stored network settings are reset. Both tests put wrong values in first,
 * step once and read them back. The second then sends prop events through EventCenter and looks at
 * which objects exist a step later.
 */
#include <gtest/gtest.h>

#include "core/event_center.h"
#include "match/game_network.h"
#include "match/initialization_value.h"
#include "match/prop_renewal.h"
#include "platform/game_object.h"
#include "platform/stored_settings.h"
#include "support/headless_engine.h"

namespace {

TEST(NetworkValuesTest, StartClearsTheRoleAndTheStoredNetworkSettings) {
  HeadlessEngine engine;
  StoredSettings::SetFloat("IfServer", 1);
  StoredSettings::SetString("NetworkAddress", "10.0.0.2");
  auto* network = engine.Create("GameNetwork")->AddComponent<GameNetwork>();
  network->serverhost = "10.0.0.2";
  network->ifServer = true;
  network->levelList = {"ChallengeSingle1"};
  engine.Create("Init")->AddComponent<InitializationValue>();
  engine.Steps(1);
  EXPECT_EQ(network->serverhost, "");
  EXPECT_FALSE(network->ifServer);
  EXPECT_TRUE(network->levelList.empty());
  // The fallback of -1 differs from the expected 0, so a key that was never written fails here
  // instead of passing as cleared.
  EXPECT_EQ(StoredSettings::GetFloat("IfReturnLobby", -1), 0);
  EXPECT_EQ(StoredSettings::GetFloat("IfServer", -1), 0);
  EXPECT_EQ(StoredSettings::GetString("NetworkAddress", "x"), "");
}

// The run's role (a server's match, a client) reaches every GameNetwork after its clearing, and
// only the run that owns the match renews props: a client's come from the server.
TEST(NetworkValuesTest, TheRunsRoleIsSetAfterTheClearingAndOnlyTheMatchsOwnerRenewsProps) {
  struct Case {
    const char* name;
    GameNetwork::Role role;
    bool renews;
  };
  const Case cases[] = {{"single play", {}, true},
                        {"server", {true, true, "127.0.0.1:8018"}, true},
                        {"client", {true, false, "127.0.0.1:8018"}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameNetwork::SetRunRole(c.role);
    HeadlessEngine engine;
    auto* network = engine.Create("GameNetwork")->AddComponent<GameNetwork>();
    network->serverhost = "10.0.0.2";
    // Starts as the opposite of the expected value, so the check below passes only if the step
    // really sets the flag.
    network->ifServer = !c.role.server;
    engine.Create("Area")->AddComponent<PropRenewal>();
    GameObject* crate = engine.Create("Crate");
    engine.Steps(1);
    EXPECT_EQ(network->serverhost, c.role.host);
    EXPECT_EQ(network->ifServer, c.role.server);
    EventCenter::Broadcast(EventTypes::DestroyNetworkObjects, std::vector<GameObject*>{crate});
    EventCenter::Broadcast(EventTypes::InitializeNetworkObjects,
                           std::vector<Prefab>{Prefab{"FreshCrate", [](GameObject*) {}}});
    engine.Steps(1);
    EXPECT_EQ(GameObject::Find("Crate") == nullptr, c.renews);
    EXPECT_EQ(GameObject::Find("FreshCrate(Clone)") != nullptr, c.renews);
  }
  // The run role is static and outlives the engines of the loop, so it goes back to the default
  // before another test starts in this process.
  GameNetwork::SetRunRole({});
}

}  // namespace
