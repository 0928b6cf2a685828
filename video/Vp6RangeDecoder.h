// The boolean entropy decoder of VP6: each bit is read with an 8-bit probability of
// being zero. Past the end of the data it reads zero bytes and counts them, so a
// truncated frame still decodes to something.
#pragma once

#include <cstddef>
#include <cstdint>

namespace video {

class TVp6RangeDecoder {
 public:
  // An inner node of a tree holds a jump taken on a one bit (a zero bit moves to the
  // next entry) and the index of its probability; a leaf holds -value and no jump.
  struct TNode {
    int8_t jump;
    uint8_t prob;
  };

  TVp6RangeDecoder() = default;
  TVp6RangeDecoder(const uint8_t* data, size_t size) { Init(data, size); }

  void Init(const uint8_t* data, size_t size) {
    FData = data;
    FEnd = data + size;
    FRange = 255;
    FValue = 0;
    FBits = 0;
    FOverrun = 0;
    Fill();
  }

  bool Bit(int prob) {
    const uint32_t split = 1 + (((FRange - 1) * uint32_t(prob)) >> 8);
    const uint64_t bigSplit = uint64_t(split) << 56;
    bool bit;
    if (FValue >= bigSplit) {
      FRange -= split;
      FValue -= bigSplit;
      bit = true;
    } else {
      FRange = split;
      bit = false;
    }
    const int shift = __builtin_clz(FRange) - 24;
    FRange <<= shift;
    FValue <<= shift;
    FBits -= shift;
    if (FBits < 16)
      Fill();
    return bit;
  }
  bool Bit() { return Bit(128); }

  // `count` bits, most significant first, each even.
  int Bits(int count) {
    int v = 0;
    while (count-- > 0)
      v = (v << 1) | int(Bit());
    return v;
  }
  // A 7-bit probability that is never zero.
  int Probability7() {
    const int v = Bits(7) << 1;
    return v + !v;
  }
  int Tree(const TNode* tree, const uint8_t* probs) {
    while (tree->jump > 0)
      tree += Bit(probs[tree->prob]) ? tree->jump : 1;
    return -tree->jump;
  }

  // Whether decoding went well beyond the data (a little look-ahead is normal).
  bool Overrun() const { return FOverrun > 8; }

 private:
  void Fill() {
    while (FBits <= 56) {
      uint64_t byte = 0;
      if (FData < FEnd)
        byte = *FData++;
      else
        ++FOverrun;
      FValue |= byte << (56 - FBits);
      FBits += 8;
    }
  }

  const uint8_t* FData = nullptr;
  const uint8_t* FEnd = nullptr;
  uint32_t FRange = 255;
  uint64_t FValue = 0;  // left-aligned: the top 8 bits compare with the split
  int FBits = 0;        // valid bits in FValue
  unsigned FOverrun = 0;
};

}  // namespace video
