// What a client builds of the room's props. A crate that fell out of a real stage comes back
// from the stage's template, and a client that lacks it builds it from the same template: the
// same mesh and paint, inert.
// A client's clay from the room's dents: balls thrown at a stage's clay block dent it; the dents
// as the room sends them (their ticks as the match's snapshots would give them, quantised by the
// codec) replayed on a second block with the clay's own simulation leave the same dents, also for
// an impact that comes while the window of the one before is still open, and when the client
// hears them all at once (a late arrival).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "app/prop_bodies.h"
#include "content/content.h"
#include "content/look.h"
#include "content/props.h"
#include "content/stage_catalogue.h"
#include "mechanisms/clay_deformation.h"
#include "online/match_pipe.h"
#include "online/snapshot.h"
#include "platform/physics/mesh_collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/sphere_collider.h"
#include "platform/render/material.h"
#include "platform/render/mesh.h"
#include "platform/render/mesh_filter.h"
#include "platform/render/mesh_renderer.h"
#include "platform/scene.h"
#include "support/headless_engine.h"

namespace {
using namespace Online;

void Throw(HeadlessEngine& engine, const Vector3& at, const Vector3& velocity) {
  GameObject* go = engine.Create("Ball");
  go->transform()->SetPosition(at - Math::Normalize(velocity) * 1.0f);
  go->AddComponent<SphereCollider>()->radius = 0.15f;
  auto* body = go->AddComponent<Rigidbody>();
  body->useGravity = false;
  body->mass = 1.5f;
  body->SetVelocity(velocity);
}

float MaxApart(const std::vector<Vector3>& a, const std::vector<Vector3>& b) {
  float m = 0;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) m = std::max(m, Math::Distance(a[i], b[i]));
  return m;
}

TEST(PropLook, ARenewedCrateIsBuiltFromTheStagesTemplate) {
  Content::RegisterAll();
  HeadlessEngine engine;
  engine.Quiet();
  ASSERT_TRUE(SceneManager::LoadSceneNow("ChallengeSingle2"));  // a loose crate on the islands
  engine.RunFrames(2);
  const std::vector<GameObject*> before = PropBodies();
  std::vector<GameObject*> crates;
  for (GameObject* go : before)
    if (PropLookOf(go) == kLookCrate) crates.push_back(go);
  ASSERT_EQ(crates.size(), 1u);
  for (GameObject* go : before)
    if (go->name == "Seesaw" || go->name == "ClayBlock") {
      EXPECT_EQ(PropLookOf(go), kLookBox) << go->name;
    }
  // Off the stage: the play area takes it and renews it 2 s later at the crown's home.
  crates[0]->transform()->SetPosition(Vector3(0, -30, 0));
  engine.RunSeconds(3);
  GameObject* renewed = nullptr;
  for (GameObject* go : PropBodies())
    if (std::find(before.begin(), before.end(), go) == before.end()) renewed = go;
  ASSERT_NE(renewed, nullptr);
  EXPECT_EQ(PropLookOf(renewed), kLookCrate);

  GameObject* built = BuildStandIn(*engine.scene(), PropLookOf(renewed), PropSize(renewed));
  auto* mesh = built->GetComponent<MeshFilter>();
  auto* paint = built->GetComponent<MeshRenderer>();
  ASSERT_TRUE(mesh && paint);
  EXPECT_EQ(mesh->sharedMesh->vertices(), renewed->GetComponent<MeshFilter>()->sharedMesh->vertices());
  EXPECT_EQ(paint->sharedMaterials.front()->name, renewed->GetComponent<MeshRenderer>()->sharedMaterials.front()->name);
  EXPECT_LT(glm::length(PropSize(built) - PropSize(renewed)), 1e-4f);
  EXPECT_TRUE(built->GetComponent<Rigidbody>()->isKinematic);
  for (Component* c : built->GetComponentsInChildren<Component>(true))
    if (!KeptOnClient(c)) {
      EXPECT_FALSE(c->enabled());
    }
  // Without a template, a box of the size sent.
  GameObject* box = BuildStandIn(*engine.scene(), kLookBox, Vector3(0.3f, 0.2f, 0.1f));
  ASSERT_NE(box->GetComponent<Look>(), nullptr);
  EXPECT_EQ(box->GetComponent<Look>()->size, Vector3(0.3f, 0.2f, 0.1f));
}

TEST(DentReplay, TheRoomsDentsLeaveTheSameDentsOnAClientsClay) {
  HeadlessEngine engine;
  const Vector3 stageAt(0, 0, 0), clientAt(0, 0, 20);  // the client's block, far from the balls
  GameObject* stage = Content::Props::ClayBlock(*engine.scene(), stageAt, 1);
  GameObject* client = Content::Props::ClayBlock(*engine.scene(), clientAt, 1);
  auto* clientClay = client->GetComponent<ClayDeformation>();
  clientClay->SetEnabled(false);  // as on a client: nothing of the prop runs
  engine.Steps(1);
  auto* clay = stage->GetComponent<ClayDeformation>();
  const std::vector<Vector3> rest = clay->displacedVertices;

  // Three throws: the second inside the first's window, the third after both.
  const Vector3 centre = stageAt + Vector3(0, 0.5f, 0);
  std::vector<MatchEvent> events;
  int step = 0;
  auto run = [&](int steps) {
    for (int i = 0; i < steps; ++i, ++step) {
      const size_t before = clay->dents.size();
      engine.Steps(1);
      // The match sees a dent at its next snapshot: every second tick of 1/60 s.
      const auto tick = static_cast<uint32_t>(std::ceil((step + 1) * 1.2 / 2 - 1e-9) * 2);
      for (size_t d = before; d < clay->dents.size(); ++d)
        events.push_back({static_cast<uint32_t>(events.size() + 1), MatchPipe::EventCode("dent"), 0,
                          static_cast<uint16_t>(std::lround(clay->dents[d].force * DentReplay::kForceSteps)),
                          clay->dents[d].point * DentReplay::kPointScale, tick});
    }
  };
  Throw(engine, centre + Vector3(0.2f, 0, 0), Vector3(0, -7, 1));
  run(40);
  Throw(engine, centre + Vector3(-0.5f, -0.3f, 0), Vector3(7, 0, 0));
  run(160);
  Throw(engine, centre + Vector3(0, -0.3f, 0.5f), Vector3(0, 1, -8));
  run(160);
  ASSERT_EQ(clay->dents.size(), 3u) << "each throw dents the block once";
  ASSERT_FALSE(clay->ifStop);
  ASSERT_GT(MaxApart(clay->displacedVertices, rest), 0.03f);

  // Through the codec, as a snapshot carries them.
  Snapshot carrier;
  carrier.id = 1;
  carrier.tick = events.back().tick;
  carrier.events = events;
  const Snapshot heard = carrier;
  auto replayed = [&](bool allAtOnce) {
    DentReplay replay;
    for (const MatchEvent& e : heard.events)
      replay.Add({e.tick, e.position / DentReplay::kPointScale, e.value / DentReplay::kForceSteps});
    if (allAtOnce) {
      replay.AdvanceTo(*clientClay, carrier.tick + 200);
    } else {
      for (uint32_t t = 0; t <= carrier.tick + 200; t += 2) replay.AdvanceTo(*clientClay, t);  // frame by frame
    }
    EXPECT_EQ(replay.Applied(), 3u);
    return clientClay->displacedVertices;
  };
  for (const bool allAtOnce : {false, true}) {
    SCOPED_TRACE(allAtOnce ? "all at once" : "frame by frame");
    {
      // A fresh block each time: the replay starts over on a clay it has not dented.
      GameObject* fresh = Content::Props::ClayBlock(*engine.scene(), clientAt, 1);
      if (client) Destroy(client);
      client = fresh;
      clientClay = client->GetComponent<ClayDeformation>();
      clientClay->SetEnabled(false);
    }
    const std::vector<Vector3> dented = replayed(allAtOnce);
    EXPECT_LT(MaxApart(dented, clay->displacedVertices), 0.002f);  // of a 14 cm dent: the ticks' rounding
    // The drawn and the colliding mesh are the dented one.
    EXPECT_EQ(clientClay->targetMesh->vertices(), dented);
    EXPECT_EQ(clientClay->meshCollider->positions(), dented);
  }
}

}  // namespace
