// TFlashFilePlayer in FLV mode with the real component mapped from memory, as the
// player maps it: an FLV that ffmpeg encoded from a test pattern (at build time) plays
// through the FLV player movie, and Playing, Position and the picture follow the
// transport. Under Wine, in the component's own window.
#include "base/MemoryStream.h"
#include "movieplayer/FlashFilePlayer.h"
#include "tests/component/ComponentTestSupport.h"
#include "video/FlvDemuxer.h"
#include "video/VideoDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <vector>

namespace {

std::filesystem::path FixtureFlv() {
  wchar_t buffer[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, buffer, MAX_PATH);
  return std::filesystem::path(buffer).parent_path() / L"pattern.flv";
}

// How many pixels of two pictures of the same size differ; -1 for different sizes.
long Differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  if (a.size() != b.size()) return -1;
  long n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += (a[i] & 0xFFFFFF) != (b[i] & 0xFFFFFF);
  return n;
}

size_t Colours(const std::vector<uint32_t>& p) {
  std::set<uint32_t> seen;
  for (uint32_t c : p) seen.insert(c & 0xFFFFFF);
  return seen.size();
}

// PSNR in dB over the colour channels of two pictures of the same size.
double Psnr(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  if (a.size() != b.size() || a.empty()) return 0;
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i)
    for (int shift = 0; shift < 24; shift += 8) {
      const double d = double((a[i] >> shift) & 255) - double((b[i] >> shift) & 255);
      sum += d * d;
    }
  const double mse = sum / double(a.size() * 3);
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// The first picture of the file as the portable decoder makes it, 0xRRGGBB rows top down.
std::vector<uint32_t> NativeFirstPicture(const std::filesystem::path& flv, int* width, int* height) {
  std::ifstream in(flv, std::ios::binary);
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  video::TFlvDemuxer demuxer;
  demuxer.Append(file.data(), file.size());
  demuxer.EndData();
  for (const auto& tag : demuxer.Tags()) {
    if (tag.type != video::TFlvTagType::Video || tag.dataSize < 2) continue;
    const uint8_t* body = demuxer.Body(tag);
    auto decoder = video::MakeVideoDecoder(body[0] & 15, video::TVideoPacking::Flv);
    decoder->Decode(body + 1, tag.dataSize - 1);
    const raster::TBitmap& p = decoder->Picture();
    *width = p.Width();
    *height = p.Height();
    std::vector<uint32_t> out;
    for (int y = 0; y < p.Height(); ++y) out.insert(out.end(), p.Row(y), p.Row(y) + p.Width());
    return out;
  }
  return {};
}

class FlvRealComponent : public testing::Test {
 protected:
  FlvRealComponent() : Form(MakeComponent<TForm>()) { Form->SetBounds(0, 0, 640, 480); }
  ~FlvRealComponent() override {
    if (Player) TComponent::Free(Player);
    Form.reset();
  }
  std::vector<uint32_t> Picture() {
    int w = 0, h = 0;
    std::vector<uint32_t> p = FramePixels(*Player, &w, &h);
    // The video's corner: the FLV player movie shows it at the top left of its stage.
    std::vector<uint32_t> corner;
    for (int y = 0; y < std::min(h, 90); ++y)
      for (int x = 0; x < std::min(w, 120); ++x) corner.push_back(p[size_t(y) * size_t(w) + size_t(x)]);
    return corner;
  }

  // A SWF first (the FLV takes its frame size and rate: 120 x 90 at 24 fps), then the
  // fixture; false when the fixture is missing.
  bool LoadFixture() {
    const std::filesystem::path flv = FixtureFlv();
    if (!std::filesystem::exists(flv)) return false;
    Player = TComponent::Create<TFlashFilePlayer>(Form.get());
    Player->SetParent(Form.get());
    Player->SetBounds(0, 0, 120, 90);
    Player->HandleNeeded();
    const TBytes swf = MovingSquareMovie(2);
    TMemoryStream stream;
    stream.WriteBuffer(swf.data(), static_cast<int64_t>(swf.size()));
    EXPECT_EQ(Player->Load(stream), S_OK);
    EXPECT_TRUE(PumpUntil([&] { return Player->GetReadyState() == 4; }));
    EXPECT_EQ(Player->Load(flv.wstring()), S_OK);
    return true;
  }

  TComponentProvider Provider;
  TComponentPtr<TForm> Form;
  TFlashFilePlayer* Player = nullptr;
};

TEST_F(FlvRealComponent, AnFlvPlaysPausesAndSeeksThroughTheFlvPlayerMovie) {
  if (!LoadFixture()) GTEST_SKIP() << "no pattern.flv (ffmpeg was not there at build time)";
  EXPECT_TRUE(Player->MovieFlv());
  // Loaded paused on the first frame, which shows.
  ASSERT_TRUE(PumpUntil([&] { return Colours(Picture()) > 8; }, 10)) << "the first picture did not show";
  EXPECT_FALSE(Player->Playing());
  EXPECT_EQ(Player->Position(), 0);
  const std::vector<uint32_t> first = Picture();

  Player->Play();
  EXPECT_TRUE(Player->Playing());
  ASSERT_TRUE(PumpUntil([&] { return Player->Position() >= 24; }, 15)) << "the position did not move";
  const std::vector<uint32_t> later = Picture();
  EXPECT_GT(Differing(first, later), 100) << "the picture did not change while playing";

  // Paused: the position and the picture hold.
  Player->SetPlaying(false);
  EXPECT_FALSE(Player->Playing());
  const int32_t held = Player->Position();
  PumpUntil([] { return false; }, 0.5);
  EXPECT_EQ(Player->Position(), held);
  EXPECT_EQ(Differing(Picture(), Picture()), 0);

  // Back to the start: the first picture again, at once.
  Player->Rewind();
  EXPECT_EQ(Player->Position(), 0);
  ASSERT_TRUE(PumpUntil([&] { return Differing(Picture(), first) < 50; }, 5)) << "rewinding did not show the start";

  // Stop ends the stream; the control is not playing.
  Player->Stop();
  EXPECT_FALSE(Player->Playing());
}

// The paused first frame in the component's window, as printed from the window, against
// the portable decoder's picture of the same frame. The video is drawn at its own size
// and position (today pixel for pixel the same); 40 dB (an average error near 2.5 levels)
// leaves room for a drawing's rounding and still fails a shifted, scaled, wrongly
// converted or missing picture (each lands well under 30 dB on this test pattern).
TEST_F(FlvRealComponent, TheWindowShowsTheDecodedFrame) {
  if (!LoadFixture()) GTEST_SKIP() << "no pattern.flv (ffmpeg was not there at build time)";
  int w = 0, h = 0;
  const std::vector<uint32_t> native = NativeFirstPicture(FixtureFlv(), &w, &h);
  ASSERT_EQ(w, 120);
  ASSERT_EQ(h, 90);
  const auto shown = [&] {
    std::vector<uint32_t> p = PrintedPixels(Player->WindowHandle(), 120, 90);
    for (uint32_t& c : p) c &= 0xFFFFFF;
    return p;
  };
  std::vector<uint32_t> want = native;
  for (uint32_t& c : want) c &= 0xFFFFFF;
  ASSERT_TRUE(PumpUntil([&] { return Colours(shown()) > 8; }, 10)) << "the first picture did not show";
  const double psnr = Psnr(shown(), want);
  EXPECT_GE(psnr, 40.0) << "the window's picture is not the decoded frame";
  // A picture one pixel off lands far below the threshold.
  std::vector<uint32_t> shifted(want.size());
  for (size_t i = 0; i + 1 < want.size(); ++i) shifted[i + 1] = want[i];
  EXPECT_LT(Psnr(shown(), shifted), 30.0);
}

// The sound reaches the device, and the picture follows what the device has taken
// (the test's device takes it faster than real time), never what is only mixed.
TEST_F(FlvRealComponent, TheSoundIsHeardAndItsClockLeadsThePicture) {
  const char* sink = std::getenv("KAVRIN_AUDIO_SINK");
  if (!sink) GTEST_SKIP() << "no audio sink in this environment";
  if (!LoadFixture()) GTEST_SKIP() << "no pattern.flv (ffmpeg was not there at build time)";
  const auto heardSeconds = [&] {
    std::error_code ec;
    const auto bytes = std::filesystem::file_size(sink, ec);
    return ec ? 0.0 : double(bytes) / 4 / 44100;  // 16-bit stereo at 44.1 kHz
  };
  Player->Play();
  for (int i = 0; i < 10; ++i) {
    PumpUntil([] { return false; }, 0.05);
    const double shown = Player->Position() / 24.0, heard = heardSeconds();
    EXPECT_LE(shown, heard + 0.1) << "the picture ran ahead of the sound";
  }
  ASSERT_TRUE(PumpUntil([&] { return Player->Position() >= 24; }, 15)) << "the position did not move";
  std::ifstream in(sink, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(std::any_of(bytes.begin(), bytes.end(), [](char b) { return b != 0; })) << "the sink holds silence";
  Player->Stop();
}

}  // namespace
