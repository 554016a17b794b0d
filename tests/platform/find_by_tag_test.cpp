/*
 * Holds tag look-ups against a slow reference. A table row's steps create, tag, move and destroy
 * objects on a freshly started engine; the look-up is then compared with the names written in the
 * row and, for four tags, with Walk, which reads the objects themselves. The written names catch a
 * mistake that Walk and the look-up might share. A second test covers the tag's use as a string.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/debug.h"
#include "platform/engine.h"
#include "platform/scene.h"

// Look-ups by tag answer from lists each scene keeps; they must give what a walk over the loaded
// scenes gives: active, alive objects with the tag, active scene first, each scene in list order.
namespace {

// Reads tag and state off the objects at the moment of the call, so a stale list cannot mislead
// it. A missing scene is skipped, and the scenes keep ownership of the objects.
std::vector<GameObject*> Walk(std::string_view tag) {
  std::vector<GameObject*> out;
  for (Scene* s : {SceneManager::GetActiveScene(), SceneManager::PersistentScene()})
    if (s)
      for (auto& o : s->objects())
        if (o->activeInHierarchy() && o->IsAlive() && o->tag == tag) out.push_back(o.get());
  return out;
}

std::vector<std::string> Names(const std::vector<GameObject*>& objects) {
  std::vector<std::string> out;
  for (GameObject* go : objects) out.push_back(go->name);
  return out;
}

class FindByTagTest : public ::testing::Test {
 protected:
  // Runs once for the test and again by hand for each table row, so it expects an engine that is
  // shut down. A failed ASSERT_TRUE leaves only SetUp; the row's steps would still run.
  void SetUp() override {
    Engine::Init({true, 7, ""});
    SceneManager::Register("TagsA", [](Scene& s) { s.CreateGameObject("SceneA"); });
    SceneManager::Register("TagsB", [](Scene& s) { s.CreateGameObject("SceneB")->tag = "Player"; });
    ASSERT_TRUE(SceneManager::LoadSceneNow("TagsA"));
    Debug::ClearLog();
  }
  void TearDown() override { Engine::Shutdown(); }
};

struct Case {
  const char* what;
  std::function<void()> steps;
  std::vector<std::string> players;  // what FindGameObjectsWithTag("Player") gives afterwards
};

void Frame() { Engine::Frame(1.0 / 60); }

TEST_F(FindByTagTest, GivesWhatAWalkOverTheScenesGives) {
  const std::vector<Case> cases = {
      {"tagged out of creation order",
       [] {
         GameObject* a = NewGameObject("a");
         GameObject* b = NewGameObject("b");
         GameObject* c = NewGameObject("c");
         // Tagged in the order c, a, b but expected as a, b, c: a list that merely appends on
         // tagging fails here.
         c->tag = "Player";
         a->tag = "Player";
         b->tag = "Player";
       },
       {"a", "b", "c"}},
      {"set twice, copied from another object",
       [] {
         GameObject* a = NewGameObject("a");
         GameObject* b = NewGameObject("b");
         b->tag = "Player";
         // Setting the same text again must not list b twice.
         b->tag = std::string("Player");
         a->tag = b->tag;
       },
       {"a", "b"}},
      {"changed and cleared",
       [] {
         GameObject* a = NewGameObject("a");
         GameObject* b = NewGameObject("b");
         GameObject* c = NewGameObject("c");
         for (GameObject* go : {a, b, c}) go->tag = "Player";
         a->tag = "Enemy";
         b->tag = "Untagged";
         c->tag = "";
         c->tag = "Player";
         a->tag = "";
       },
       {"c"}},
      {"switched off, and back on under a new parent",
       [] {
         GameObject* a = NewGameObject("a");
         GameObject* b = NewGameObject("b");
         GameObject* off = NewGameObject("off");
         a->tag = b->tag = "Player";
         off->SetActive(false);
         // a is itself switched on, but its new parent is off, so activeInHierarchy() is false and
         // a drops out.
         a->transform()->SetParent(off->transform());
         b->SetActive(false);
         b->SetActive(true);
       },
       {"b"}},
      {"destroyed: gone at once, and after the frame while others are retagged",
       [] {
         GameObject* a = NewGameObject("a");
         GameObject* b = NewGameObject("b");
         GameObject* parent = NewGameObject("parent");
         GameObject* child = NewGameObject("child", parent->transform());
         GameObject* c = NewGameObject("c");
         for (GameObject* go : {a, b, child, c}) go->tag = "Player";
         Destroy(b);
         Destroy(parent);
         Frame();
         c->tag = "Enemy";
         NewGameObject("d")->tag = "Player";
         // c gets the tag back after d got it, yet is expected before d, because its place in the
         // scene's list has not changed.
         c->tag = "Player";
       },
       {"a", "c", "d"}},
      {"destroyed in the frame it was tagged",
       [] {
         GameObject* a = NewGameObject("a");
         a->tag = "Player";
         Destroy(a);
         // Changes the tag between Destroy and the end of the frame, while the pointer is still
         // usable. Neither tag may find a afterwards, so Enemy gives just b.
         a->tag = "Enemy";
         Frame();
         NewGameObject("b")->tag = "Enemy";
         NewGameObject("c")->tag = "Player";
       },
       {"c"}},
      {"kept across loads: the active scene first, the kept tree in the order it moved",
       [] {
         GameObject* a = NewGameObject("a");
         GameObject* first = NewGameObject("first");
         GameObject* second = NewGameObject("second");
         GameObject* root = NewGameObject("root");
         GameObject* b = NewGameObject("b");
         // Attaching second before first makes the tree's order root, second, first, unlike the
         // creation order first, second, root.
         second->transform()->SetParent(root->transform());
         first->transform()->SetParent(root->transform());
         for (GameObject* go : {a, first, second, root, b}) go->tag = "Player";
         DontDestroyOnLoad(first);  // takes its whole tree: root, second, first
       },
       {"a", "b", "root", "second", "first"}},
      {"kept across loads, then the next scene",
       [] {
         GameObject* kept = NewGameObject("kept");
         GameObject* left = NewGameObject("left");
         kept->tag = left->tag = "Player";
         DontDestroyOnLoad(kept);
         // kept now sits in the persistent scene, so losing and regaining the tag must work there
         // too; left goes away with the old scene.
         kept->tag = "Enemy";
         ASSERT_TRUE(SceneManager::LoadSceneNow("TagsB"));
         NewGameObject("new")->tag = "Player";
         kept->tag = "Player";
       },
       {"SceneB", "new", "kept"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The first pass ends the engine started by the fixture, later passes that of the row before;
    // TearDown ends the last.
    Engine::Shutdown();
    SetUp();
    c.steps();
    EXPECT_EQ(Names(GameObject::FindGameObjectsWithTag("Player")), c.players);
    for (const char* tag : {"Player", "Enemy", "Untagged", ""}) {
      SCOPED_TRACE(tag);
      const std::vector<GameObject*> walked = Walk(tag);
      EXPECT_EQ(Names(GameObject::FindGameObjectsWithTag(tag)), Names(walked));
      // Compares pointers, not names: the walk's first object, or null when it found none.
      EXPECT_EQ(GameObject::FindWithTag(tag), walked.empty() ? nullptr : walked.front());
    }
  }
}

TEST_F(FindByTagTest, TagReadsAndComparesAsAString) {
  GameObject* go = NewGameObject("go");
  EXPECT_EQ(go->tag, "Untagged");
  const std::string player = "Player";
  go->tag = player;
  const std::string& read = go->tag;
  EXPECT_EQ(read, player);
  EXPECT_TRUE(go->tag == player && player == go->tag && go->tag != "Enemy");
  EXPECT_EQ("tag:" + go->tag, "tag:Player");
  EXPECT_TRUE(go->CompareTag("Player"));
}

}  // namespace
