// A small VP6 encoder for the tests, since ffmpeg decodes VP6 but cannot make it. It
// writes key frames and inter frames using every macroblock mode (the choice follows a
// fixed pattern, not a search), vector deltas in both forms, model updates, both
// coding profiles and one or two partitions. The residual is taken against the
// previous source picture moved by the whole-pixel part of the vector, so pictures
// are close to the source without being exact: the tests compare decoders, not
// encoders.
#pragma once

#include "video/Idct.h"
#include "video/Vp6Models.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <numbers>
#include <vector>

namespace video_test {

// Binary range coder. FBottom is the low end of the current interval and FRange its width; each
// Put keeps one part of the interval, and finished high bytes move to out. A decoder must ask for
// the same bits with the same probabilities in the same order, so each writer below has to follow
// the order of the bitstream exactly.
class TBoolEncoder {
 public:
  void Put(bool bit, int prob) {
    // prob is the chance of a false bit in 256ths. With FRange from 128 to 255, split lies between
    // 1 and FRange - 1, so neither part is empty. At range 255 and prob 128, split is 1 + (254 *
    // 128 >> 8) = 128: false leaves 128, true leaves 127, which is then doubled to 254.
    const uint32_t split = 1 + (((FRange - 1) * uint32_t(prob)) >> 8);
    if (bit) {
      FBottom += split;
      FRange -= split;
    } else {
      FRange = split;
    }
    while (FRange < 128) {
      FRange <<= 1;
      // The top bit is about to be shifted out, and it belongs to the bytes already written, so it
      // is added there first.
      if (FBottom & (1u << 31))
        Carry();
      FBottom <<= 1;
      if (!--FBitCount) {
        out.push_back(uint8_t(FBottom >> 24));
        // The byte just written is removed, which leaves bit 24 and up free to collect the next
        // byte and its carry.
        FBottom &= (1u << 24) - 1;
        FBitCount = 8;
      }
    }
  }
  void Put(bool bit) { Put(bit, 128); }
  void Bits(int value, int count) {
    for (int i = count - 1; i >= 0; --i)
      Put((value >> i) & 1);
  }
  // The low bit is not sent, so an odd p above 1 would leave FModel holding another probability
  // than the stream.
  void Probability7(int p) { Bits(p >> 1, 7); }  // p even, or 1
  // Walks `tree` to the leaf of `value`.
  void Tree(const video::vp6::TNode* tree, const uint8_t* probs, int value) {
    std::vector<std::pair<bool, int>> path;
    // Depth-first search. A node with jump <= 0 is a leaf holding -jump; otherwise false leads to
    // the next node and true to the one jump places on. path records the branches taken and the
    // index of each one's probability, and a failed branch removes its own entry.
    const std::function<bool(int)> find = [&](int at) -> bool {
      if (tree[at].jump <= 0)
        return -tree[at].jump == value;
      path.push_back({false, tree[at].prob});
      if (find(at + 1))
        return true;
      path.back().first = true;
      if (find(at + tree[at].jump))
        return true;
      path.pop_back();
      return false;
    };
    // A value without a leaf cannot be coded at all, so a wrong call stops the test at once.
    if (!find(0))
      std::abort();
    for (const auto& [bit, prob] : path)
      Put(bit, probs[prob]);
  }
  // The zeros push the bytes still pending in FBottom into out. Call it once, after the last Put,
  // since a second call would append more bytes.
  std::vector<uint8_t> Finish() {
    for (int i = 0; i < 32; ++i)
      Put(false);
    return out;
  }

 private:
  void Carry() {
    size_t i = out.size();
    // Adding one to a byte of 255 gives 0 and carries on to the byte before: 12 FF FF becomes 13
    // 00 00.
    while (i > 0 && out[i - 1] == 255)
      out[--i] = 0;
    if (i > 0)
      ++out[i - 1];
  }
  uint32_t FRange = 255, FBottom = 0;
  // The first byte is due after 24 shifts, later ones after 8 each.
  int FBitCount = 24;
  std::vector<uint8_t> out;
};

// A picture in display orientation, as the tests make them.
struct TSourcePicture {
  int width = 0, height = 0;
  std::vector<uint8_t> y, u, v;  // chroma (width+1)/2 x (height+1)/2
};

struct TVp6EncodeOptions {
  int version = 8;
  // Profile 0 also brings a second partition, whatever multiStream says.
  int profile = 0;       // 0 simple, 3 advanced
  bool multiStream = false;
  // Inter frames add up to 2 to this, and the sum has six bits in the first header byte, so it
  // must not pass 61.
  int quant = 40;
  // Used as a divisor, so it must not be zero; 1 makes each frame a key frame.
  int keyInterval = 8;
  // Counted from the key frame: with 4, frame 4 after a key refreshes it. Zero turns this off.
  int goldenEvery = 4;   // inter frames that refresh the golden frame
  bool updateModels = true;
  int filterMode = 0;        // advanced profile: 0 bilinear, 1 bicubic, 2 chosen per block
  int filterSelection = 5;   // which bicubic filter, version 8 on
};

// Encode turns one picture into one frame. It writes the header flags and model updates, then for
// each macroblock its mode and vectors (EncodeMode) and its coefficients (EncodeResidual). FModel,
// FMbs, FPrev and FGold mirror what a decoder holds between frames, so a changed probability must
// be stored as well as sent. Pass pictures in display order to one encoder per stream.
class TVp6Encoder {
 public:
  TVp6Encoder(int mbWidth, int mbHeight, TVp6EncodeOptions options)
      : FMbW(mbWidth), FMbH(mbHeight), FOpt(options) {
    for (int p = 0; p < 3; ++p) {
      FPrev[p].assign(size_t(PlaneW(p)) * PlaneH(p), 128);
      FGold[p] = FPrev[p];
    }
    FMbs.assign(size_t(FMbW) * FMbH, TMb{});
    // Luma uses entries 1 to 2 * FMbW, U starts at 2 * FMbW + 3 and V at 3 * FMbW + 5, so the
    // highest index is 4 * FMbW + 4.
    FAbove.assign(size_t(4 * FMbW + 6), TDc{});
  }

  // One frame of VP6 data (no FLV adjustment byte).
  std::vector<uint8_t> Encode(const TSourcePicture& src) {
    const bool key = FFrame % FOpt.keyInterval == 0;
    const int frameInGop = FFrame % FOpt.keyInterval;
    ++FFrame;
    LoadCoded(src);
    using namespace video::vp6;
    TBoolEncoder e1, e2;
    const bool twoParts = FOpt.multiStream || FOpt.profile == 0;
    // With one partition, modes and coefficients alternate in the same coder, macroblock by
    // macroblock; with two, the coefficients have a coder of their own.
    TBoolEncoder& ec = twoParts ? e2 : e1;
    bool golden = key;
    FDeblock = FOpt.profile == 0 ? true : FDeblock;
    if (key) {
      e1.Bits(0, 2);
      if (FOpt.profile != 0) {
        e1.Put(FOpt.filterMode == 2);
        if (FOpt.filterMode == 2) {
          e1.Bits(3, 5);  // variance threshold
          e1.Bits(2, 3);  // longest bicubic vector: 8 quarter pixels
        } else {
          e1.Put(FOpt.filterMode == 1);
        }
        if (FOpt.version > 7)
          e1.Bits(FOpt.filterSelection, 4);
      }
    } else {
      golden = FOpt.goldenEvery > 0 && frameInGop % FOpt.goldenEvery == 0;
      e1.Put(golden);
      if (FOpt.profile != 0) {
        FDeblock = frameInGop % 3 != 2;
        e1.Put(FDeblock);
        // The extra bit exists only when the filter flag is set; writing it regardless would shift
        // everything after it.
        if (FDeblock)
          e1.Put(false);
        if (FOpt.version > 7)
          e1.Put(false);
      }
    }
    e1.Put(false);  // no Huffman coding
    // The quantiser cycles through quant, quant + 1 and quant + 2 within a group, so a decoder has
    // to take the steps from each frame's own header.
    FQuant = FOpt.quant + (key ? 0 : frameInGop % 3);
    FDcStep = kDcDequant[FQuant] << 2;
    FAcStep = kAcDequant[FQuant] << 2;
    if (key) {
      SetDefaults(FModel);
      // EncodeMode does not run on key frames, so without this the next inter frame would find old
      // modes and vectors among its neighbours.
      for (TMb& mb : FMbs)
        mb = TMb{};
    } else {
      WriteMbTypeModels(e1, frameInGop);
      WriteVectorModels(e1, frameInGop);
      FPrevMode = kInterNoVecPrev;
    }
    WriteCoeffModels(e1, key, frameInGop);

    // These are the fallback DC values for blocks with no neighbour of the same reference. They
    // restart with each frame, so no DC prediction crosses from one frame to the next.
    std::memset(FPrevDc, 0, sizeof FPrevDc);
    FPrevDc[1][kRefCurrent] = FPrevDc[2][kRefCurrent] = 128;
    std::fill(FAbove.begin(), FAbove.end(), TDc{});
    for (int row = 0; row < FMbH; ++row) {
      // The left neighbours are forgotten at the start of a row, while FAbove lasts the whole
      // frame so that each row sees the one before it.
      for (TDc& l : FLeft)
        l = TDc{};
      // Blocks 0 and 2 share an entry, as do 1 and 3, so the lower luma blocks find the upper ones
      // of the same macroblock above them.
      FAboveIdx[0] = FAboveIdx[2] = 1;
      FAboveIdx[1] = FAboveIdx[3] = 2;
      FAboveIdx[4] = 2 * FMbW + 3;
      FAboveIdx[5] = 3 * FMbW + 5;
      for (int col = 0; col < FMbW; ++col) {
        const uint8_t mode = key ? uint8_t(kIntra) : EncodeMode(e1, row, col, frameInGop);
        // EncodeMode must come first, because it fills FBlockMv, from which the prediction is
        // taken.
        EncodeResidual(ec, row, col, mode);
        for (int b = 0; b < 4; ++b)
          FAboveIdx[b] += 2;
        ++FAboveIdx[4];
        ++FAboveIdx[5];
      }
    }
    // The golden copy is made once the frame is finished, so its own macroblocks still predict
    // from the older golden picture.
    if (golden)
      for (int p = 0; p < 3; ++p)
        FGold[p] = FCur[p];
    for (int p = 0; p < 3; ++p)
      FPrev[p] = FCur[p];

    std::vector<uint8_t> out;
    // Bit 7 marks an inter frame, bits 1 to 6 hold the quantiser and bit 0 the multiStream flag. A
    // key frame at quantiser 40 with one stream starts with 80.
    out.push_back(uint8_t((key ? 0 : 0x80) | FQuant << 1 | (FOpt.multiStream ? 1 : 0)));
    if (key)
      out.push_back(uint8_t(FOpt.version << 3 | FOpt.profile << 1));
    const std::vector<uint8_t> p1 = e1.Finish();
    const size_t headerSize = out.size() + (twoParts ? 2 : 0) + (key ? 4 : 0);
    if (twoParts) {
      // The offset counts from the start of the frame, and p1 has to be finished before it is
      // known. For a simple-profile key frame the header takes 2 + 2 + 4 = 8 bytes. The field has
      // 16 bits, which limits the size of the first partition.
      const size_t offset = headerSize + p1.size();
      out.push_back(uint8_t(offset >> 8));
      out.push_back(uint8_t(offset));
    }
    if (key)
      out.insert(out.end(), {uint8_t(FMbH), uint8_t(FMbW), uint8_t(FMbH), uint8_t(FMbW)});
    out.insert(out.end(), p1.begin(), p1.end());
    if (twoParts) {
      const std::vector<uint8_t> p2 = e2.Finish();
      out.insert(out.end(), p2.begin(), p2.end());
    }
    return out;
  }

 private:
  struct TMv {
    int x = 0, y = 0;
    bool operator==(const TMv&) const = default;
  };
  struct TMb {
    uint8_t mode = video::vp6::kIntra;
    TMv mv;
  };
  // What a coded block leaves for the ones to its right and below: its reference, its full DC, and
  // whether its DC residual was nonzero. kRefNone keeps an empty entry from taking part in the
  // prediction.
  struct TDc {
    int8_t ref = video::vp6::kRefNone;
    bool notNull = false;
    int16_t dc = 0;
  };

  int PlaneW(int p) const { return FMbW * (p ? 8 : 16); }
  int PlaneH(int p) const { return FMbH * (p ? 8 : 16); }

  // Rows and columns past the visible picture repeat its edge.
  void LoadCoded(const TSourcePicture& s) {
    for (int p = 0; p < 3; ++p) {
      const int w = PlaneW(p), h = PlaneH(p);
      const int sw = p ? (s.width + 1) / 2 : s.width, sh = p ? (s.height + 1) / 2 : s.height;
      const std::vector<uint8_t>& plane = p == 0 ? s.y : p == 1 ? s.u : s.v;
      FCur[p].assign(size_t(w) * h, 0);
      FSrc[p].assign(size_t(w) * h, 0);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          // For a 40 pixel wide source in a 48 pixel plane, columns 40 to 47 repeat column 39.
          const int dy = std::clamp(y, 0, sh - 1), dx = std::clamp(x, 0, sw - 1);
          FSrc[p][size_t(y) * w + x] = plane[size_t(dy) * sw + dx];
        }
    }
  }

  static void MaybeUpdate(TBoolEncoder& e, uint8_t updateProb, bool update, uint8_t& value, int newValue) {
    // The flag is sent even when nothing changes, since the decoder reads one for each entry.
    e.Put(update, updateProb);
    if (update) {
      e.Probability7(newValue);
      value = uint8_t(newValue);
    }
  }

  void WriteMbTypeModels(TBoolEncoder& e, int frame) {
    using namespace video::vp6;
    for (int ctx = 0; ctx < 3; ++ctx) {
      e.Put(false, 174);  // no preset
      const bool update = FOpt.updateModels && frame % 2 == 1 && ctx != 1;
      e.Put(update, 254);
      if (update)
        for (int type = 0; type < 10; ++type)
          for (int i = 0; i < 2; ++i) {
            const bool change = (type + i + frame) % 4 == 0;
            e.Put(change, 205);
            if (!change)
              continue;
            // The 0 in the list selects the escape form below. With type 4, i 1, ctx 0 in frame 3,
            // the entry changes because 8 % 4 is 0, and index 13 % 7 = 6 picks that 0.
            static const int kDeltas[] = {4, 8, 12, 16, 20, 24, 0};
            int delta = kDeltas[(type * 3 + i + ctx) % 7];
            uint8_t& stat = FModel.mbTypeStats[ctx][type][i];
            // The subtraction is chosen only when the value is large enough, so it cannot fall
            // below zero.
            const bool negative = delta > 0 ? stat >= delta && (type & 1) : false;
            e.Put(negative);
            e.Tree(kMbDeltaTree, kMbTypeModelModel, delta);
            if (!delta) {
              // The escape sends a quarter of the change in 7 bits: 3 stands for 12.
              e.Bits(3, 7);
              delta = 12;
            }
            stat = uint8_t(stat + (negative ? -delta : delta));
          }
    }
    // EncodeMode reads the probabilities, not the statistics, so they must be rebuilt before the
    // first macroblock.
    MakeMbTypeProbabilities(FModel);
  }

  void WriteVectorModels(TBoolEncoder& e, int frame) {
    using namespace video::vp6;
    // The vector models change in the first inter frame of a group and keep those values until the
    // next key frame restores the defaults.
    const bool u = FOpt.updateModels && frame == 1;
    for (int comp = 0; comp < 2; ++comp) {
      MaybeUpdate(e, kSigDctUpdate[comp][0], u, FModel.vectorDct[comp], 140 + 20 * comp);
      MaybeUpdate(e, kSigDctUpdate[comp][1], u && comp == 0, FModel.vectorSig[comp], 100);
    }
    for (int comp = 0; comp < 2; ++comp)
      for (int node = 0; node < 7; ++node)
        MaybeUpdate(e, kPdvUpdate[comp][node], u && node % 3 == comp, FModel.vectorPdv[comp][node], 60 + node * 20);
    for (int comp = 0; comp < 2; ++comp)
      for (int node = 0; node < 8; ++node)
        MaybeUpdate(e, kFdvUpdate[comp][node], u && node == 2 + comp, FModel.vectorFdv[comp][node], 90);
  }

  void WriteCoeffModels(TBoolEncoder& e, bool key, int frame) {
    using namespace video::vp6;
    TModel& m = FModel;
    // Remembers the value last sent for each node, across both tables below. On a key frame an
    // entry without an update takes it: with updates on, frame 0 sends 40 for node 0 of pt 0, and
    // node 0 of pt 1 then gets 40 too. On an inter frame such an entry keeps its old value.
    int def[11];
    std::fill(std::begin(def), std::end(def), 128);
    const bool u = FOpt.updateModels;
    for (int pt = 0; pt < 2; ++pt)
      for (int node = 0; node < 11; ++node) {
        const bool update = u && (node + pt + frame) % 3 == 0;
        e.Put(update, kDccvUpdate[pt][node]);
        if (update) {
          // Dividing and multiplying by 2 keeps the value even, as Probability7 needs. Node 2 of
          // pt 1 in frame 0 gives 40 + 85 / 2 * 2 = 124.
          def[node] = 40 + ((node * 37 + pt * 11 + frame * 5) % 200) / 2 * 2;
          e.Probability7(def[node]);
          m.dccv[pt][node] = uint8_t(def[node]);
        } else if (key) {
          m.dccv[pt][node] = uint8_t(def[node]);
        }
      }
    const bool reorder = u && frame == 2;
    e.Put(reorder);
    if (reorder) {
      // Position 0 is the DC and stays first. The rest move by one at most, and the cap of 15
      // keeps them within the 4 bits sent.
      for (int pos = 1; pos < 64; ++pos) {
        const bool change = pos % 5 == 0;
        e.Put(change, kReorderUpdate[pos]);
        if (change) {
          m.coeffReorder[pos] = uint8_t(std::min(15, m.coeffReorder[pos] + 1));
          e.Bits(m.coeffReorder[pos], 4);
        }
      }
      // EncodeResidual orders its coefficients by the table built here, so it must be rebuilt
      // before any block is written.
      MakeScanOrder(m);
    }
    for (int cg = 0; cg < 2; ++cg)
      for (int node = 0; node < 14; ++node)
        MaybeUpdate(e, kRunvUpdate[cg][node], u && (node + frame) % 5 == 1, m.runv[cg][node], 30 + node * 16);
    for (int ct = 0; ct < 3; ++ct)
      for (int pt = 0; pt < 2; ++pt)
        for (int cg = 0; cg < 6; ++cg)
          for (int node = 0; node < 11; ++node) {
            const bool update = u && (ct * 7 + pt * 3 + cg * 5 + node + frame) % 4 == 0;
            e.Put(update, kRactUpdate[ct][pt][cg][node]);
            if (update) {
              def[node] = 20 + ((ct * 31 + cg * 17 + node * 13 + frame) % 110) * 2;
              e.Probability7(def[node]);
              m.ract[pt][ct][cg][node] = uint8_t(def[node]);
            } else if (key) {
              m.ract[pt][ct][cg][node] = uint8_t(def[node]);
            }
          }
    // WriteBlock takes its first-coefficient probabilities from these, so they follow the dccv
    // updates above.
    MakeDcContextProbabilities(m);
  }

  // Looks through nearby macroblocks for up to two different nonzero vectors with the given
  // reference. The answer is the mode context: 1 when none is found, 2 for one, and 0 for two.
  // FCand receives the vectors, with zero for a missing one.
  int FindCandidates(int row, int col, int ref) {
    using namespace video::vp6;
    int found = 0;
    TMv v[2];
    for (int pos = 0; pos < 12; ++pos) {
      const int x = col + kCandidateOffset[pos][0], y = row + kCandidateOffset[pos][1];
      if (x < 0 || x >= FMbW || y < 0 || y >= FMbH)
        continue;
      const TMb& mb = FMbs[size_t(y) * FMbW + x];
      if (kModeReference[mb.mode] != ref || mb.mv == v[0] || mb.mv == TMv{})
        continue;
      v[found++] = mb.mv;
      if (found > 1) {
        found = -1;
        break;
      }
      // Only the first vector found sets this. If none is found it keeps an older value, which
      // does no harm because FCand[0] is then zero.
      FCandPos = pos;
    }
    FCand[0] = v[0];
    FCand[1] = v[1];
    return found + 1;
  }

  void WriteComponent(TBoolEncoder& e, int comp, int delta) {
    const int mag = std::abs(delta);
    if (mag >= 8) {
      e.Put(true, FModel.vectorDct[comp]);
      // The low three bits go first, then 7 down to 4. Bit 3 follows only if a higher bit is set;
      // otherwise it must be 1, as the long form starts at 8. So 9 goes without bit 3, and 17
      // sends it as 0.
      static const int kOrder[7] = {0, 1, 2, 7, 6, 5, 4};
      for (int j : kOrder)
        e.Put((mag >> j) & 1, FModel.vectorFdv[comp][j]);
      if (mag & 0xF0)
        e.Put((mag >> 3) & 1, FModel.vectorFdv[comp][3]);
    } else {
      e.Put(false, FModel.vectorDct[comp]);
      e.Tree(video::vp6::kVectorTree, FModel.vectorPdv[comp], mag);
    }
    if (mag)
      e.Put(delta < 0, FModel.vectorSig[comp]);
  }
  // Codes `want` as a delta from the predicted vector; answers the vector coded.
  TMv WriteDelta(TBoolEncoder& e, TMv want) {
    // The nearest vector serves as base only if it came from one of the first two positions
    // searched; otherwise the vector is coded in full.
    const TMv base = FCandPos < 2 ? FCand[0] : TMv{};
    // A component has 8 bits of magnitude, hence the limit; the caller must go on with the
    // returned vector, not the one it wanted.
    TMv d{std::clamp(want.x - base.x, -255, 255), std::clamp(want.y - base.y, -255, 255)};
    WriteComponent(e, 0, d.x);
    WriteComponent(e, 1, d.y);
    return TMv{base.x + d.x, base.y + d.y};
  }

  // Vectors are in quarter luma pixels: 17 is four pixels and a quarter. FFrame has already been
  // advanced when this runs, so the pattern moves on with each frame.
  TMv Motion(int row, int col, int salt) const {
    // Vectors of every size class: fractions, both signs, long forms.
    const int k = (row * 7 + col * 3 + salt + FFrame) % 9;
    static const int kX[9] = {5, -3, 0, 17, -22, 2, 40, -1, 9};
    static const int kY[9] = {-2, 6, 3, -9, 1, -30, 0, 4, 12};
    return TMv{kX[k], kY[k]};
  }

  uint8_t EncodeMode(TBoolEncoder& e, int row, int col, int frame) {
    using namespace video::vp6;
    // The context is taken from the previous-frame candidates even when the mode chosen below uses
    // the golden frame.
    const int ctx = FindCandidates(row, col, kRefPrevious);
    static const uint8_t kCycle[] = {kInterDeltaPrev, kInterNoVecPrev, kInterNearestPrev, kIntra, kInterDeltaPrev,
                                     kInterNoVecGolden, kInterFourVectors, kInterNearPrev, kInterDeltaGolden,
                                     kInterNearestGolden, kInterNearGolden, kInterDeltaPrev};
    // Frame 1 of a 3x2 picture uses entries 5 to 10 of the cycle, and frame 2 uses 10, 11 and then
    // 0 to 3.
    uint8_t mode = kCycle[(row * FMbW + col + frame * 5) % 12];
    if ((row + col + frame) % 5 == 0)
      mode = FPrevMode;  // runs of one mode
    const uint8_t* probs = FModel.mbType[ctx][FPrevMode];
    // A repeated mode costs one bit, and the tree is for a change of mode.
    if (mode == FPrevMode) {
      e.Put(true, probs[0]);
    } else {
      e.Put(false, probs[0]);
      e.Tree(kMbTypeTree, probs, mode);
    }
    FPrevMode = mode;
    TMb& mb = FMbs[size_t(row) * FMbW + col];
    mb.mode = mode;
    TMv mv;
    switch (mode) {
      case kInterNearestPrev: mv = FCand[0]; break;
      case kInterNearPrev: mv = FCand[1]; break;
      // The golden modes need candidates of their own, so the search is run again and replaces
      // FCand and FCandPos.
      case kInterNearestGolden: FindCandidates(row, col, kRefGolden); mv = FCand[0]; break;
      case kInterNearGolden: FindCandidates(row, col, kRefGolden); mv = FCand[1]; break;
      case kInterDeltaPrev: mv = WriteDelta(e, Motion(row, col, 0)); break;
      case kInterDeltaGolden:
        FindCandidates(row, col, kRefGolden);
        mv = WriteDelta(e, Motion(row, col, 4));
        break;
      case kInterFourVectors: {
        int type[4];
        // The four types are sent before any vector. The value 1 is not among them, so 2, 3 and 4
        // shrink to 1, 2 and 3 and fit in two bits.
        for (int b = 0; b < 4; ++b) {
          static const int kTypes[4] = {0, 2, 3, 4};
          type[b] = kTypes[(b + row + col + frame) % 4];
          e.Bits(type[b] ? type[b] - 1 : 0, 2);
        }
        TMv sum;
        for (int b = 0; b < 4; ++b) {
          TMv v;
          // All four deltas use the same base, because the candidates are not searched again
          // between blocks.
          if (type[b] == kInterDeltaPrev)
            v = WriteDelta(e, Motion(row, col, b + 1));
          else if (type[b] == kInterNearestPrev)
            v = FCand[0];
          else if (type[b] == kInterNearPrev)
            v = FCand[1];
          FBlockMv[b] = v;
          sum.x += v.x;
          sum.y += v.y;
        }
        // Later macroblocks see this one through a single vector, and that is the last block's.
        mb.mv = FBlockMv[3];
        // Rounds a quarter of the sum to the nearest whole, halves away from zero: 6 gives 8 >> 2
        // = 2, and -6 gives -5 >> 2 = -2.
        const auto mean = [](int v) { return v > 0 ? (v + 2) >> 2 : (v + 1) >> 2; };
        FBlockMv[4] = FBlockMv[5] = TMv{mean(sum.x), mean(sum.y)};
        return mode;
      }
      default: break;
    }
    mb.mv = mv;
    for (TMv& b : FBlockMv)
      b = mv;
    return mode;
  }

  // Orthonormal 8x8 transform, rows first and then columns, with the cosine table built on the
  // first call. A flat block of value c gives a DC of 8c and zeros elsewhere.
  static void ForwardDct(const int* in, double* out) {
    static const auto basis = [] {
      std::array<double, 64> b{};
      for (int u = 0; u < 8; ++u)
        for (int x = 0; x < 8; ++x)
          b[size_t(u * 8 + x)] = (u ? 0.5 : std::sqrt(0.125)) * std::cos((2 * x + 1) * u * std::numbers::pi / 16);
      return b;
    }();
    double rows[64];
    for (int y = 0; y < 8; ++y)
      for (int u = 0; u < 8; ++u) {
        double s = 0;
        for (int x = 0; x < 8; ++x)
          s += in[y * 8 + x] * basis[size_t(u * 8 + x)];
        rows[y * 8 + u] = s;
      }
    for (int v = 0; v < 8; ++v)
      for (int u = 0; u < 8; ++u) {
        double s = 0;
        for (int y = 0; y < 8; ++y)
          s += rows[y * 8 + u] * basis[size_t(v * 8 + y)];
        out[v * 8 + u] = s;
      }
  }

  // Writes one nonzero coefficient: the size class, any extra bits, then the sign. WriteBlock
  // deals with zeros itself. skipZeroNode leaves out the nonzero flag where the decoder already
  // knows the answer.
  void WriteToken(TBoolEncoder& e, int value, const uint8_t* model1, const uint8_t* model2, bool skipZeroNode) {
    using namespace video::vp6;
    const int mag = std::abs(value);
    if (!skipZeroNode)
      e.Put(true, model2[0]);
    if (mag == 1) {
      e.Put(false, model2[2]);
    } else {
      e.Put(true, model2[2]);
      if (mag <= 4) {
        e.Put(false, model2[3]);
        if (mag == 2) {
          e.Put(false, model2[4]);
        } else {
          e.Put(true, model2[4]);
          e.Put(mag == 4, model1[5]);
        }
      } else {
        e.Put(true, model2[3]);
        // Finds the largest category whose base does not exceed the magnitude; the remainder
        // follows as extra bits, highest first.
        int cat = 5;
        while (cat > 0 && mag < kCategoryBase[cat])
          --cat;
        e.Tree(kCategoryTree, model1, cat);
        const int extra = mag - kCategoryBase[cat];
        for (int i = kCategoryBits[cat] - 1; i >= 0; --i)
          e.Put((extra >> i) & 1, kCategoryProbs[cat][i]);
      }
    }
    e.Put(value < 0);
  }

  // Writes the 64 coefficients in scan order as tokens, zero runs and an end mark. Each token's
  // probabilities depend on the size of the one before it (ct: zero, one, or more) and on the band
  // of its position.
  void WriteBlock(TBoolEncoder& e, const int* coded, int b) {
    using namespace video::vp6;
    const int pt = b > 3;
    TDc& left = FLeft[b < 4 ? b / 2 : b - 2];
    TDc& above = FAbove[size_t(FAboveIdx[b])];
    const uint8_t* model1 = FModel.dccv[pt];
    const uint8_t* model2 = FModel.dcct[pt][left.notNull + above.notNull];
    int last = -1;
    for (int i = 0; i < 64; ++i)
      if (coded[i])
        last = i;
    int idx = 0, ct = 1;
    while (idx < 64) {
      // The first coefficient is written even when it is zero, so an empty block is a zero
      // followed by the end mark. A run stops at a nonzero coefficient, which is why no end mark
      // can follow one.
      if (idx > 0 && idx > last) {
        e.Put(false, model2[0]);  // end of block; never right after a run
        e.Put(false, model2[1]);
        break;
      }
      int run = 1;
      // After a run the next coefficient must be nonzero, so its flag is left out. A zero DC has
      // no run length behind it, which is why position 1 still needs the flag.
      const bool skipZero = idx > 1 && ct == 0;
      if (coded[idx]) {
        WriteToken(e, coded[idx], model1, model2, skipZero);
        ct = std::abs(coded[idx]) == 1 ? 1 : 2;
      } else {
        e.Put(false, model2[0]);
        ct = 0;
        if (idx > 0) {
          e.Put(true, model2[1]);
          run = 0;
          while (idx + run < 64 && !coded[idx + run])
            ++run;
          const uint8_t* runModel = FModel.runv[idx >= 6];
          // Lengths 1 to 8 have their own leaf. Longer runs send leaf 0 and then length minus 9 in
          // six bits, lowest first: 12 becomes 3, sent as 1 1 0 0 0 0.
          if (run <= 8) {
            e.Tree(kRunTree, runModel, run);
          } else {
            e.Tree(kRunTree, runModel, 0);
            for (int i = 0; i < 6; ++i)
              e.Put(((run - 9) >> i) & 1, runModel[i + 8]);
          }
        }
      }
      idx += run;
      // A block filled up to position 63 ends here without an end mark.
      if (idx >= 64)
        break;
      model1 = model2 = FModel.ract[pt][ct][kCoeffBand[idx]];
    }
    // The context comes from the DC residual as sent, not from the full DC value.
    left.notNull = above.notNull = coded[0] != 0;
  }

  void EncodeResidual(TBoolEncoder& e, int row, int col, uint8_t mode) {
    using namespace video::vp6;
    const int ref = kModeReference[mode];
    for (int b = 0; b < 6; ++b) {
      const int p = b < 4 ? 0 : b - 3;
      const int w = PlaneW(p), h = PlaneH(p);
      const int x = p ? col * 8 : col * 16 + (b & 1) * 8;
      const int y = p ? row * 8 : row * 16 + (b >> 1) * 8;
      const std::vector<uint8_t>& refPlane = ref == kRefGolden ? FGold[p] : FPrev[p];
      // Vectors count quarter pixels in luma but eighths in the half-size chroma planes. Division
      // drops the fraction towards zero, so 17 / 4 is 4 and -3 / 4 is 0.
      const int div = p ? 8 : 4;
      const TMv mv = mode == kIntra ? TMv{} : FBlockMv[b];
      int pred[64], diff[64];
      for (int i = 0; i < 64; ++i) {
        // A vector pointing outside the picture reads the nearest edge pixel.
        const int sx = std::clamp(x + i % 8 + mv.x / div, 0, w - 1), sy = std::clamp(y + i / 8 + mv.y / div, 0, h - 1);
        pred[i] = mode == kIntra ? 128 : refPlane[size_t(sy) * w + sx];
        diff[i] = FSrc[p][size_t(y + i / 8) * w + x + i % 8] - pred[i];
      }
      double dct[64];
      ForwardDct(diff, dct);
      int levels[64];
      for (int i = 0; i < 64; ++i) {
        const int step = i ? FAcStep : FDcStep;
        levels[i] = std::clamp(int(std::lround(4 * dct[i] / step)), -2114, 2114);
      }
      // Prediction of the DC from the neighbours, as the decoder forms it.
      TDc& above = FAbove[size_t(FAboveIdx[b])];
      TDc& left = FLeft[b < 4 ? b / 2 : b - 2];
      int count = 0, dc = 0;
      // Only neighbours with the same reference count. Two are averaged with truncation, so 5 and
      // 8 give 6; with none, the last DC coded for this plane and reference is used.
      if (left.ref == ref) {
        dc += left.dc;
        ++count;
      }
      if (above.ref == ref) {
        dc += above.dc;
        ++count;
      }
      int& prev = FPrevDc[p][ref];
      if (count == 0)
        dc = prev;
      else if (count == 2)
        dc /= 2;
      int coded[64];
      for (int i = 0; i < 64; ++i)
        coded[i] = levels[video::kZigzag[FModel.indexToPos[i]]];
      coded[0] = std::clamp(levels[0] - dc, -2114, 2114);
      WriteBlock(e, coded, b);
      // The value is rebuilt from the clamped residual, so later blocks predict from what a
      // decoder has and not from levels[0].
      const int value = int16_t(coded[0] + dc);
      prev = value;
      above.dc = left.dc = int16_t(value);
      above.ref = left.ref = int8_t(ref);
      // A rough reconstruction: the source itself stands for the decoded picture.
      for (int i = 0; i < 64; ++i)
        FCur[p][size_t(y + i / 8) * w + x + i % 8] = FSrc[p][size_t(y + i / 8) * w + x + i % 8];
    }
  }

  int FMbW, FMbH;
  TVp6EncodeOptions FOpt;
  int FFrame = 0;
  // Lives on from frame to frame; a key frame sets it back to the defaults.
  video::vp6::TModel FModel{};
  std::vector<uint8_t> FSrc[3], FCur[3], FPrev[3], FGold[3];
  std::vector<TMb> FMbs;
  std::vector<TDc> FAbove;
  // Two luma rows, then U, then V.
  TDc FLeft[4];
  int FAboveIdx[6] = {};
  int FPrevDc[3][3] = {};
  uint8_t FPrevMode = 0;
  TMv FCand[2];
  int FCandPos = 0;
  // Blocks 0 to 3 are luma, 4 is U and 5 is V.
  TMv FBlockMv[6];
  int FQuant = 0, FDcStep = 0, FAcStep = 0;
  bool FDeblock = true;
};

}  // namespace video_test
