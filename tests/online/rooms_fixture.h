#pragma once
// A real room server on a free loopback port, quiet while the test runs.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "online/room_server.h"
#include "platform/debug.h"

class RoomsFixture : public ::testing::Test {
 protected:
  // The last step of a test's SetUp (gtest stops the test if it fails).
  void Serve(const Online::RoomServerConfig& cfg, net::ServerConfig net) {
    Debug::SetEcho(false);
    rooms = std::make_unique<Online::RoomServer>(cfg);
    net.port = 0;
    std::string error;
    ASSERT_TRUE(rooms->Start(net, error)) << error;
    base = "ws://127.0.0.1:" + std::to_string(rooms->Port());
  }
  void TearDown() override {
    if (rooms) rooms->Stop();
    Debug::SetEcho(true);
  }

  std::unique_ptr<Online::RoomServer> rooms;
  std::string base;
};
