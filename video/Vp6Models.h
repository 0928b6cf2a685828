// The probability models of VP6 and the constant tables behind them: the defaults a
// key frame starts from, the probabilities with which each model entry may be updated,
// and the trees the entropy decoder walks. The test encoder uses the same models.
#pragma once

#include "video/Vp6RangeDecoder.h"

#include <cstdint>

namespace video::vp6 {

using TNode = TVp6RangeDecoder::TNode;

// Macroblock modes, numbered as the bitstream numbers them.
enum TMbMode : uint8_t {
  kInterNoVecPrev = 0,
  kIntra = 1,
  kInterDeltaPrev = 2,
  kInterNearestPrev = 3,
  kInterNearPrev = 4,
  kInterNoVecGolden = 5,
  kInterDeltaGolden = 6,
  kInterFourVectors = 7,
  kInterNearestGolden = 8,
  kInterNearGolden = 9,
};
enum TRefFrame : int8_t { kRefNone = -1, kRefCurrent = 0, kRefPrevious = 1, kRefGolden = 2 };
extern const int8_t kModeReference[10];

struct TModel {
  uint8_t vectorDct[2];      // short or long vector form
  uint8_t vectorSig[2];      // sign
  uint8_t vectorPdv[2][7];   // short form tree
  uint8_t vectorFdv[2][8];   // long form bits
  uint8_t mbTypeStats[3][10][2];
  uint8_t mbType[3][10][10]; // derived from the statistics each inter frame
  uint8_t coeffReorder[64];
  uint8_t indexToPos[64];    // coded order to zig-zag position
  uint8_t runv[2][14];
  uint8_t dccv[2][11];
  uint8_t ract[2][3][6][11]; // [plane][previous token class][band][node]
  uint8_t dcct[2][3][5];     // DC nodes by the number of neighbours with a DC
};

// Key frame state (the coefficient probabilities come from the frame itself).
void SetDefaults(TModel& m);
void MakeScanOrder(TModel& m);
void MakeMbTypeProbabilities(TModel& m);
void MakeDcContextProbabilities(TModel& m);

// Update probabilities: each model entry is replaced when a bit read with these is one.
extern const uint8_t kDccvUpdate[2][11];
extern const uint8_t kRactUpdate[3][2][6][11];  // [token class][plane][band][node]
extern const uint8_t kRunvUpdate[2][14];
extern const uint8_t kReorderUpdate[64];
extern const uint8_t kSigDctUpdate[2][2];
extern const uint8_t kPdvUpdate[2][7];
extern const uint8_t kFdvUpdate[2][8];

extern const uint8_t kDcDequant[64];
extern const uint8_t kAcDequant[64];
extern const uint8_t kFilterThreshold[64];
extern const uint8_t kCoeffBand[64];
extern const uint16_t kCategoryBase[6];
extern const uint8_t kCategoryBits[6];
extern const uint8_t kCategoryProbs[6][11];  // [category][bit], bit 0 least significant
extern const uint8_t kMbTypeModelModel[6];
extern const int8_t kCandidateOffset[12][2];  // column, row

extern const TNode kCategoryTree[];
extern const TNode kRunTree[];
extern const TNode kMbTypeTree[];
extern const TNode kMbDeltaTree[];
extern const TNode kVectorTree[];

}  // namespace video::vp6
