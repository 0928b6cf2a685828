// Our VP6 decoder against ffmpeg's on files made by the test encoder: every frame of
// the colour planes (and of the alpha plane for codec 5) within 45 dB of ffmpeg's.
#include "tests/video/FfmpegOracle.h"
#include "tests/video/FlvWriter.h"
#include "tests/video/Vp6Encoder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace video_test;

// A moving pattern with smooth areas, edges and detail; `alpha` fills the plane with
// a moving round mask instead of colour.
TSourcePicture Pattern(int width, int height, int t, bool alpha) {
  TSourcePicture p;
  p.width = width;
  p.height = height;
  const int cw = (width + 1) / 2, ch = (height + 1) / 2;
  p.y.resize(size_t(width) * height);
  p.u.resize(size_t(cw) * ch);
  p.v.resize(size_t(cw) * ch);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      double v;
      if (alpha) {
        const double dx = x - width / 2.0 - 2 * t, dy = y - height / 2.0 + t;
        v = 255 - 4 * std::sqrt(dx * dx + dy * dy);
      } else {
        v = 128 + 60 * std::sin((x + 2.5 * t) / 6.0) + 40 * std::cos((y - 1.5 * t) / 5.0);
        if (((x + 3 * t) / 12 + (y + t) / 10) % 3 == 0)
          v += 50;
      }
      p.y[size_t(y) * width + x] = uint8_t(std::clamp(v, 0.0, 255.0));
    }
  for (int y = 0; y < ch; ++y)
    for (int x = 0; x < cw; ++x) {
      p.u[size_t(y) * cw + x] = uint8_t(std::clamp(128 + 3 * (x - t) - 2 * y, 16, 240));
      p.v[size_t(y) * cw + x] = uint8_t(std::clamp(200 - 4 * y + int(20 * std::sin(x / 3.0 + t)), 16, 240));
    }
  return p;
}

struct TVp6Case {
  const char* name;
  uint8_t codec;
  int mbWidth, mbHeight;
  uint8_t crop;  // FLV adjustment byte: columns and rows cut from the right and bottom
  int frames;
  TVp6EncodeOptions options;
};

std::string WriteVp6Flv(const TVp6Case& c) {
  const int width = c.mbWidth * 16 - (c.crop >> 4), height = c.mbHeight * 16 - (c.crop & 15);
  TVp6Encoder colour(c.mbWidth, c.mbHeight, c.options), alpha(c.mbWidth, c.mbHeight, c.options);
  TFlvWriter flv(1);
  for (int i = 0; i < c.frames; ++i) {
    std::vector<uint8_t> frame = colour.Encode(Pattern(width, height, i, false));
    const bool key = !(frame[0] & 0x80);
    std::vector<uint8_t> payload{c.crop};
    if (c.codec == 5) {
      const std::vector<uint8_t> a = alpha.Encode(Pattern(width, height, i, true));
      payload.insert(payload.end(), {uint8_t(frame.size() >> 16), uint8_t(frame.size() >> 8), uint8_t(frame.size())});
      payload.insert(payload.end(), frame.begin(), frame.end());
      payload.insert(payload.end(), a.begin(), a.end());
    } else {
      payload.insert(payload.end(), frame.begin(), frame.end());
    }
    flv.Video(uint32_t(i * 40), key ? 1 : 2, c.codec, payload);
  }
  const std::string path = FixtureDir() + "/" + c.name + ".flv";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(flv.out.data()), std::streamsize(flv.out.size()));
  return path;
}

class Vp6Oracle : public ::testing::TestWithParam<TVp6Case> {};

TEST_P(Vp6Oracle, EveryFrameMatchesFfmpeg) {
  if (!HaveFfmpeg())
    GTEST_SKIP() << "ffmpeg is not installed: the decoder's oracle is missing (scripts/setup.sh installs it)";
  const TVp6Case& c = GetParam();
  const std::string flv = WriteVp6Flv(c);
  const bool withAlpha = c.codec == 5;
  const std::vector<uint8_t> expected = DecodeWithFfmpeg(flv, withAlpha ? "yuva420p" : "yuv420p");
  ASSERT_FALSE(expected.empty()) << "ffmpeg could not decode " << flv;
  TVideoTags tags;
  Demux(ReadFile(flv), tags);
  ASSERT_EQ(tags.video.size(), size_t(c.frames));
  auto decoder = video::MakeVideoDecoder(c.codec, video::TVideoPacking::Flv);
  size_t at = 0;
  double worst = 99;
  for (size_t i = 0; i < tags.video.size(); ++i) {
    const uint8_t* body = tags.demuxer.Body(*tags.video[i]);
    ASSERT_EQ(decoder->Decode(body + 1, tags.video[i]->dataSize - 1), video::TDecodeStatus::Ok)
        << "frame " << i << ": " << decoder->Diagnostic();
    const video::TYuvFrame* yuv = decoder->Yuv();
    ASSERT_NE(yuv, nullptr);
    ASSERT_EQ(yuv->width, c.mbWidth * 16 - (c.crop >> 4));
    ASSERT_EQ(yuv->height, c.mbHeight * 16 - (c.crop & 15));
    std::vector<uint8_t> ours = PackYuv(*yuv);
    if (withAlpha) {
      ASSERT_FALSE(yuv->alpha.empty());
      for (int y = 0; y < yuv->height; ++y)
        ours.insert(ours.end(), yuv->alpha.begin() + ptrdiff_t(y) * yuv->lumaStride,
                    yuv->alpha.begin() + ptrdiff_t(y) * yuv->lumaStride + yuv->width);
    }
    ASSERT_LE(at + ours.size(), expected.size());
    const double psnr = Psnr(ours.data(), expected.data() + at, ours.size());
    worst = std::min(worst, psnr);
    EXPECT_GE(psnr, 45.0) << "frame " << i;
    at += ours.size();
  }
  EXPECT_EQ(at, expected.size());
  RecordProperty("worst_psnr_db", std::to_string(worst));
  std::printf("[ psnr     ] %s: worst frame %.2f dB\n", c.name, worst);
}

TVp6EncodeOptions Options(int version, int profile, bool multiStream, int quant, int keyInterval,
                          int filterMode = 0, int filterSelection = 0) {
  TVp6EncodeOptions o;
  o.filterMode = filterMode;
  o.filterSelection = filterSelection;
  o.version = version;
  o.profile = profile;
  o.multiStream = multiStream;
  o.quant = quant;
  o.keyInterval = keyInterval;
  return o;
}

INSTANTIATE_TEST_SUITE_P(
    Files, Vp6Oracle,
    ::testing::Values(
        // The simple profile: two partitions, loop filter always on, bilinear prediction.
        TVp6Case{"vp6_simple", 4, 4, 3, 0x00, 10, Options(8, 0, false, 40, 10)},
        // The advanced profile in one partition, the loop filter switched per frame, a crop.
        TVp6Case{"vp6_advanced_crop", 4, 5, 4, 0x84, 12, Options(8, 3, false, 36, 6)},
        // An older version with both partitions; coarse and fine quantisers.
        TVp6Case{"vp6_v6_two_partitions", 4, 4, 4, 0x00, 9, Options(6, 3, true, 10, 9)},
        TVp6Case{"vp6_fine", 4, 3, 3, 0x21, 8, Options(8, 0, false, 60, 4)},
        // Bicubic prediction, always and by block.
        TVp6Case{"vp6_bicubic", 4, 5, 4, 0x00, 8, Options(8, 3, false, 40, 8, 1, 5)},
        TVp6Case{"vp6_bicubic_sharp", 4, 5, 4, 0x00, 8, Options(8, 3, false, 40, 8, 1, 14)},
        TVp6Case{"vp6_filter_by_block", 4, 5, 4, 0x00, 8, Options(8, 3, true, 40, 8, 2, 0)},
        TVp6Case{"vp6_v7_bicubic", 4, 4, 3, 0x00, 8, Options(7, 3, false, 40, 8, 1, 0)},
        TVp6Case{"vp6_v7_bilinear", 4, 4, 3, 0x00, 8, Options(7, 3, false, 40, 8, 0, 0)},
        // Codec 5: a second stream carries the alpha plane.
        TVp6Case{"vp6_alpha", 5, 4, 3, 0x00, 8, Options(8, 0, false, 44, 8)}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
