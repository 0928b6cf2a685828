// The VP6 decoder on damaged input, on the SWF packing, and on what it refuses. Frames
// come from the test encoder; ffmpeg is not needed here.
#include "tests/video/Vp6Encoder.h"
#include "video/VideoDecoder.h"

#include <gtest/gtest.h>

namespace {

using namespace video_test;

// Luma climbs by 3 per column and 2 per row, and t lifts the whole ramp, so successive frames
// differ by one level. At 48x32 the largest sample is 40 + 141 + 62 + t = 243 + t, so t can reach
// 12 before uint8_t wraps.
TSourcePicture Gradient(int width, int height, int t) {
  TSourcePicture p;
  p.width = width;
  p.height = height;
  p.y.resize(size_t(width) * height);
  p.u.assign(size_t((width + 1) / 2) * ((height + 1) / 2), 90);
  p.v.assign(p.u.size(), 170);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      p.y[size_t(y) * width + x] = uint8_t(40 + 3 * x + 2 * y + t);
  return p;
}

// Frames of a 3x2 macroblock stream, each with the FLV adjustment byte in front.
std::vector<std::vector<uint8_t>> Frames(int count, TVp6EncodeOptions options, uint8_t crop = 0) {
  // One encoder makes the whole run, so its models and reference pictures carry over and an inter
  // frame decodes correctly only after the frames before it.
  TVp6Encoder encoder(3, 2, options);
  std::vector<std::vector<uint8_t>> out;
  for (int i = 0; i < count; ++i) {
    std::vector<uint8_t> f{crop};
    const std::vector<uint8_t> data = encoder.Encode(Gradient(48, 32, i));
    f.insert(f.end(), data.begin(), data.end());
    out.push_back(f);
  }
  return out;
}

TEST(Vp6Decoder, KeyFramesAndTheirAbsence) {
  // The default key interval is 8, so of these three frames the first is a key frame and the other
  // two are inter frames.
  const auto frames = Frames(3, TVp6EncodeOptions{});
  auto decoder = video::MakeVideoDecoder(4, video::TVideoPacking::Flv);
  EXPECT_TRUE(video::IsSupportedCodec(4));
  EXPECT_TRUE(video::IsSupportedCodec(5));
  EXPECT_TRUE(decoder->IsKeyFrame(frames[0].data(), frames[0].size()));
  EXPECT_FALSE(decoder->IsKeyFrame(frames[1].data(), frames[1].size()));
  // An inter frame has nothing to predict from yet, so the decoder must ask for a key frame and
  // leave no picture behind.
  EXPECT_EQ(decoder->Decode(frames[1].data(), frames[1].size()), video::TDecodeStatus::NeedKeyFrame);
  EXPECT_EQ(decoder->Yuv(), nullptr);
  for (const auto& f : frames)
    EXPECT_EQ(decoder->Decode(f.data(), f.size()), video::TDecodeStatus::Ok) << decoder->Diagnostic();
  ASSERT_NE(decoder->Yuv(), nullptr);
  EXPECT_EQ(decoder->Picture().Width(), 48);
  EXPECT_EQ(decoder->Picture().Height(), 32);
  // Reset must drop the reference pictures too: frame 2 would have decoded just before it, and now
  // needs a key frame again.
  decoder->Reset();
  EXPECT_EQ(decoder->Yuv(), nullptr);
  EXPECT_EQ(decoder->Decode(frames[2].data(), frames[2].size()), video::TDecodeStatus::NeedKeyFrame);
}

// Every cut of every frame, in both profiles: a picture of the right size or a refusal,
// never a read outside the data (the sanitiser builds check that).
TEST(Vp6Decoder, TruncatedFramesDecodeWhatTheyCan) {
  // The encoder writes two partitions for profile 0 and one for profile 3 here, so the cuts fall
  // in both layouts.
  for (int profile : {0, 3}) {
    TVp6EncodeOptions options;
    options.profile = profile;
    // Frames 0 and 2 are key frames, 1 and 3 inter frames, so both kinds get cut.
    options.keyInterval = 2;
    const auto frames = Frames(4, options);
    for (size_t which = 0; which < frames.size(); ++which)
      for (size_t cut = 0; cut < frames[which].size(); cut += 3) {
        auto decoder = video::MakeVideoDecoder(4, video::TVideoPacking::Flv);
        // The earlier frames go in whole, so the cut is the only damage this decoder sees and
        // NeedKeyFrame is not an acceptable answer below.
        for (size_t i = 0; i < which; ++i)
          ASSERT_EQ(decoder->Decode(frames[i].data(), frames[i].size()), video::TDecodeStatus::Ok);
        // The cut starts at 0, which is an empty frame, and stays below the full length.
        const auto status = decoder->Decode(frames[which].data(), cut);
        SCOPED_TRACE("profile " + std::to_string(profile) + " frame " + std::to_string(which) + " cut " +
                     std::to_string(cut));
        if (status == video::TDecodeStatus::Ok || status == video::TDecodeStatus::Damaged) {
          EXPECT_EQ(decoder->Picture().Width(), 48);
          EXPECT_EQ(decoder->Picture().Height(), 32);
        } else {
          EXPECT_EQ(status, video::TDecodeStatus::Refused);
          EXPECT_FALSE(decoder->Diagnostic().empty());
        }
        // The next key frame starts afresh.
        const auto& key = frames[which & ~size_t(1)];
        EXPECT_EQ(decoder->Decode(key.data(), key.size()), video::TDecodeStatus::Ok);
      }
  }
}

TEST(Vp6Decoder, CorruptBytesNeverCrash) {
  const auto frames = Frames(4, TVp6EncodeOptions{});
  // The seed is fixed and carries on through the rounds, so each run of the test repeats the same
  // damage while the rounds differ from one another.
  uint32_t seed = 7;
  for (int round = 0; round < 200; ++round) {
    auto decoder = video::MakeVideoDecoder(4, video::TVideoPacking::Flv);
    // The frame is taken by value, so the damage does not build up in the shared set.
    for (auto f : frames) {
      for (int k = 0; k < 3; ++k) {
        seed = seed * 1664525 + 1013904223;
        // The index runs from 1 to the last byte, which leaves the adjustment byte alone. The mask
        // may be zero, and then that step changes nothing.
        f[1 + (seed >> 8) % (f.size() - 1)] ^= uint8_t(seed >> 24);
      }
      // Any status will do here; what counts is that the call returns and that a picture, if there
      // is one, has a real width.
      decoder->Decode(f.data(), f.size());
      if (decoder->Yuv()) {
        EXPECT_GT(decoder->Picture().Width(), 0);
      }
    }
  }
}

TEST(Vp6Decoder, FlvCropAndSwfDeclaredSize) {
  // The high four bits of the adjustment byte come off the width and the low four off the height:
  // 0x53 takes 5 columns and 3 rows.
  const auto flv = Frames(2, TVp6EncodeOptions{}, 0x53);
  auto decoder = video::MakeVideoDecoder(4, video::TVideoPacking::Flv);
  ASSERT_EQ(decoder->Decode(flv[0].data(), flv[0].size()), video::TDecodeStatus::Ok);
  EXPECT_EQ(decoder->Picture().Width(), 48 - 5);
  EXPECT_EQ(decoder->Picture().Height(), 32 - 3);

  // SWF video frames carry no adjustment byte; the stream's declared size crops.
  auto swf = video::MakeVideoDecoder(4, video::TVideoPacking::Swf, 40, 30);
  for (const auto& f : flv) {
    // Comparing addresses marks the first frame as the key frame, which works because f is a
    // reference into flv.
    EXPECT_TRUE(swf->IsKeyFrame(f.data() + 1, f.size() - 1) == (&f == &flv[0]));
    ASSERT_EQ(swf->Decode(f.data() + 1, f.size() - 1), video::TDecodeStatus::Ok);
  }
  EXPECT_EQ(swf->Picture().Width(), 40);
  EXPECT_EQ(swf->Picture().Height(), 30);
}

TEST(Vp6Decoder, AlphaStream) {
  TVp6EncodeOptions options;
  // Colour and alpha are separate streams, each with its own models and references, so each has
  // its own encoder.
  TVp6Encoder colour(3, 2, options), alpha(3, 2, options);
  const std::vector<uint8_t> c = colour.Encode(Gradient(48, 32, 0));
  TSourcePicture mask = Gradient(48, 32, 0);
  std::fill(mask.y.begin(), mask.y.end(), 0);
  // The edge lies at row 16, on a macroblock boundary, so rows 4 and 28 below are well inside the
  // flat areas.
  std::fill(mask.y.begin(), mask.y.begin() + 48 * 16, 255);  // the top half opaque
  const std::vector<uint8_t> a = alpha.Encode(mask);
  // After the adjustment byte comes the colour length in three bytes, high byte first, which tells
  // the decoder where the alpha data begins.
  std::vector<uint8_t> frame{0, uint8_t(c.size() >> 16), uint8_t(c.size() >> 8), uint8_t(c.size())};
  frame.insert(frame.end(), c.begin(), c.end());
  const size_t colourEnd = frame.size();
  frame.insert(frame.end(), a.begin(), a.end());

  auto decoder = video::MakeVideoDecoder(5, video::TVideoPacking::Flv);
  EXPECT_TRUE(decoder->IsKeyFrame(frame.data(), frame.size()));
  ASSERT_EQ(decoder->Decode(frame.data(), frame.size()), video::TDecodeStatus::Ok) << decoder->Diagnostic();
  const raster::TBitmap& p = decoder->Picture();
  EXPECT_GE(p.Row(4)[10] >> 24, 250u);
  EXPECT_LE(p.Row(28)[10] >> 24, 5u);

  // Without its alpha stream the colour still shows, opaque, and the frame says so.
  auto cut = video::MakeVideoDecoder(5, video::TVideoPacking::Flv);
  EXPECT_EQ(cut->Decode(frame.data(), colourEnd), video::TDecodeStatus::Damaged);
  EXPECT_FALSE(cut->Diagnostic().empty());
  // Row 28 is where the mask is transparent, so 255 here cannot have come from the alpha data.
  EXPECT_EQ(cut->Picture().Row(28)[10] >> 24, 255u);
}

TEST(Vp6Decoder, RefusesHuffmanCodedCoefficients) {
  // A key frame whose first partition sets the Huffman flag: scaling bits, then one.
  TBoolEncoder e;
  // In the simple profile no filter settings stand between the scaling bits and the Huffman flag,
  // so the flag is the third bit.
  e.Bits(0, 2);
  e.Put(true);
  const std::vector<uint8_t> part = e.Finish();
  std::vector<uint8_t> frame{0, 40 << 1, 8 << 3, 0, 10, 2, 3, 2, 3};
  frame[3] = uint8_t(frame.size() + part.size());
  frame.insert(frame.end(), part.begin(), part.end());
  auto decoder = video::MakeVideoDecoder(4, video::TVideoPacking::Flv);
  EXPECT_EQ(decoder->Decode(frame.data(), frame.size()), video::TDecodeStatus::Refused);
  // The message must name Huffman, or a refusal for some other fault in the header would pass as
  // well.
  EXPECT_NE(decoder->Diagnostic().find("Huffman"), std::string::npos);
}

}  // namespace
