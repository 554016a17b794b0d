#pragma once
// Bit-packed writing and reading for the wire. The reader never reads past its end: a short or
// corrupt message reads zeros and marks itself failed, and the caller drops the whole message.
#include <cstdint>
#include <span>
#include <vector>

class BitWriter {
 public:
  void Put(uint64_t value, int bits) {
    for (int i = 0; i < bits; ++i) PutBit((value >> i) & 1u);
  }
  void PutBit(bool b) {
    if (used_ == 0) bytes_.push_back(0);
    if (b) bytes_.back() |= static_cast<uint8_t>(1u << used_);
    used_ = (used_ + 1) & 7;
  }
  void PutSigned(int32_t value, int bits) { Put(static_cast<uint32_t>(value), bits); }
  // A change from a known value: nothing when equal, a few bits when small, else the new value.
  void PutChange(uint32_t value, uint32_t base, int bits) {
    const int32_t d = static_cast<int32_t>(value - base);
    const uint32_t zz = (static_cast<uint32_t>(d) << 1) ^ static_cast<uint32_t>(d >> 31);
    if (zz == 0) {
      PutBit(0);
    } else if (zz < 16) {
      Put(0b01, 2);
      Put(zz, 4);
    } else if (zz < 256) {
      Put(0b011, 3);
      Put(zz, 8);
    } else {
      Put(0b111, 3);
      Put(value, bits);
    }
  }
  std::vector<uint8_t>& Bytes() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  int used_ = 0;  // bits used of the last byte
};

class BitReader {
 public:
  explicit BitReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  uint32_t Get(int bits) { return static_cast<uint32_t>(Get64(bits)); }
  uint64_t Get64(int bits) {
    uint64_t v = 0;
    for (int i = 0; i < bits; ++i) v |= static_cast<uint64_t>(GetBit()) << i;
    return v;
  }
  bool GetBit() {
    if (pos_ >= bytes_.size() * 8) {
      failed_ = true;
      return false;
    }
    const bool b = (bytes_[pos_ >> 3] >> (pos_ & 7)) & 1u;
    ++pos_;
    return b;
  }
  int32_t GetSigned(int bits) {
    const uint32_t v = Get(bits);
    const uint32_t sign = 1u << (bits - 1);
    return static_cast<int32_t>((v ^ sign) - sign);
  }
  uint32_t GetChange(uint32_t base, int bits) {
    if (!GetBit()) return base;
    const uint32_t mask = bits >= 32 ? ~0u : (1u << bits) - 1;
    uint32_t zz;
    if (!GetBit()) zz = Get(4);
    else if (!GetBit()) zz = Get(8);
    else return Get(bits);
    const int32_t d = static_cast<int32_t>(zz >> 1) ^ -static_cast<int32_t>(zz & 1);
    return (base + static_cast<uint32_t>(d)) & mask;
  }
  bool Failed() const { return failed_; }
  // True when every bit was there and nothing but padding is left.
  bool Done() const { return !failed_ && (bytes_.size() * 8 - pos_) < 8; }

 private:
  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
  bool failed_ = false;
};
