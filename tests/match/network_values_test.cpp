/*
 * Checks that starting InitializationValue resets the GameNetwork object and the stored network
 * settings, after both were given other values.
 */
#include <gtest/gtest.h>

#include "match/game_network.h"
#include "match/initialization_value.h"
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
  // The fallbacks -1 and "x" differ from the expected values, so a missing key would fail.
  // IfReturnLobby was not set above, which shows that the start writes it.
  EXPECT_EQ(StoredSettings::GetFloat("IfReturnLobby", -1), 0);
  EXPECT_EQ(StoredSettings::GetFloat("IfServer", -1), 0);
  EXPECT_EQ(StoredSettings::GetString("NetworkAddress", "x"), "");
}

}  // namespace
