#include "video/VideoDecoder.h"

#include "video/ScreenVideo2Decoder.h"
#include "video/ScreenVideoDecoder.h"
#include "video/SorensonDecoder.h"
#include "video/Vp6Decoder.h"

#include <string>

namespace video {

namespace {

const char* CodecName(uint8_t codec) {
  switch (codec) {
    case 1: return "JPEG";
    case 2: return "Sorenson H.263";
    case 3: return "Screen Video";
    case 4: return "On2 VP6";
    case 5: return "On2 VP6 with alpha";
    case 6: return "Screen Video 2";
    case 7: return "H.264";
    default: return "unknown";
  }
}

// Stands in for a codec without a decoder: a grey picture, so the video's place on the
// stage shows that something is there, and one line saying what.
class TUnsupportedDecoder final : public IVideoDecoder {
 public:
  TUnsupportedDecoder(uint8_t codec, int width, int height) : FCodec(codec) {
    const bool sized = width > 0 && height > 0 && width <= 4096 && height <= 4096;
    FPicture.Resize(sized ? width : 160, sized ? height : 120);
    FPicture.Clear(raster::TRGBA{128, 128, 128, 255});
    FDiagnostic = "video codec " + std::to_string(codec) + " (" + CodecName(codec) + ") is not supported";
  }
  TVideoCodec Codec() const override { return TVideoCodec(FCodec); }
  TDecodeStatus Decode(const uint8_t*, size_t) override { return TDecodeStatus::Refused; }
  const raster::TBitmap& Picture() override { return FPicture; }
  void Reset() override {}
  bool IsKeyFrame(const uint8_t*, size_t) const override { return true; }

 private:
  uint8_t FCodec;
  raster::TBitmap FPicture;
};

}  // namespace

const raster::TBitmap& TYuvVideoDecoder::Picture() {
  if (FOutput && !FConverted) {
    YuvToBgra(*FOutput, FPicture);
    FConverted = true;
  }
  return FPicture;
}

bool IsSupportedCodec(uint8_t codec) {
  return codec == uint8_t(TVideoCodec::SorensonH263) || codec == uint8_t(TVideoCodec::ScreenVideo) ||
         codec == uint8_t(TVideoCodec::ScreenVideo2) || codec == uint8_t(TVideoCodec::Vp6) ||
         codec == uint8_t(TVideoCodec::Vp6Alpha);
}

std::unique_ptr<IVideoDecoder> MakeVideoDecoder(uint8_t codec, TVideoPacking packing, int width, int height) {
  switch (TVideoCodec(codec)) {
    case TVideoCodec::SorensonH263:
      return std::make_unique<TSorensonDecoder>();
    case TVideoCodec::ScreenVideo:
      return std::make_unique<TScreenVideoDecoder>();
    case TVideoCodec::ScreenVideo2:
      return std::make_unique<TScreenVideo2Decoder>();
    case TVideoCodec::Vp6:
    case TVideoCodec::Vp6Alpha:
      return std::make_unique<TVp6Decoder>(codec == uint8_t(TVideoCodec::Vp6Alpha), packing, width, height);
    default:
      return std::make_unique<TUnsupportedDecoder>(codec, width, height);
  }
}

}  // namespace video
