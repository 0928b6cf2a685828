// The FLV player movie that TFlashFilePlayer loads, driven natively through its
// ExternalInterface callbacks as the control sends them, on an FLV that ffmpeg encodes
// (Sorenson H.263 with ADPCM sound): the picture is ffmpeg's decoding of the frame due,
// "state" and "position" answer the transport, and the sound reaches the mixer.
#include "FfmpegOracle.h"
#include "movie/MovieEngine.h"
#include "movieplayer/FlvPlayerMovie.h"
#include "script/MovieBridge.h"
#include "sound/SoundEngine.h"
#include "tests/movie/MovieTestUtil.h"
#include "video/FlvNetStream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int kW = 120, kH = 90;

std::string Invoke(const std::string& name, const std::string& args = "") {
  return "<invoke name=\"" + name + "\" returntype=\"xml\"><arguments>" + args + "</arguments></invoke>";
}

struct StreamSound final : video::IStreamSoundOutput {
  sound::TSoundEngine engine;
  sound::TSoundEngine* StreamSoundEngine() override { return &engine; }
};

TEST(FlvPlayerMovie, PlaysAnFfmpegFlvThroughItsCallbacks) {
  if (!video_test::HaveFfmpeg())
    GTEST_SKIP() << "ffmpeg is not installed";
  const std::string flv = video_test::FixtureDir() + "/player-pattern.flv";
  ASSERT_TRUE(video_test::RunFfmpeg("-f lavfi -i testsrc=size=120x90:rate=10 -f lavfi -i "
                                    "sine=frequency=440:sample_rate=22050 -t 2 -c:v flv -q:v 3 -c:a adpcm_swf " +
                                    flv));
  const std::vector<uint8_t> rgba = video_test::DecodeWithFfmpeg(flv, "rgba");
  const size_t frameBytes = size_t(kW) * kH * 4;
  ASSERT_GE(rgba.size(), frameBytes * 20);

  StreamSound sound;
  video::TFlvStreamSource source(
      [&](const std::string& url, video::IUrlBytes& to) -> std::unique_ptr<video::IUrlFetch> {
        if (url != flv)
          return nullptr;
        const std::vector<uint8_t> bytes = video_test::ReadFile(url);
        to.Data(bytes.data(), bytes.size());
        to.End(true);
        return std::make_unique<video::IUrlFetch>();
      },
      &sound);
  movie::TMovieEngine engine;
  script::TMovieBridge bridge(engine);
  bridge.SetNetStreamSource(&source);
  ASSERT_TRUE(engine.Load(BuildFlvPlayerMovie()));
  script::TScriptEngine& scripts = bridge.Scripts();
  scripts.CallFunction(Invoke("load", "<string>" + flv + "</string><number>120</number><number>90</number>"));
  engine.Advance();
  EXPECT_EQ(scripts.CallFunction(Invoke("state")), "<false/>");
  EXPECT_EQ(scripts.CallFunction(Invoke("position")), "<number>0</number>");

  // The picture at the top left is ffmpeg's decoding of the frame due.
  auto expectFrame = [&](size_t index) {
    const movie::TFramebuffer fb = movietest::Render(engine, 200, 200);
    std::vector<uint8_t> ours;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const auto c = movietest::At(fb, x, y);
        ours.insert(ours.end(), {c.r, c.g, c.b, uint8_t(255)});
      }
    EXPECT_GT(video_test::Psnr(ours.data(), rgba.data() + index * frameBytes, frameBytes), 30) << "frame " << index;
  };
  expectFrame(0);

  scripts.CallFunction(Invoke("play"));
  EXPECT_EQ(scripts.CallFunction(Invoke("state")), "<true/>");
  // 25 fps with the sound mixed along: 1 s of sound heard makes frame 10 due.
  std::vector<int16_t> mix(441 * 2 * 4);
  for (int f = 0; f < 25; ++f) {
    sound.engine.Mix(mix.data(), 441 * 4);
    engine.Advance();
  }
  const std::string at = scripts.CallFunction(Invoke("position"));
  EXPECT_TRUE(at == "<number>1</number>" || at.starts_with("<number>0.9")) << at;
  bool sounded = false;
  for (int16_t s : mix)
    sounded |= s != 0;
  EXPECT_TRUE(sounded) << "the stream's sound did not reach the mixer";

  scripts.CallFunction(Invoke("pause"));
  EXPECT_EQ(scripts.CallFunction(Invoke("state")), "<false/>");
  scripts.CallFunction(Invoke("seek", "<number>0.5</number>"));
  EXPECT_EQ(scripts.CallFunction(Invoke("position")), "<number>0</number>");  // the only key frame
  expectFrame(0);
  scripts.CallFunction(Invoke("stop"));
  EXPECT_EQ(scripts.CallFunction(Invoke("state")), "<false/>");
}

}  // namespace
