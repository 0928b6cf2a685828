#include "video/Vp6Decoder.h"

#include "video/Idct.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace video {

using namespace vp6;

namespace {

constexpr int kBlockPlane[6] = {0, 0, 0, 0, 1, 2};
constexpr int kLeftIndex[6] = {0, 0, 1, 1, 2, 3};

inline uint8_t Clip8(int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

// The VP6 transform is the VP3 one: 16-bit products of cosines scaled by 2^16, rows
// first with no rounding between the passes, then (x + 8) >> 4.
constexpr int kC1 = 64277, kC2 = 60547, kC3 = 54491, kC4 = 46341, kC5 = 36410, kC6 = 25080, kC7 = 12785;
inline int Mul(int a, int b) { return int((int64_t(a) * b) >> 16); }

template <bool kAdd>
void Idct(int16_t* block, uint8_t* dst, int stride) {
  int16_t* p = block;
  for (int row = 0; row < 8; ++row, p += 8) {
    if (!(p[0] | p[1] | p[2] | p[3] | p[4] | p[5] | p[6] | p[7]))
      continue;
    const int a = Mul(kC1, p[1]) + Mul(kC7, p[7]), b = Mul(kC7, p[1]) - Mul(kC1, p[7]);
    const int c = Mul(kC3, p[3]) + Mul(kC5, p[5]), d = Mul(kC3, p[5]) - Mul(kC5, p[3]);
    const int ad = Mul(kC4, a - c), bd = Mul(kC4, b - d), cd = a + c, dd = b + d;
    const int e = Mul(kC4, p[0] + p[4]), f = Mul(kC4, p[0] - p[4]);
    const int g = Mul(kC2, p[2]) + Mul(kC6, p[6]), h = Mul(kC6, p[2]) - Mul(kC2, p[6]);
    const int ed = e - g, gd = e + g, add = f + ad, bdd = bd - h, fd = f - ad, hd = bd + h;
    p[0] = int16_t(gd + cd);
    p[7] = int16_t(gd - cd);
    p[1] = int16_t(add + hd);
    p[2] = int16_t(add - hd);
    p[3] = int16_t(ed + dd);
    p[4] = int16_t(ed - dd);
    p[5] = int16_t(fd + bdd);
    p[6] = int16_t(fd - bdd);
  }
  for (int col = 0; col < 8; ++col) {
    const int16_t* q = block + col;
    int out[8];
    const int a = Mul(kC1, q[8]) + Mul(kC7, q[56]), b = Mul(kC7, q[8]) - Mul(kC1, q[56]);
    const int c = Mul(kC3, q[24]) + Mul(kC5, q[40]), d = Mul(kC3, q[40]) - Mul(kC5, q[24]);
    const int ad = Mul(kC4, a - c), bd = Mul(kC4, b - d), cd = a + c, dd = b + d;
    const int e = Mul(kC4, q[0] + q[32]) + 8, f = Mul(kC4, q[0] - q[32]) + 8;
    const int g = Mul(kC2, q[16]) + Mul(kC6, q[48]), h = Mul(kC6, q[16]) - Mul(kC2, q[48]);
    const int ed = e - g, gd = e + g, add = f + ad, bdd = bd - h, fd = f - ad, hd = bd + h;
    out[0] = (gd + cd) >> 4;
    out[7] = (gd - cd) >> 4;
    out[1] = (add + hd) >> 4;
    out[2] = (add - hd) >> 4;
    out[3] = (ed + dd) >> 4;
    out[4] = (ed - dd) >> 4;
    out[5] = (fd + bdd) >> 4;
    out[6] = (fd - bdd) >> 4;
    for (int y = 0; y < 8; ++y) {
      uint8_t& px = dst[y * stride + col];
      px = kAdd ? Clip8(px + out[y]) : Clip8(out[y] + 128);
    }
  }
}

void IdctDcAdd(const int16_t* block, uint8_t* dst, int stride) {
  const int dc = (block[0] + 15) >> 5;
  for (int y = 0; y < 8; ++y, dst += stride)
    for (int x = 0; x < 8; ++x)
      dst[x] = Clip8(dst[x] + dc);
}

// Four-tap luma prediction filters at the quarter, half and three-quarter pixel, by
// the stream's filter selection: 0-15 are cubic convolution kernels growing sharper
// (a = -0.25 - selection / 20), 16 is the one filter of streams before version 8.
const int16_t kBicubicTaps[17][3][4] = {
    {{-4, 109, 24, -1}, {-4, 68, 68, -4}, {-1, 24, 109, -4}},
    {{-5, 110, 25, -2}, {-5, 69, 69, -5}, {-2, 25, 110, -5}},
    {{-6, 110, 26, -2}, {-6, 70, 70, -6}, {-2, 26, 110, -6}},
    {{-7, 110, 27, -2}, {-6, 70, 70, -6}, {-2, 27, 110, -7}},
    {{-8, 111, 28, -3}, {-7, 71, 71, -7}, {-3, 28, 111, -8}},
    {{-9, 111, 29, -3}, {-8, 72, 72, -8}, {-3, 29, 111, -9}},
    {{-10, 111, 30, -3}, {-9, 73, 73, -9}, {-3, 30, 111, -10}},
    {{-11, 112, 31, -4}, {-10, 74, 74, -10}, {-4, 31, 112, -11}},
    {{-12, 112, 32, -4}, {-10, 74, 74, -10}, {-4, 32, 112, -12}},
    {{-13, 112, 33, -4}, {-11, 75, 75, -11}, {-4, 33, 112, -13}},
    {{-14, 113, 34, -5}, {-12, 76, 76, -12}, {-5, 34, 112, -13}},
    {{-14, 113, 34, -5}, {-13, 77, 77, -13}, {-5, 34, 113, -14}},
    {{-15, 113, 35, -5}, {-14, 78, 78, -14}, {-5, 35, 113, -15}},
    {{-16, 113, 36, -5}, {-14, 78, 78, -14}, {-5, 36, 113, -16}},
    {{-17, 114, 37, -6}, {-15, 79, 79, -15}, {-6, 37, 114, -17}},
    {{-18, 114, 38, -6}, {-16, 80, 80, -16}, {-6, 38, 114, -18}},
    {{-7, 106, 34, -5}, {-8, 72, 72, -8}, {-5, 34, 106, -7}},
};

// Smooths the prediction across the 8-pixel block edge that a vector's whole-pixel
// part moved into the block. Steps up to `limit` are smoothed fully, bigger ones
// less and less, and from twice the limit on (real edges) not at all.
inline int LimitStep(int v, int limit) {
  const int mag = std::abs(v);
  if (mag <= limit)
    return v;
  if (mag >= 2 * limit)
    return 0;
  const int bounded = 2 * limit - mag;
  return v < 0 ? -bounded : bounded;
}
void EdgeFilter(uint8_t* p, int step, int along, int limit) {
  for (int i = 0; i < 12; ++i, p += along) {
    const int v = LimitStep((p[-2 * step] + 3 * (p[0] - p[-step]) - p[step] + 4) >> 3, limit);
    p[-step] = Clip8(p[-step] + v);
    p[0] = Clip8(p[0] - v);
  }
}

}  // namespace

void TVp6Stream::Allocate(int mbWidth, int mbHeight) {
  FMbWidth = mbWidth;
  FMbHeight = mbHeight;
  for (TPicture& pic : FFrames)
    for (int p = 0; p < 3; ++p) {
      pic[p].width = mbWidth * (p ? 8 : 16);
      pic[p].height = mbHeight * (p ? 8 : 16);
      pic[p].px.assign(size_t(pic[p].width) * pic[p].height, p ? 128 : 0);
    }
  FMacroblocks.assign(size_t(mbWidth) * mbHeight, TMacroblock{});
  FAbove.assign(size_t(4 * mbWidth + 6), TRefDc{});
}

void TVp6Stream::ReadCoeffModels(TVp6RangeDecoder& r, bool key) {
  TModel& m = FModel;
  int def[11];
  std::fill(std::begin(def), std::end(def), 128);
  // On key frames an entry without an update takes the last value read for its node.
  for (int pt = 0; pt < 2; ++pt)
    for (int node = 0; node < 11; ++node)
      if (r.Bit(kDccvUpdate[pt][node])) {
        def[node] = r.Probability7();
        m.dccv[pt][node] = uint8_t(def[node]);
      } else if (key) {
        m.dccv[pt][node] = uint8_t(def[node]);
      }
  if (r.Bit()) {
    for (int pos = 1; pos < 64; ++pos)
      if (r.Bit(kReorderUpdate[pos]))
        m.coeffReorder[pos] = uint8_t(r.Bits(4));
    MakeScanOrder(m);
  }
  for (int cg = 0; cg < 2; ++cg)
    for (int node = 0; node < 14; ++node)
      if (r.Bit(kRunvUpdate[cg][node]))
        m.runv[cg][node] = uint8_t(r.Probability7());
  for (int ct = 0; ct < 3; ++ct)
    for (int pt = 0; pt < 2; ++pt)
      for (int cg = 0; cg < 6; ++cg)
        for (int node = 0; node < 11; ++node)
          if (r.Bit(kRactUpdate[ct][pt][cg][node])) {
            def[node] = r.Probability7();
            m.ract[pt][ct][cg][node] = uint8_t(def[node]);
          } else if (key) {
            m.ract[pt][ct][cg][node] = uint8_t(def[node]);
          }
  MakeDcContextProbabilities(m);
  // Which transform a block needs follows from the furthest zig-zag position its
  // coefficients reach; streams before version 7 allow the DC-only shortcut.
  for (int idx = 0; idx < 64; ++idx) {
    int highest = 0;
    for (int i = 0; i <= idx; ++i)
      highest = std::max<int>(highest, m.indexToPos[i]);
    FIdctSelector[idx] = uint8_t(highest + (FVersion > 6 ? 1 : 0));
  }
}

void TVp6Stream::ReadMbTypeModels(TVp6RangeDecoder& r) {
  TModel& m = FModel;
  for (int ctx = 0; ctx < 3; ++ctx) {
    if (r.Bit(174)) {
      // A preset of statistics by number. The presets are not built in: the current
      // statistics stay, so the modes of this frame may come out wrong.
      r.Bits(4);
      FMissingPreset = true;
    }
    if (r.Bit(254))
      for (int type = 0; type < 10; ++type)
        for (int i = 0; i < 2; ++i)
          if (r.Bit(205)) {
            const bool negative = r.Bit();
            int delta = r.Tree(kMbDeltaTree, kMbTypeModelModel);
            if (!delta)
              delta = 4 * r.Bits(7);
            m.mbTypeStats[ctx][type][i] = uint8_t(m.mbTypeStats[ctx][type][i] + (negative ? -delta : delta));
          }
  }
  MakeMbTypeProbabilities(m);
}

void TVp6Stream::ReadVectorModels(TVp6RangeDecoder& r) {
  TModel& m = FModel;
  for (int comp = 0; comp < 2; ++comp) {
    if (r.Bit(kSigDctUpdate[comp][0]))
      m.vectorDct[comp] = uint8_t(r.Probability7());
    if (r.Bit(kSigDctUpdate[comp][1]))
      m.vectorSig[comp] = uint8_t(r.Probability7());
  }
  for (int comp = 0; comp < 2; ++comp)
    for (int node = 0; node < 7; ++node)
      if (r.Bit(kPdvUpdate[comp][node]))
        m.vectorPdv[comp][node] = uint8_t(r.Probability7());
  for (int comp = 0; comp < 2; ++comp)
    for (int node = 0; node < 8; ++node)
      if (r.Bit(kFdvUpdate[comp][node]))
        m.vectorFdv[comp][node] = uint8_t(r.Probability7());
}

// The two nearest distinct non-zero vectors of neighbours using `ref`. Answers the
// mode context: 0 with two of them, 1 with none, 2 with one.
int TVp6Stream::FindCandidates(int row, int col, int ref) {
  int found = 0;
  TMv v[2];
  for (int pos = 0; pos < 12; ++pos) {
    const int x = col + kCandidateOffset[pos][0], y = row + kCandidateOffset[pos][1];
    if (x < 0 || x >= FMbWidth || y < 0 || y >= FMbHeight)
      continue;
    const TMacroblock& mb = FMacroblocks[size_t(y) * FMbWidth + x];
    if (kModeReference[mb.mode] != ref)
      continue;
    if (mb.mv == v[0] || mb.mv == TMv{})
      continue;
    v[found++] = mb.mv;
    if (found > 1) {
      found = -1;
      break;
    }
    FCandidatePos = pos;
  }
  FCandidates[0] = v[0];
  FCandidates[1] = v[1];
  return found + 1;
}

uint8_t TVp6Stream::ReadMbMode(TVp6RangeDecoder& r, int ctx) {
  const uint8_t* probs = FModel.mbType[ctx][FMbMode];
  if (r.Bit(probs[0]))
    return FMbMode;
  return uint8_t(r.Tree(kMbTypeTree, probs));
}

TVp6Stream::TMv TVp6Stream::ReadVectorDelta(TVp6RangeDecoder& r) {
  TMv v;
  if (FCandidatePos < 2)
    v = FCandidates[0];
  for (int comp = 0; comp < 2; ++comp) {
    int delta = 0;
    if (r.Bit(FModel.vectorDct[comp])) {
      static const int kOrder[7] = {0, 1, 2, 7, 6, 5, 4};
      for (int j : kOrder)
        delta |= int(r.Bit(FModel.vectorFdv[comp][j])) << j;
      if (delta & 0xF0)
        delta |= int(r.Bit(FModel.vectorFdv[comp][3])) << 3;
      else
        delta |= 8;
    } else {
      delta = r.Tree(kVectorTree, FModel.vectorPdv[comp]);
    }
    if (delta && r.Bit(FModel.vectorSig[comp]))
      delta = -delta;
    (comp ? v.y : v.x) += delta;
  }
  return v;
}

uint8_t TVp6Stream::DecodeMotion(TVp6RangeDecoder& r, int row, int col) {
  const int ctx = FindCandidates(row, col, kRefPrevious);
  FMbMode = ReadMbMode(r, ctx);
  TMacroblock& mb = FMacroblocks[size_t(row) * FMbWidth + col];
  mb.mode = FMbMode;
  TMv mv;
  switch (FMbMode) {
    case kInterNearestPrev: mv = FCandidates[0]; break;
    case kInterNearPrev: mv = FCandidates[1]; break;
    case kInterNearestGolden:
      FindCandidates(row, col, kRefGolden);
      mv = FCandidates[0];
      break;
    case kInterNearGolden:
      FindCandidates(row, col, kRefGolden);
      mv = FCandidates[1];
      break;
    case kInterDeltaPrev: mv = ReadVectorDelta(r); break;
    case kInterDeltaGolden:
      FindCandidates(row, col, kRefGolden);
      mv = ReadVectorDelta(r);
      break;
    case kInterFourVectors: {
      int type[4];
      for (int& t : type) {
        t = r.Bits(2);
        if (t)
          ++t;  // no-vector, delta, nearest or near, all from the previous frame
      }
      TMv sum;
      for (int b = 0; b < 4; ++b) {
        switch (type[b]) {
          case kInterDeltaPrev: FBlockMv[b] = ReadVectorDelta(r); break;
          case kInterNearestPrev: FBlockMv[b] = FCandidates[0]; break;
          case kInterNearPrev: FBlockMv[b] = FCandidates[1]; break;
          default: FBlockMv[b] = TMv{}; break;
        }
        sum.x += FBlockMv[b].x;
        sum.y += FBlockMv[b].y;
      }
      mb.mv = FBlockMv[3];  // what later macroblocks see of this one
      // Chroma moves by the mean of the four, rounded half away from zero.
      const auto mean = [](int v) { return v > 0 ? (v + 2) >> 2 : (v + 1) >> 2; };
      FBlockMv[4] = FBlockMv[5] = TMv{mean(sum.x), mean(sum.y)};
      return FMbMode;
    }
    default: break;
  }
  mb.mv = mv;
  for (TMv& b : FBlockMv)
    b = mv;
  return FMbMode;
}

void TVp6Stream::ReadCoefficients(TVp6RangeDecoder& r) {
  const TModel& m = FModel;
  for (int b = 0; b < 6; ++b) {
    int16_t* block = FCoeff[b];
    const int pt = b > 3;
    TRefDc& left = FLeft[kLeftIndex[b]];
    TRefDc& above = FAbove[size_t(FAboveIndex[b])];
    const uint8_t* model1 = m.dccv[pt];
    const uint8_t* model2 = m.dcct[pt][left.notNullDc + above.notNullDc];
    int ct = 1;
    int idx = 0;
    for (;;) {
      int run = 1;
      if ((idx > 1 && ct == 0) || r.Bit(model2[0])) {
        int coeff;
        if (r.Bit(model2[2])) {
          if (r.Bit(model2[3])) {
            const int cat = r.Tree(kCategoryTree, model1);
            coeff = kCategoryBase[cat];
            for (int i = kCategoryBits[cat] - 1; i >= 0; --i)
              coeff += int(r.Bit(kCategoryProbs[cat][i])) << i;
          } else if (r.Bit(model2[4])) {
            coeff = 3 + int(r.Bit(model1[5]));
          } else {
            coeff = 2;
          }
          ct = 2;
        } else {
          ct = 1;
          coeff = 1;
        }
        if (r.Bit())
          coeff = -coeff;
        if (idx)
          coeff *= FDequantAc;
        block[kZigzag[m.indexToPos[idx]]] = int16_t(coeff);
      } else {
        ct = 0;
        if (idx > 0) {
          if (!r.Bit(model2[1]))
            break;  // end of block
          const uint8_t* runModel = m.runv[idx >= 6];
          run = r.Tree(kRunTree, runModel);
          if (!run) {
            run = 9;
            for (int i = 0; i < 6; ++i)
              run += int(r.Bit(runModel[i + 8])) << i;
          }
        }
      }
      idx += run;
      if (idx >= 64)
        break;
      model1 = model2 = m.ract[pt][ct][kCoeffBand[idx]];
    }
    FSelector[b] = FIdctSelector[std::min(idx, 63)];
    left.notNullDc = above.notNullDc = block[0] != 0;
  }
}

void TVp6Stream::AddDcPredictors(int ref) {
  for (int b = 0; b < 6; ++b) {
    TRefDc& above = FAbove[size_t(FAboveIndex[b])];
    TRefDc& left = FLeft[kLeftIndex[b]];
    int count = 0, dc = 0;
    if (left.ref == ref) {
      dc += left.dc;
      ++count;
    }
    if (above.ref == ref) {
      dc += above.dc;
      ++count;
    }
    int& prev = FPrevDc[kBlockPlane[b]][ref];
    if (count == 0)
      dc = prev;
    else if (count == 2)
      dc /= 2;
    const int value = int16_t(FCoeff[b][0] + dc);
    prev = value;
    above.dc = left.dc = int16_t(value);
    above.ref = left.ref = int8_t(ref);
    FCoeff[b][0] = int16_t(value * FDequantDc);
  }
}

// The prediction of one 8x8 block from `ref` moved by `mv` (quarter pixels for luma,
// eighths for chroma). Reads are clamped to the plane, as if its edges went on.
void TVp6Stream::Predict(const TPlane& ref, int x, int y, TMv mv, bool luma, uint8_t* dst, int stride) {
  const int div = luma ? 4 : 8, mask = div - 1;
  const int dx = mv.x / div, dy = mv.y / div;
  uint8_t buf[12 * 12];
  const int x0 = x + dx - 2, y0 = y + dy - 2;
  if (x0 >= 0 && y0 >= 0 && x0 + 12 <= ref.width && y0 + 12 <= ref.height) {
    for (int row = 0; row < 12; ++row)
      std::memcpy(buf + row * 12, ref.Row(y0 + row) + x0, 12);
  } else {
    for (int row = 0; row < 12; ++row) {
      const uint8_t* src = ref.Row(std::clamp(y0 + row, 0, ref.height - 1));
      for (int col = 0; col < 12; ++col)
        buf[row * 12 + col] = src[std::clamp(x0 + col, 0, ref.width - 1)];
    }
  }
  if (FDeblock) {
    const int limit = kFilterThreshold[FQuant];
    if (dx & 7)
      EdgeFilter(buf + 10 - (dx & 7), 1, 12, limit);
    if (dy & 7)
      EdgeFilter(buf + 12 * (10 - (dy & 7)), 12, 1, limit);
  }
  const int fx = mv.x & mask, fy = mv.y & mask;
  const uint8_t* base = buf + 2 * 12 + 2;
  if (!fx && !fy) {
    for (int row = 0; row < 8; ++row)
      std::memcpy(dst + row * stride, base + row * 12, 8);
    return;
  }
  int x8 = luma ? fx * 2 : fx, y8 = luma ? fy * 2 : fy;
  bool bicubic = false;
  if (luma && FFilterMode) {
    bicubic = true;
    if (FFilterMode == 2) {
      if (FMaxVectorLength && (std::abs(mv.x) > FMaxVectorLength || std::abs(mv.y) > FMaxVectorLength)) {
        bicubic = false;
      } else if (FVarianceThreshold) {
        int sum = 0, squares = 0;
        for (int row = 0; row < 8; row += 2)
          for (int col = 0; col < 8; col += 2) {
            const int v = base[row * 12 + col];
            sum += v;
            squares += v * v;
          }
        if ((16 * squares - sum * sum) >> 8 < FVarianceThreshold)
          bicubic = false;
      }
    }
  }
  // Fractions of negative vectors interpolate from the pixel before.
  const uint8_t* src = base + (fx && mv.x < 0 ? -1 : 0) + (fy && mv.y < 0 ? -12 : 0);
  if (bicubic) {
    const int16_t* hx = kBicubicTaps[FFilterSelection][x8 ? x8 / 2 - 1 : 0];
    const int16_t* hy = kBicubicTaps[FFilterSelection][y8 ? y8 / 2 - 1 : 0];
    if (!y8 || !x8) {
      const int step = y8 ? 12 : 1;
      const int16_t* k = y8 ? hy : hx;
      for (int row = 0; row < 8; ++row)
        for (int col = 0; col < 8; ++col) {
          const uint8_t* s = src + row * 12 + col;
          dst[row * stride + col] =
              Clip8((s[-step] * k[0] + s[0] * k[1] + s[step] * k[2] + s[2 * step] * k[3] + 64) >> 7);
        }
    } else {
      int tmp[11 * 8];
      for (int row = 0; row < 11; ++row)
        for (int col = 0; col < 8; ++col) {
          const uint8_t* s = src + (row - 1) * 12 + col;
          tmp[row * 8 + col] = Clip8((s[-1] * hx[0] + s[0] * hx[1] + s[1] * hx[2] + s[2] * hx[3] + 64) >> 7);
        }
      for (int row = 0; row < 8; ++row)
        for (int col = 0; col < 8; ++col) {
          const int* t = tmp + (row + 1) * 8 + col;
          dst[row * stride + col] = Clip8((t[-8] * hy[0] + t[0] * hy[1] + t[8] * hy[2] + t[16] * hy[3] + 64) >> 7);
        }
    }
    return;
  }
  if (!x8 || !y8) {
    const int step = y8 ? 12 : 1, w = y8 ? y8 : x8;
    for (int row = 0; row < 8; ++row)
      for (int col = 0; col < 8; ++col) {
        const uint8_t* s = src + row * 12 + col;
        dst[row * stride + col] = uint8_t((8 * (8 - w) * s[0] + 8 * w * s[step] + 32) >> 6);
      }
  } else {
    uint8_t tmp[9 * 8];
    for (int row = 0; row < 9; ++row)
      for (int col = 0; col < 8; ++col) {
        const uint8_t* s = src + row * 12 + col;
        tmp[row * 8 + col] = uint8_t((8 * (8 - x8) * s[0] + 8 * x8 * s[1] + 32) >> 6);
      }
    for (int row = 0; row < 8; ++row)
      for (int col = 0; col < 8; ++col) {
        const uint8_t* t = tmp + row * 8 + col;
        dst[row * stride + col] = uint8_t((8 * (8 - y8) * t[0] + 8 * y8 * t[8] + 32) >> 6);
      }
  }
}

void TVp6Stream::Reconstruct(int row, int col, uint8_t mode) {
  TPicture& cur = FFrames[FCurrent];
  const int ref = kModeReference[mode];
  const TPicture& refPic = FFrames[ref == kRefGolden ? FGolden : FPrevious];
  for (int b = 0; b < 6; ++b) {
    const int p = kBlockPlane[b];
    TPlane& plane = cur[p];
    const int x = p ? col * 8 : col * 16 + (b & 1) * 8;
    const int y = p ? row * 8 : row * 16 + (b >> 1) * 8;
    uint8_t* dst = plane.Row(y) + x;
    int16_t* block = FCoeff[b];
    if (mode == kIntra) {
      Idct<false>(block, dst, plane.width);
      continue;
    }
    if (mode == kInterNoVecPrev || mode == kInterNoVecGolden) {
      for (int i = 0; i < 8; ++i)
        std::memcpy(dst + i * plane.width, refPic[p].Row(y + i) + x, 8);
    } else {
      Predict(refPic[p], x, y, FBlockMv[b], p == 0, dst, plane.width);
    }
    if (FSelector[b] > 1)
      Idct<true>(block, dst, plane.width);
    else
      IdctDcAdd(block, dst, plane.width);
  }
}

TDecodeStatus TVp6Stream::Decode(const uint8_t* data, size_t size, std::string& diagnostic) {
  if (size < 1) {
    diagnostic = "empty VP6 frame";
    return TDecodeStatus::Refused;
  }
  FMissingPreset = false;
  const bool key = !(data[0] & 0x80);
  const int quant = (data[0] >> 1) & 0x3F;
  const bool multiStream = data[0] & 1;
  size_t offset2 = 0;
  TVp6RangeDecoder r;
  bool parseFilter = false;
  if (key) {
    if (size < 6) {
      diagnostic = "VP6 key frame header is cut short";
      return TDecodeStatus::Refused;
    }
    const int version = data[1] >> 3, profile = (data[1] >> 1) & 3;
    size_t at = 2;
    if (multiStream || profile == 0) {
      if (size < 8) {
        diagnostic = "VP6 key frame header is cut short";
        return TDecodeStatus::Refused;
      }
      offset2 = size_t(data[2]) << 8 | data[3];
      at = 4;
    }
    const int rows = data[at], cols = data[at + 1];
    if (!rows || !cols) {
      diagnostic = "VP6 key frame of no size";
      return TDecodeStatus::Refused;
    }
    if (data[1] & 1) {
      // Interlaced pictures code each macroblock as a frame or as two fields; Flash's
      // encoders never make them.
      diagnostic = "interlaced VP6 is not supported";
      return TDecodeStatus::Refused;
    }
    FVersion = version;
    FProfile = profile;
    if (cols != FMbWidth || rows != FMbHeight)
      Allocate(cols, rows);
    at += 4;  // the display size in macroblocks: the FLV crop says more
    r.Init(data + at, size - at);
    r.Bits(2);  // scaling mode: the player scales anyway
    parseFilter = FProfile != 0;
  } else {
    if (!FHaveKey) {
      diagnostic = "VP6 inter frame without a key frame";
      return TDecodeStatus::NeedKeyFrame;
    }
    size_t at = 1;
    if (multiStream || FProfile == 0) {
      if (size < 3) {
        diagnostic = "VP6 frame header is cut short";
        return TDecodeStatus::Refused;
      }
      offset2 = size_t(data[1]) << 8 | data[2];
      at = 3;
    }
    r.Init(data + at, size - at);
  }
  bool golden = key;
  if (FProfile == 0)
    FDeblock = false;  // the simple profile has no loop filter
  if (!key) {
    golden = r.Bit();
    if (FProfile != 0) {
      FDeblock = r.Bit();
      if (FDeblock)
        r.Bit();  // which loop filter: both mean the same prediction filter here
      if (FVersion > 7)
        parseFilter = r.Bit();
    }
  }
  if (parseFilter) {
    if (r.Bit()) {
      FFilterMode = 2;
      FVarianceThreshold = r.Bits(5) << (FVersion < 8 ? 5 : 0);
      FMaxVectorLength = 2 << r.Bits(3);
    } else {
      FFilterMode = r.Bit() ? 1 : 0;
    }
    FFilterSelection = FVersion > 7 ? r.Bits(4) : 16;
  }
  if (r.Bit()) {
    diagnostic = "VP6 frame with Huffman-coded coefficients is not supported";
    return TDecodeStatus::Refused;
  }
  TVp6RangeDecoder second;
  if (offset2) {
    if (offset2 >= size) {
      diagnostic = "VP6 coefficient partition lies beyond the frame";
      return TDecodeStatus::Refused;
    }
    second.Init(data + offset2, size - offset2);
  }
  TVp6RangeDecoder& coeffs = offset2 ? second : r;

  FQuant = quant;
  FDequantDc = kDcDequant[quant] << 2;
  FDequantAc = kAcDequant[quant] << 2;
  if (key) {
    SetDefaults(FModel);
    for (TMacroblock& mb : FMacroblocks)
      mb = TMacroblock{};
  } else {
    ReadMbTypeModels(r);
    ReadVectorModels(r);
    FMbMode = kInterNoVecPrev;
  }
  ReadCoeffModels(r, key);

  std::memset(FPrevDc, 0, sizeof FPrevDc);
  FPrevDc[1][kRefCurrent] = FPrevDc[2][kRefCurrent] = 128;
  std::fill(FAbove.begin(), FAbove.end(), TRefDc{});
  bool damaged = false;
  for (int row = 0; row < FMbHeight && !damaged; ++row) {
    for (TRefDc& l : FLeft)
      l = TRefDc{};
    FAboveIndex[0] = FAboveIndex[2] = 1;
    FAboveIndex[1] = FAboveIndex[3] = 2;
    FAboveIndex[4] = 2 * FMbWidth + 3;
    FAboveIndex[5] = 3 * FMbWidth + 5;
    for (int col = 0; col < FMbWidth; ++col) {
      const uint8_t mode = key ? uint8_t(kIntra) : DecodeMotion(r, row, col);
      std::memset(FCoeff, 0, sizeof FCoeff);
      ReadCoefficients(coeffs);
      AddDcPredictors(kModeReference[mode]);
      Reconstruct(row, col, mode);
      for (int b = 0; b < 4; ++b)
        FAboveIndex[b] += 2;
      ++FAboveIndex[4];
      ++FAboveIndex[5];
    }
    // Once the data has run out the rest would be noise: the rows below keep the
    // previous picture.
    if (r.Overrun() || coeffs.Overrun()) {
      damaged = true;
      for (int p = 0; p < 3; ++p) {
        const int from = (row + 1) * (p ? 8 : 16);
        TPlane& dst = FFrames[FCurrent][p];
        const TPlane& src = FFrames[FPrevious][p];
        std::copy(src.px.begin() + ptrdiff_t(from) * src.width, src.px.end(), dst.px.begin() + ptrdiff_t(from) * dst.width);
      }
    }
  }
  if (golden) {
    FFrames[FGolden] = FFrames[FCurrent];
  }
  std::swap(FCurrent, FPrevious);
  FHaveKey = true;
  if (damaged)
    diagnostic = "VP6 frame is cut short";
  else if (FMissingPreset)
    diagnostic = "VP6 frame uses preset macroblock mode statistics, which are not built in";
  return damaged || FMissingPreset ? TDecodeStatus::Damaged : TDecodeStatus::Ok;
}

// --- the decoder of FLV codecs 4 and 5 ---

bool TVp6Decoder::IsKeyFrame(const uint8_t* data, size_t size) const {
  const size_t skip = (FPacking == TVideoPacking::Flv ? 1 : 0) + (FAlpha ? 3 : 0);
  return size > skip && TVp6Stream::IsKey(data + skip, size - skip);
}

void TVp6Decoder::Reset() {
  FColour.Reset();
  FAlphaStream.Reset();
  FHaveAlpha = false;
  Unpublish();
}

TDecodeStatus TVp6Decoder::Decode(const uint8_t* data, size_t size) {
  FDiagnostic.clear();
  int cropRight = 0, cropBottom = 0;
  if (FPacking == TVideoPacking::Flv) {
    if (size < 1) {
      FDiagnostic = "empty VP6 frame";
      return TDecodeStatus::Refused;
    }
    cropRight = data[0] >> 4;
    cropBottom = data[0] & 15;
    ++data;
    --size;
  }
  size_t colourSize = size;
  const uint8_t* alpha = nullptr;
  size_t alphaSize = 0;
  if (FAlpha) {
    if (size < 3) {
      FDiagnostic = "VP6 alpha frame is cut short";
      return TDecodeStatus::Refused;
    }
    const size_t offset = size_t(data[0]) << 16 | size_t(data[1]) << 8 | data[2];
    data += 3;
    size -= 3;
    colourSize = std::min(offset, size);
    alpha = data + colourSize;
    alphaSize = size - colourSize;
  }
  TDecodeStatus status = FColour.Decode(data, colourSize, FDiagnostic);
  if (status == TDecodeStatus::Refused || status == TDecodeStatus::NeedKeyFrame)
    return status;
  if (FAlpha) {
    std::string alphaDiagnostic;
    const TDecodeStatus a = FAlphaStream.Decode(alpha, alphaSize, alphaDiagnostic);
    FHaveAlpha = FAlphaStream.HaveKey() && FAlphaStream.MbWidth() == FColour.MbWidth() &&
                 FAlphaStream.MbHeight() == FColour.MbHeight();
    if (a != TDecodeStatus::Ok && status == TDecodeStatus::Ok) {
      status = TDecodeStatus::Damaged;
      FDiagnostic = "alpha: " + alphaDiagnostic;
    }
  }
  PublishPicture(cropRight, cropBottom);
  return status;
}

void TVp6Decoder::PublishPicture(int cropRight, int cropBottom) {
  const int codedW = FColour.MbWidth() * 16, codedH = FColour.MbHeight() * 16;
  int w = codedW - cropRight, h = codedH - cropBottom;
  if (FPacking == TVideoPacking::Swf && FWidth > 0 && FHeight > 0) {
    w = std::min(codedW, FWidth);
    h = std::min(codedH, FHeight);
  }
  if (w <= 0 || h <= 0) {
    w = codedW;
    h = codedH;
  }
  if (FOutput.width != w || FOutput.height != h)
    FOutput.Allocate(w, h);
  const TVp6Stream::TPicture& src = FColour.Last();
  for (int y = 0; y < h; ++y)
    std::memcpy(FOutput.Y(y), src[0].Row(y), size_t(w));
  const int cw = (w + 1) / 2, ch = (h + 1) / 2;
  for (int y = 0; y < ch; ++y) {
    std::memcpy(FOutput.U(y), src[1].Row(y), size_t(cw));
    std::memcpy(FOutput.V(y), src[2].Row(y), size_t(cw));
  }
  if (FAlpha) {
    FOutput.alpha.assign(FOutput.y.size(), 255);
    if (FHaveAlpha) {
      const TVp6Stream::TPlane& a = FAlphaStream.Last()[0];
      for (int y = 0; y < h; ++y)
        std::memcpy(FOutput.alpha.data() + size_t(y) * FOutput.lumaStride, a.Row(y), size_t(w));
    }
  }
  Publish(&FOutput);
}

}  // namespace video
