/*
 * Turns a match snapshot into integers, packs them into a bit stream and reads them back. Quantise
 * rounds the floats once, so that Encode can compare with a base exactly and send the differences.
 * A receiver asks BaseId which base a message needs, passes it to Decode, then gets floats again
 * from Dequantise. The stream carries no field tags: Encode and Decode must handle the same
 * fields, widths and flag bits in the same order, so a change to one needs its twin in the other.
 */
#include "online/snapshot.h"

#include <algorithm>
#include <cmath>

#include "online/bits.h"

namespace Online::SnapshotCodec {
namespace {
constexpr float kHalfSqrt2 = 0.70710678f;
constexpr int kStateBits = 27;

// Maps lo..hi onto 0..65535 and clamps what lies outside. With -32 to 32, v = 0 gives t = 0.5 and
// 32767.5, which rounds to 32768; AxisFrom turns that into about 0.0005, half of the 1 mm step.
uint16_t QuantiseAxis(float v, float lo, float hi) {
  float t = (v - lo) / (hi - lo);
  if (!(t >= 0)) t = 0;  // NaN too
  if (t > 1) t = 1;
  return static_cast<uint16_t>(std::lround(t * 65535.0f));
}
float AxisFrom(uint16_t v, float lo, float hi) { return lo + (hi - lo) * (static_cast<float>(v) / 65535.0f); }

// Stores three components, as the fourth follows from unit length. Dropping the largest leaves the
// others within plus or minus sqrt(1/2), a smaller range for their bits, and keeps the root in
// RotationFrom well away from zero.
uint64_t QuantiseRotation(Quaternion q, int bits) {
  float c[4] = {q.x, q.y, q.z, q.w};
  float len = 0;
  for (float v : c) len += v * v;
  // Written as a negated test so that NaN fails it as well; zero, NaN and overflowing lengths
  // become the identity.
  if (!(len > 1e-12f) || !std::isfinite(len)) {
    c[0] = c[1] = c[2] = 0;
    c[3] = 1;
    len = 1;
  }
  len = std::sqrt(len);
  int largest = 0;
  for (int i = 0; i < 4; ++i) {
    c[i] /= len;
    if (std::fabs(c[i]) > std::fabs(c[largest])) largest = i;
  }
  const float sign = c[largest] < 0 ? -1.0f : 1.0f;  // q and -q are the same turn
  const float top = static_cast<float>((1u << bits) - 1);
  uint64_t out = static_cast<uint64_t>(largest);
  int shift = 2;
  // The identity at 10 bits: w is the largest, x, y and z give t = 0.5 each, and 511.5 rounds to
  // 512, so the three slots hold 512 above an index of 3.
  for (int i = 0; i < 4; ++i) {
    if (i == largest) continue;
    const float t = std::clamp((c[i] * sign + kHalfSqrt2) / (2 * kHalfSqrt2), 0.0f, 1.0f);
    out |= static_cast<uint64_t>(std::lround(t * top)) << shift;
    shift += bits;
  }
  return out;
}

Quaternion RotationFrom(uint64_t v, int bits) {
  const int largest = static_cast<int>(v & 3u);
  const uint32_t mask = (1u << bits) - 1;
  const float top = static_cast<float>(mask);
  float c[4];
  float sum = 0;
  int shift = 2;
  for (int i = 0; i < 4; ++i) {
    if (i == largest) continue;
    c[i] = static_cast<float>((v >> shift) & mask) / top * (2 * kHalfSqrt2) - kHalfSqrt2;
    sum += c[i] * c[i];
    shift += bits;
  }
  // Squares of three components can sum to as much as 1.5, so the max keeps a negative number out
  // of the root. The positive root is right because the writer flipped the signs to make this
  // component positive.
  c[largest] = std::sqrt(std::max(0.0f, 1 - sum));
  return glm::normalize(Quaternion(c[3], c[0], c[1], c[2]));
}

QuantisedPose QuantisePose(const BodyPose& b, const StageBounds& s, int bits) {
  QuantisedPose q;
  for (int i = 0; i < 3; ++i) q.p[i] = QuantiseAxis(b.position[i], s.min[i], s.max[i]);
  q.q = QuantiseRotation(b.rotation, bits);
  return q;
}
BodyPose PoseFrom(const QuantisedPose& q, const StageBounds& s, int bits) {
  BodyPose b;
  for (int i = 0; i < 3; ++i) b.position[i] = AxisFrom(q.p[i], s.min[i], s.max[i]);
  b.rotation = RotationFrom(q.q, bits);
  return b;
}

// Bit layout: kind 0-2, seat 3-10, alive 11, down 12, armed 13, health 14-17, cool-down in tenths
// from 18 (2.5 s is 25 << 18). Dequantise unpacks with the same shifts.
uint32_t PackState(const FighterSnapshot& f) {
  const uint32_t cool = static_cast<uint32_t>(std::lround(std::clamp(f.skillCooldown, 0.0f, 25.5f) * 10));
  return (f.kind & 7u) | (static_cast<uint32_t>(f.seat) << 3) | (f.alive ? 1u << 11 : 0) |
         (f.down ? 1u << 12 : 0) | (f.armed ? 1u << 13 : 0) | ((f.health & 15u) << 14) | (cool << 18);
}
// Checks a state read from the wire, whose 27 bits can also hold a kind of 6 or 7, a seat between
// 4 and 254, or a cool-down above 255 tenths.
bool StateValid(uint32_t s) {
  const uint32_t kind = s & 7u, seat = (s >> 3) & 0xffu;
  return kind < 6 && (seat < 4 || seat == 0xff) && (s >> kStateBits) == 0 && (s >> 18) <= 255;
}

int RotationBits(int components) { return 2 + 3 * components; }

uint32_t Component(uint64_t q, int i, int bits) {
  return static_cast<uint32_t>((q >> (2 + i * bits)) & ((1u << bits) - 1));
}

// With a base, the first bit says whether the rotation changed and the second whether it follows
// whole; without one it goes out bare, with no flag. An unchanged joint thus costs one bit instead
// of 32. When the dropped index differs, the slots stand for different axes, so changes per slot
// would mean nothing.
void PutRotation(BitWriter& w, uint64_t q, const uint64_t* base, int bits) {
  if (base) {
    if (q == *base) return w.PutBit(0);
    w.PutBit(1);
    if ((q & 3u) == (*base & 3u)) {  // same largest component: the three as changes
      w.PutBit(0);
      for (int i = 0; i < 3; ++i) w.PutChange(Component(q, i, bits), Component(*base, i, bits), bits);
      return;
    }
    w.PutBit(1);
  }
  w.Put(q, RotationBits(bits));
}
uint64_t GetRotation(BitReader& r, const uint64_t* base, int bits) {
  if (base) {
    if (!r.GetBit()) return *base;
    if (!r.GetBit()) {
      // The index comes from the base, as PutRotation sends changes for an equal index alone.
      uint64_t q = *base & 3u;
      for (int i = 0; i < 3; ++i)
        q |= static_cast<uint64_t>(r.GetChange(Component(*base, i, bits), bits)) << (2 + i * bits);
      return q;
    }
  }
  return r.Get64(RotationBits(bits));
}

void PutPose(BitWriter& w, const QuantisedPose& p, const QuantisedPose* base, int bits) {
  for (int i = 0; i < 3; ++i) {
    if (base) w.PutChange(p.p[i], base->p[i], 16);
    else w.Put(p.p[i], 16);
  }
  PutRotation(w, p.q, base ? &base->q : nullptr, bits);
}
QuantisedPose GetPose(BitReader& r, const QuantisedPose* base, int bits) {
  QuantisedPose p;
  for (int i = 0; i < 3; ++i) p.p[i] = static_cast<uint16_t>(base ? r.GetChange(base->p[i], 16) : r.Get(16));
  p.q = GetRotation(r, base ? &base->q : nullptr, bits);
  return p;
}

bool SamePose(const QuantisedPose& a, const QuantisedPose& b) {
  return a.q == b.q && std::equal(a.p, a.p + 3, b.p);
}
// The base's fighter of the same id and rig shape, if any: clones come and go mid-list.
const QuantisedFighter* BaseFighter(const QuantisedSnapshot* base, uint8_t id, size_t joints) {
  if (!base) return nullptr;
  // A fighter of the same id but another joint count yields null, so it is written whole; this
  // lets a delta leave the joint count out.
  for (const QuantisedFighter& f : base->fighters)
    if (f.id == id) return f.joints.size() == joints ? &f : nullptr;
  return nullptr;
}

const QuantisedProp* BaseProp(const QuantisedSnapshot* base, uint8_t id) {
  if (!base) return nullptr;
  for (const QuantisedProp& p : base->props)
    if (p.id == id) return &p;
  return nullptr;
}
bool SameIds(const std::vector<QuantisedProp>& a, const std::vector<QuantisedProp>& b, size_t n) {
  if (b.size() != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (a[i].id != b[i].id) return false;
  return true;
}
// Size and look are not compared because a delta has no place for them: a prop that changes either
// needs a new id for the receiver to see it.
bool SameProp(const QuantisedProp& a, const QuantisedProp& b) { return SamePose(a.pose, b.pose); }

bool SameFighter(const QuantisedFighter& a, const QuantisedFighter& b) {
  return a.state == b.state && SamePose(a.trunk, b.trunk) && a.joints == b.joints;
}
}  // namespace

// Lists longer than the limits are cut at the end. Dequantise must be given the same bounds, or
// positions come back stretched or shifted.
QuantisedSnapshot Quantise(const Snapshot& s, const StageBounds& bounds) {
  QuantisedSnapshot q;
  q.id = s.id;
  q.tick = s.tick;
  q.commandTick = s.commandTick;
  // The cap gives 1000000 tenths, which fits the 20 bits Encode spends on the timer (1048575 at
  // most).
  q.timer = static_cast<uint32_t>(std::lround(std::clamp(s.timer, 0.0f, 100000.0f) * 10));
  q.level = s.level;
  q.crown = s.crown;
  for (const FighterSnapshot& f : s.fighters) {
    if (q.fighters.size() == kMaxFighters) break;
    if (std::any_of(q.fighters.begin(), q.fighters.end(), [&](const QuantisedFighter& o) { return o.id == f.id; }))
      continue;  // a second fighter of one id could not be told apart
    QuantisedFighter qf;
    qf.id = f.id;
    qf.state = PackState(f);
    qf.trunk = QuantisePose(f.trunk, bounds, kTrunkComponentBits);
    for (size_t j = 0; j < f.joints.size() && j < kMaxJoints; ++j)
      qf.joints.push_back(QuantiseRotation(f.joints[j], kJointComponentBits));
    q.fighters.push_back(std::move(qf));
  }
  for (const PropSnapshot& p : s.props) {
    if (q.props.size() == kMaxProps) break;
    if (std::any_of(q.props.begin(), q.props.end(), [&](const QuantisedProp& o) { return o.id == p.id; })) continue;
    QuantisedProp qp;
    qp.id = p.id;
    // Steps of 2 cm in a byte: 0.5 m becomes 25, and sizes above 5.1 m are stored as 255.
    for (int a = 0; a < 3; ++a)
      qp.size[a] = static_cast<uint8_t>(std::lround(std::clamp(p.size[a] / 0.02f, 0.0f, 255.0f)));
    qp.pose = QuantisePose(p.pose, bounds, kTrunkComponentBits);
    qp.look = static_cast<uint8_t>(std::min<int>(p.look, (1 << kLookBits) - 1));
    q.props.push_back(qp);
  }
  for (size_t i = 0; i < s.events.size() && i < kMaxEvents; ++i) {
    const MatchEvent& e = s.events[i];
    QuantisedEvent qe{e.seq, e.type, e.fighter, e.value, {}, e.tick};
    for (int a = 0; a < 3; ++a) qe.p[a] = QuantiseAxis(e.position[a], bounds.min[a], bounds.max[a]);
    q.events.push_back(qe);
  }
  return q;
}

Snapshot Dequantise(const QuantisedSnapshot& q, const StageBounds& bounds) {
  Snapshot s;
  s.id = q.id;
  s.tick = q.tick;
  s.commandTick = q.commandTick;
  s.timer = static_cast<float>(q.timer) / 10.0f;
  s.level = q.level;
  s.crown = q.crown;
  for (const QuantisedFighter& qf : q.fighters) {
    FighterSnapshot f;
    f.id = qf.id;
    f.kind = static_cast<uint8_t>(qf.state & 7u);
    f.seat = static_cast<uint8_t>((qf.state >> 3) & 0xffu);
    f.alive = (qf.state >> 11) & 1u;
    f.down = (qf.state >> 12) & 1u;
    f.armed = (qf.state >> 13) & 1u;
    f.health = static_cast<uint8_t>((qf.state >> 14) & 15u);
    f.skillCooldown = static_cast<float>(qf.state >> 18) / 10.0f;
    f.trunk = PoseFrom(qf.trunk, bounds, kTrunkComponentBits);
    for (uint64_t j : qf.joints) f.joints.push_back(RotationFrom(j, kJointComponentBits));
    s.fighters.push_back(std::move(f));
  }
  for (const QuantisedProp& p : q.props) {
    PropSnapshot ps;
    ps.id = p.id;
    ps.size = Vector3(p.size[0], p.size[1], p.size[2]) * 0.02f;
    ps.pose = PoseFrom(p.pose, bounds, kTrunkComponentBits);
    ps.look = p.look;
    s.props.push_back(ps);
  }
  for (const QuantisedEvent& qe : q.events) {
    MatchEvent e{qe.seq, qe.type, qe.fighter, qe.value, {}, qe.tick};
    for (int a = 0; a < 3; ++a) e.position[a] = AxisFrom(qe.p[a], bounds.min[a], bounds.max[a]);
    s.events.push_back(e);
  }
  return s;
}

// Writes ids, clocks and counts, then fighters, props and events. Without a base no presence bits
// are written, since a base id of 0 tells the reader not to expect them.
std::vector<uint8_t> Encode(const QuantisedSnapshot& s, const QuantisedSnapshot* base) {
  BitWriter w;
  w.Put(s.id, 32);
  w.Put(base ? base->id : 0, 32);
  w.PutChange(s.tick, base ? base->tick : 0, 32);
  w.PutChange(s.commandTick, base ? base->commandTick : 0, 32);
  w.PutChange(s.timer, base ? base->timer : 0, 20);
  w.Put(s.level, 8);
  w.Put(static_cast<uint8_t>(s.crown), 8);
  const size_t nf = std::min(s.fighters.size(), kMaxFighters);
  const size_t np = std::min(s.props.size(), kMaxProps);
  const size_t ne = std::min(s.events.size(), kMaxEvents);
  // Six bits hold up to 63 and seven up to 127, enough for limits of 32, 127 and 64; a limit
  // raised past that needs wider fields here and in Decode.
  w.Put(static_cast<uint32_t>(nf), 6);
  w.Put(static_cast<uint32_t>(np), 7);
  w.Put(static_cast<uint32_t>(ne), 7);
  for (size_t i = 0; i < nf; ++i) {
    const QuantisedFighter& f = s.fighters[i];
    const size_t nj = std::min(f.joints.size(), kMaxJoints);
    w.Put(f.id, 8);
    const QuantisedFighter* b = BaseFighter(base, f.id, nj);
    // Flags after the id: 0 for a fighter without a usable base, 1 0 for one identical to it, 1 1
    // for one with changes.
    if (base) {
      w.PutBit(b != nullptr);
      if (b) {
        if (SameFighter(f, *b)) {
          w.PutBit(0);
          continue;
        }
        w.PutBit(1);
      }
    }
    if (!b) w.Put(static_cast<uint32_t>(nj), 6);
    if (b && f.state == b->state) {
      w.PutBit(0);
    } else {
      if (b) w.PutBit(1);
      w.Put(f.state, kStateBits);
    }
    PutPose(w, f.trunk, b ? &b->trunk : nullptr, kTrunkComponentBits);
    for (size_t j = 0; j < nj; ++j) PutRotation(w, f.joints[j], b ? &b->joints[j] : nullptr, kJointComponentBits);
  }
  // Props by id: one the base had costs a bit when it stood still; a new one comes with its size.
  // The same list as the base's (the usual case) is said once instead of an id each.
  const bool sameList = base && SameIds(s.props, base->props, np);
  if (base) w.PutBit(sameList);
  for (size_t i = 0; i < np; ++i) {
    const QuantisedProp& p = s.props[i];
    if (!sameList) w.Put(p.id, 8);
    const QuantisedProp* b = sameList ? &base->props[i] : BaseProp(base, p.id);
    if (base && !sameList) w.PutBit(b != nullptr);
    // Twenty resting props with an unchanged list cost 21 bits: one for the list and one for each
    // prop.
    if (b && SameProp(p, *b)) {
      w.PutBit(0);
      continue;
    }
    if (b) {
      w.PutBit(1);
    } else {  // a prop keeps its size and look
      for (uint8_t v : p.size) w.Put(v, 8);
      w.Put(p.look, kLookBits);
    }
    PutPose(w, p.pose, b ? &b->pose : nullptr, kTrunkComponentBits);
  }
  // Events are chained to one another, not to the base. Numbers 41, 42, 43 go out as a change from
  // 1 to 41, then two changes of nothing, as prevSeq + 1 predicts them. Decode must start from the
  // same two values.
  uint32_t prevSeq = 0, prevTick = s.tick;
  for (size_t i = 0; i < ne; ++i) {
    const QuantisedEvent& e = s.events[i];
    w.PutChange(e.seq, prevSeq + 1, 32);  // events come in runs of consecutive numbers
    prevSeq = e.seq;
    w.Put(e.type, 8);
    w.Put(e.fighter, 8);
    w.Put(e.value, 16);
    for (uint16_t p : e.p) w.Put(p, 16);
    w.PutChange(e.tick, prevTick, 32);  // the one before's (the first: the snapshot's): mostly a bit
    prevTick = e.tick;
  }
  return std::move(w.Bytes());
}

// Eight bytes hold the two ids that Encode writes first. A base must be older than the message: id
// 7 with base 5 or 0 passes, 7 with 7 fails.
bool BaseId(std::span<const uint8_t> bytes, uint32_t& baseId) {
  if (bytes.size() < 8) return false;
  BitReader r(bytes);
  const uint32_t id = r.Get(32);
  baseId = r.Get(32);
  return id != 0 && baseId < id;
}

// Reads into a local snapshot and hands it over at the very end, so a refused message leaves `out`
// untouched.
bool Decode(std::span<const uint8_t> bytes, const QuantisedSnapshot* base, QuantisedSnapshot& out) {
  BitReader r(bytes);
  QuantisedSnapshot s;
  s.id = r.Get(32);
  const uint32_t baseId = r.Get(32);
  if (s.id == 0 || baseId >= s.id) return false;
  if (baseId == 0) base = nullptr;
  else if (!base || base->id != baseId) return false;
  s.tick = r.GetChange(base ? base->tick : 0, 32);
  s.commandTick = r.GetChange(base ? base->commandTick : 0, 32);
  s.timer = r.GetChange(base ? base->timer : 0, 20);
  s.level = static_cast<uint8_t>(r.Get(8));
  s.crown = static_cast<int8_t>(r.Get(8));
  const size_t nf = r.Get(6), np = r.Get(7), ne = r.Get(7);
  if (nf > kMaxFighters || np > kMaxProps || ne > kMaxEvents) return false;
  for (size_t i = 0; i < nf && !r.Failed(); ++i) {
    const uint8_t id = static_cast<uint8_t>(r.Get(8));
    for (const QuantisedFighter& seen : s.fighters)
      if (seen.id == id) return false;  // ids are unique in a snapshot
    const QuantisedFighter* b = nullptr;
    // The short circuit matters: the presence bit is in the stream just when there is a base, and
    // reading it otherwise would shift what follows.
    if (base && r.GetBit()) {
      for (const QuantisedFighter& bf : base->fighters)
        if (bf.id == id) b = &bf;
      if (!b) return false;
      if (!r.GetBit()) {
        s.fighters.push_back(*b);
        continue;
      }
    }
    QuantisedFighter f;
    f.id = id;
    // A base fighter supplies the joint count, which keeps b->joints[j] in range below.
    const size_t nj = b ? b->joints.size() : r.Get(6);
    if (nj > kMaxJoints) return false;
    // Parses as (b && !bit) ? base state : read. Without a base fighter no bit is consumed.
    f.state = b && !r.GetBit() ? b->state : r.Get(kStateBits);
    if (!StateValid(f.state)) return false;
    f.trunk = GetPose(r, b ? &b->trunk : nullptr, kTrunkComponentBits);
    for (size_t j = 0; j < nj; ++j) f.joints.push_back(GetRotation(r, b ? &b->joints[j] : nullptr, kJointComponentBits));
    s.fighters.push_back(std::move(f));
  }
  const bool sameList = base && r.GetBit();
  // Must come before the loop, which indexes base->props by i up to np.
  if (sameList && np != base->props.size()) return false;
  for (size_t i = 0; i < np && !r.Failed(); ++i) {
    QuantisedProp p;
    p.id = sameList ? base->props[i].id : static_cast<uint8_t>(r.Get(8));
    for (const QuantisedProp& seen : s.props)
      if (seen.id == p.id) return false;
    const QuantisedProp* b = nullptr;
    if (sameList || (base && r.GetBit())) {
      b = sameList ? &base->props[i] : BaseProp(base, p.id);
      if (!b) return false;
      if (!r.GetBit()) {
        s.props.push_back(*b);
        continue;
      }
    }
    if (b) {
      std::copy(b->size, b->size + 3, p.size);
      p.look = b->look;
    } else {
      for (uint8_t& v : p.size) v = static_cast<uint8_t>(r.Get(8));
      p.look = static_cast<uint8_t>(r.Get(kLookBits));
    }
    p.pose = GetPose(r, b ? &b->pose : nullptr, kTrunkComponentBits);
    s.props.push_back(p);
  }
  uint32_t prevSeq = 0, prevTick = s.tick;
  for (size_t i = 0; i < ne && !r.Failed(); ++i) {
    QuantisedEvent e;
    e.seq = r.GetChange(prevSeq + 1, 32);
    prevSeq = e.seq;
    e.type = static_cast<uint8_t>(r.Get(8));
    e.fighter = static_cast<uint8_t>(r.Get(8));
    e.value = static_cast<uint16_t>(r.Get(16));
    for (uint16_t& p : e.p) p = static_cast<uint16_t>(r.Get(16));
    e.tick = r.GetChange(prevTick, 32);
    prevTick = e.tick;
    s.events.push_back(e);
  }
  // The loops stop early when the reader fails and leave the refusal to this check.
  if (!r.Done()) return false;
  out = std::move(s);
  return true;
}
}  // namespace Online::SnapshotCodec
