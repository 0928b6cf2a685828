// On2 VP6, FLV codecs 4 and 5: key and inter frames with the golden frame, both coding
// profiles (the advanced one chooses its prediction filter and loop filter per frame),
// and the alpha plane of codec 5, carried as a second VP6 stream whose luma is the
// alpha. Flash's VP6 is coded top row first (unlike VP6 in AVI files).
#pragma once

#include "video/VideoDecoder.h"
#include "video/Vp6Models.h"
#include "video/Vp6RangeDecoder.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace video {

// One VP6 stream: the colour of a frame, or its alpha.
class TVp6Stream {
 public:
  struct TPlane {
    int width = 0, height = 0;  // whole macroblocks
    std::vector<uint8_t> px;
    uint8_t* Row(int y) { return px.data() + size_t(y) * width; }
    const uint8_t* Row(int y) const { return px.data() + size_t(y) * width; }
  };
  using TPicture = std::array<TPlane, 3>;

  TDecodeStatus Decode(const uint8_t* data, size_t size, std::string& diagnostic);
  void Reset() { FHaveKey = false; }
  bool HaveKey() const { return FHaveKey; }
  // The frame decoded last.
  const TPicture& Last() const { return FFrames[FPrevious]; }
  int MbWidth() const { return FMbWidth; }
  int MbHeight() const { return FMbHeight; }
  static bool IsKey(const uint8_t* data, size_t size) { return size > 0 && !(data[0] & 0x80); }

 private:
  struct TMv {
    int x = 0, y = 0;
    bool operator==(const TMv&) const = default;
  };
  struct TRefDc {
    int8_t ref = vp6::kRefNone;
    bool notNullDc = false;
    int16_t dc = 0;
  };
  struct TMacroblock {
    uint8_t mode = vp6::kIntra;
    TMv mv;
  };

  bool ReadHeaderModels(TVp6RangeDecoder& r, bool key);
  void ReadCoeffModels(TVp6RangeDecoder& r, bool key);
  void ReadMbTypeModels(TVp6RangeDecoder& r);
  void ReadVectorModels(TVp6RangeDecoder& r);
  int FindCandidates(int row, int col, int ref);
  uint8_t ReadMbMode(TVp6RangeDecoder& r, int ctx);
  TMv ReadVectorDelta(TVp6RangeDecoder& r);
  uint8_t DecodeMotion(TVp6RangeDecoder& r, int row, int col);
  void ReadCoefficients(TVp6RangeDecoder& r);
  void AddDcPredictors(int ref);
  void Reconstruct(int row, int col, uint8_t mode);
  void Predict(const TPlane& ref, int x, int y, TMv mv, bool luma, uint8_t* dst, int stride);
  void Allocate(int mbWidth, int mbHeight);

  vp6::TModel FModel{};
  std::array<TPicture, 3> FFrames;  // indices chosen by FCurrent, FPrevious, FGolden
  int FCurrent = 0, FPrevious = 1, FGolden = 2;
  bool FHaveKey = false;
  int FMbWidth = 0, FMbHeight = 0;
  int FVersion = 0, FProfile = 0;
  int FQuant = 0, FDequantDc = 0, FDequantAc = 0;
  bool FDeblock = false;
  int FFilterMode = 0, FVarianceThreshold = 0, FMaxVectorLength = 0, FFilterSelection = 16;
  uint8_t FIdctSelector[64] = {};
  bool FMissingPreset = false;

  std::vector<TMacroblock> FMacroblocks;
  std::vector<TRefDc> FAbove;
  TRefDc FLeft[4];
  int FAboveIndex[6] = {};
  int FPrevDc[3][3] = {};
  uint8_t FMbMode = vp6::kInterNoVecPrev;
  TMv FCandidates[2];
  int FCandidatePos = 0;
  TMv FBlockMv[6];
  alignas(16) int16_t FCoeff[6][64];
  uint8_t FSelector[6] = {};
};

class TVp6Decoder final : public TYuvVideoDecoder {
 public:
  TVp6Decoder(bool alpha, TVideoPacking packing, int width = 0, int height = 0)
      : FAlpha(alpha), FPacking(packing), FWidth(width), FHeight(height) {}
  TVideoCodec Codec() const override { return FAlpha ? TVideoCodec::Vp6Alpha : TVideoCodec::Vp6; }
  TDecodeStatus Decode(const uint8_t* data, size_t size) override;
  void Reset() override;
  bool IsKeyFrame(const uint8_t* data, size_t size) const override;

 private:
  void PublishPicture(int cropRight, int cropBottom);

  bool FAlpha;
  TVideoPacking FPacking;
  int FWidth, FHeight;  // the stream's declared size, when the frames carry no crop
  TVp6Stream FColour, FAlphaStream;
  bool FHaveAlpha = false;
  TYuvFrame FOutput;
};

}  // namespace video
