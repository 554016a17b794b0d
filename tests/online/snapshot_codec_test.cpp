// The snapshot codec: whole and delta snapshots read back within the quantisation, deltas are
// small where little moved, and bytes that are not a snapshot (cut short, corrupted, the wrong
// base) are refused rather than read as garbage.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "online/snapshot.h"

namespace {
using namespace Online;
using SnapshotCodec::Decode;
using SnapshotCodec::Encode;
using SnapshotCodec::Quantise;

const StageBounds kBounds;
constexpr int kJoints = 9;  // a rig: chest, head, two arms of three, two legs

Quaternion RandomTurn(std::mt19937& rng) {
  std::normal_distribution<float> n;
  return glm::normalize(Quaternion(n(rng), n(rng), n(rng), n(rng)));
}

Snapshot Brawl(uint32_t id, std::mt19937& rng) {
  Snapshot s;
  s.id = id;
  s.tick = id * 2;
  s.commandTick = id * 2 - 1;
  s.timer = 87.3f;
  s.level = 2;
  s.crown = 1;
  std::uniform_real_distribution<float> x(-30, 30), y(-15, 45);
  for (int f = 0; f < 4; ++f) {
    FighterSnapshot fs;
    fs.id = static_cast<uint8_t>(10 + f);
    fs.kind = static_cast<uint8_t>(f);
    fs.seat = f < 2 ? static_cast<uint8_t>(f) : 0xff;
    fs.down = f == 3;
    fs.armed = f == 1;
    fs.health = static_cast<uint8_t>(3 + f);
    fs.skillCooldown = 4.2f;
    fs.trunk = {{x(rng), y(rng), x(rng)}, RandomTurn(rng)};
    for (int j = 0; j < kJoints; ++j) fs.joints.push_back(RandomTurn(rng));
    s.fighters.push_back(fs);
  }
  s.props.push_back({4, {0.8f, 0.8f, 0.8f}, {{1, 2, 3}, RandomTurn(rng)}, 1});  // a renewed crate
  s.props.push_back({9, {0.6f, 2.5f, 0.6f}, {{-5, 6, 2}, RandomTurn(rng)}});
  // Events by the snapshot's tick, one resent from long before, one that does not say.
  s.events.push_back({7, 3, 2, 11, {0.5f, 1, -2}, s.tick});
  s.events.push_back({8, 1, 0, 0, {0, 0, 0}, 3});
  s.events.push_back({9, 14, 4, 6553, {5.2f, 0.5f, 5.2f}, 0});
  return s;
}

// Moves every body a little, as a 30 Hz step of a fight does.
Snapshot Next(const Snapshot& prev, std::mt19937& rng) {
  Snapshot s = prev;
  s.id = prev.id + 1;
  s.tick = prev.tick + 2;
  s.events.clear();
  std::normal_distribution<float> small(0, 0.02f);
  for (FighterSnapshot& f : s.fighters) {
    f.trunk.position += Vector3(small(rng), small(rng), small(rng));
    f.trunk.rotation = glm::normalize(f.trunk.rotation * Quaternion(1, small(rng), small(rng), small(rng)));
    for (Quaternion& j : f.joints) j = glm::normalize(j * Quaternion(1, small(rng), small(rng), small(rng)));
  }
  s.fighters[2].health = 1;  // a hit
  s.props[1].pose.position.y -= 0.05f;  // the ball swings, the crate stands
  return s;
}

// In double: acos near 1 in float is off by more than the quantisation measured.
double TurnBetween(Quaternion a, Quaternion b) {
  const glm::dquat d = glm::conjugate(glm::normalize(glm::dquat(a))) * glm::normalize(glm::dquat(b));
  return 2 * std::asin(std::min(1.0, glm::length(glm::dvec3(d.x, d.y, d.z)))) * 57.29577951308232;
}

// Every value read back is the one sent, within its quantisation.
void ExpectClose(const Snapshot& sent, const Snapshot& got) {
  ASSERT_EQ(got.fighters.size(), sent.fighters.size());
  EXPECT_EQ(got.id, sent.id);
  EXPECT_EQ(got.tick, sent.tick);
  EXPECT_EQ(got.commandTick, sent.commandTick);
  EXPECT_NEAR(got.timer, sent.timer, 0.051f);
  EXPECT_EQ(got.level, sent.level);
  EXPECT_EQ(got.crown, sent.crown);
  const Vector3 span = kBounds.max - kBounds.min;
  const float posTol = std::max({span.x, span.y, span.z}) / 65535.0f;  // half a step, with slack
  for (size_t f = 0; f < sent.fighters.size(); ++f) {
    const FighterSnapshot &a = sent.fighters[f], &b = got.fighters[f];
    EXPECT_EQ(b.id, a.id);
    EXPECT_EQ(b.kind, a.kind);
    EXPECT_EQ(b.seat, a.seat);
    EXPECT_EQ(b.alive, a.alive);
    EXPECT_EQ(b.down, a.down);
    EXPECT_EQ(b.armed, a.armed);
    EXPECT_EQ(b.health, a.health);
    EXPECT_NEAR(b.skillCooldown, a.skillCooldown, 0.051f);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(b.trunk.position[i], a.trunk.position[i], posTol);
    EXPECT_LT(TurnBetween(a.trunk.rotation, b.trunk.rotation), 0.02f);
    ASSERT_EQ(b.joints.size(), a.joints.size());
    for (size_t j = 0; j < a.joints.size(); ++j) EXPECT_LT(TurnBetween(a.joints[j], b.joints[j]), 0.3f);
  }
  ASSERT_EQ(got.props.size(), sent.props.size());
  for (size_t p = 0; p < sent.props.size(); ++p) {
    EXPECT_EQ(got.props[p].id, sent.props[p].id);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got.props[p].size[i], sent.props[p].size[i], 0.011f);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got.props[p].pose.position[i], sent.props[p].pose.position[i], posTol);
    EXPECT_LT(TurnBetween(sent.props[p].pose.rotation, got.props[p].pose.rotation), 0.02f);
    EXPECT_EQ(got.props[p].look, sent.props[p].look);
  }
  ASSERT_EQ(got.events.size(), sent.events.size());
  for (size_t e = 0; e < sent.events.size(); ++e) {
    EXPECT_EQ(got.events[e].seq, sent.events[e].seq);
    EXPECT_EQ(got.events[e].type, sent.events[e].type);
    EXPECT_EQ(got.events[e].fighter, sent.events[e].fighter);
    EXPECT_EQ(got.events[e].value, sent.events[e].value);
    EXPECT_EQ(got.events[e].tick, sent.events[e].tick);
    EXPECT_NEAR(glm::length(got.events[e].position - sent.events[e].position), 0, 2 * posTol);
  }
}

TEST(SnapshotCodec, WholeAndDeltaSnapshotsReadBackWithinTheQuantisation) {
  std::mt19937 rng(3);
  Snapshot first = Brawl(1, rng);
  QuantisedSnapshot base = Quantise(first, kBounds);
  const auto whole = Encode(base, nullptr);
  QuantisedSnapshot got;
  ASSERT_TRUE(Decode(whole, nullptr, got));
  ExpectClose(first, SnapshotCodec::Dequantise(got, kBounds));

  // A run of deltas, each against the one before (as if each were acknowledged at once).
  Snapshot s = first;
  for (int i = 0; i < 30; ++i) {
    s = Next(s, rng);
    const QuantisedSnapshot q = Quantise(s, kBounds);
    const auto delta = Encode(q, &got);
    uint32_t baseId = 0;
    ASSERT_TRUE(SnapshotCodec::BaseId(delta, baseId));
    EXPECT_EQ(baseId, got.id);
    QuantisedSnapshot next;
    ASSERT_TRUE(Decode(delta, &got, next));
    ExpectClose(s, SnapshotCodec::Dequantise(next, kBounds));
    EXPECT_LT(delta.size(), whole.size());
    got = next;
  }
}

TEST(SnapshotCodec, AStillMatchCostsAFewBytesAndAChangedFighterCountFallsBackToWhole) {
  std::mt19937 rng(5);
  const QuantisedSnapshot a = Quantise(Brawl(1, rng), kBounds);
  QuantisedSnapshot b = a;
  b.id = 2;
  b.events.clear();
  const auto still = Encode(b, &a);
  EXPECT_LE(still.size(), 22u);  // the header, and a fighter's or prop's id and two bits each
  QuantisedSnapshot got;
  ASSERT_TRUE(Decode(still, &a, got));
  EXPECT_EQ(got.fighters[3].joints, a.fighters[3].joints);

  // A clone appears mid-list: it is sent whole, the others still as changes of the fighters of
  // their ids; a rig that changed shape is sent whole too.
  QuantisedFighter clone = a.fighters[0];
  clone.id = 99;
  b.fighters.insert(b.fighters.begin() + 1, clone);
  b.fighters[2].joints.pop_back();
  const auto withClone = Encode(b, &a);
  EXPECT_LT(withClone.size(), still.size() + 2 * 56);  // two fighters whole, the rest unchanged
  ASSERT_TRUE(Decode(withClone, &a, got));
  ASSERT_EQ(got.fighters.size(), 5u);
  EXPECT_EQ(got.fighters[1].id, 99);
  EXPECT_EQ(got.fighters[1].joints, a.fighters[0].joints);
  EXPECT_EQ(got.fighters[2].joints.size(), static_cast<size_t>(kJoints - 1));
  EXPECT_EQ(got.fighters[4].joints, a.fighters[3].joints);
  // Props come and go by id: a renewed crate whole with its size, a cut one gone, the rest kept.
  QuantisedSnapshot c = a;
  c.id = 3;
  c.props.erase(c.props.begin());
  c.props.push_back({200, {40, 40, 40}, a.props[0].pose, 1});
  ASSERT_TRUE(Decode(Encode(c, &a), &a, got));
  ASSERT_EQ(got.props.size(), 2u);
  EXPECT_EQ(got.props[0].id, a.props[1].id);
  EXPECT_TRUE(std::equal(got.props[0].size, got.props[0].size + 3, a.props[1].size));
  EXPECT_EQ(got.props[1].id, 200);
  EXPECT_EQ(got.props[1].size[1], 40);
  EXPECT_EQ(got.props[1].look, 1);
  // Two fighters of one id cannot be told apart: the second is left out.
  Snapshot twins = Brawl(1, rng);
  twins.fighters[1].id = twins.fighters[0].id;
  EXPECT_EQ(Quantise(twins, kBounds).fighters.size(), 3u);
}

TEST(SnapshotCodec, OutOfRangeValuesClampAndOddQuaternionsReadAsTurns) {
  Snapshot s;
  s.id = 1;
  FighterSnapshot f;
  f.trunk.position = {1000, -1000, NAN};
  f.trunk.rotation = Quaternion(0, 0, 0, 0);  // no turn at all reads as none
  f.joints = {Quaternion(-1, 0, 0, 0), Quaternion(0.5f, -0.5f, 0.5f, -0.5f)};  // -q is q
  f.skillCooldown = 99;
  s.fighters.push_back(f);
  s.timer = -5;
  QuantisedSnapshot got;
  ASSERT_TRUE(Decode(Encode(Quantise(s, kBounds), nullptr), nullptr, got));
  const Snapshot back = SnapshotCodec::Dequantise(got, kBounds);
  EXPECT_FLOAT_EQ(back.fighters[0].trunk.position.x, kBounds.max.x);
  EXPECT_FLOAT_EQ(back.fighters[0].trunk.position.y, kBounds.min.y);
  EXPECT_FLOAT_EQ(back.fighters[0].trunk.position.z, kBounds.min.z);
  EXPECT_LT(TurnBetween(back.fighters[0].trunk.rotation, Quaternion(1, 0, 0, 0)), 0.01f);
  EXPECT_LT(TurnBetween(back.fighters[0].joints[0], Quaternion(1, 0, 0, 0)), 0.3f);
  EXPECT_LT(TurnBetween(back.fighters[0].joints[1], f.joints[1]), 0.3f);
  EXPECT_FLOAT_EQ(back.fighters[0].skillCooldown, 25.5f);
  EXPECT_FLOAT_EQ(back.timer, 0);
}

TEST(SnapshotCodec, BytesThatAreNotASnapshotAreRefused) {
  std::mt19937 rng(9);
  const QuantisedSnapshot a = Quantise(Brawl(4, rng), kBounds);
  QuantisedSnapshot b = Quantise(Next(Brawl(4, rng), rng), kBounds);
  const auto whole = Encode(a, nullptr);
  const auto delta = Encode(b, &a);
  QuantisedSnapshot got;
  // Every shorter cut and a byte too many.
  for (size_t n = 0; n < whole.size(); ++n)
    EXPECT_FALSE(Decode(std::span(whole).first(n), nullptr, got)) << n << " of " << whole.size();
  auto longer = whole;
  longer.push_back(0);
  EXPECT_FALSE(Decode(longer, nullptr, got));
  // A delta without its base, or against another one.
  EXPECT_FALSE(Decode(delta, nullptr, got));
  QuantisedSnapshot other = a;
  other.id = 3;
  EXPECT_FALSE(Decode(delta, &other, got));
  // Random damage never crashes and never reads past the end (the sanitizers watch).
  std::uniform_int_distribution<size_t> pos(0, delta.size() - 1);
  std::uniform_int_distribution<int> bit(0, 7);
  for (int i = 0; i < 2000; ++i) {
    auto bad = delta;
    bad[pos(rng)] ^= static_cast<uint8_t>(1 << bit(rng));
    (void)Decode(bad, &a, got);
  }
}
}  // namespace
