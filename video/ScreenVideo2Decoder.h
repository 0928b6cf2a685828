// Screen Video 2 (FLV codec 6): Screen Video's tiles with a per-tile format byte. A
// tile is 24-bit BGR or the 15/7-bit hybrid (one byte for a colour of the default
// palette, two for a 15-bit colour); it may carry only a band of changed rows, and its
// zlib data may continue a stream primed with the tile's bytes of the last key frame.
// A coded tile of an inter frame is coded against the same tile of the key image: the
// last key frame, or the key image a frame carries after its own tiles. A frame may
// replace the 7-bit palette.
#pragma once

#include "video/VideoDecoder.h"

#include <array>
#include <vector>

namespace video {

struct TScreenVideoHeader;

class TScreenVideo2Decoder final : public IVideoDecoder {
 public:
  TScreenVideo2Decoder();
  TVideoCodec Codec() const override { return TVideoCodec::ScreenVideo2; }
  TDecodeStatus Decode(const uint8_t* data, size_t size) override;
  const raster::TBitmap& Picture() override { return FPicture; }
  void Reset() override;
  // Every tile present and coded on its own.
  bool IsKeyFrame(const uint8_t* data, size_t size) const override;

 private:
  enum class TBlocks { Ok, Damaged, Cut };  // ordered by severity
  bool ReadPalette(const uint8_t* data, size_t size);
  // One set of blocks into `target`; coded tiles start from `base` when given, and whole
  // ones become the tiles' priming data when `keepKey`.
  TBlocks DecodeBlocks(const uint8_t* data, size_t size, size_t& at, const TScreenVideoHeader& h,
                       raster::TBitmap& target, const raster::TBitmap* base, bool keepKey);
  bool DecodeTile(const uint8_t* data, size_t size, int tile, int x0, int y0, int tw, int th, raster::TBitmap& target,
                  const raster::TBitmap* base, bool keepKey);

  raster::TBitmap FPicture, FKeyPicture;
  bool FHavePicture = false;
  std::vector<std::vector<uint8_t>> FKeyTiles;  // each tile's inflated bytes in the last key frame
  std::vector<uint8_t> FTile;
  std::array<uint32_t, 128> FPalette{};  // 0xRRGGBB
};

}  // namespace video
