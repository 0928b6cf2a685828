// TFlashFilePlayer in SWF mode with the real component mapped from memory: paused, the
// component's frame timer is held back (its frame number stands still however long
// messages run), a position set while paused shows that frame at once, and playing
// again moves on; a large projector's movie plays from its temporary copy, which goes
// with the movie; a movie handed over in pieces shows its first frame before the rest
// is in. Under Wine, in the component's own window.
#include "base/MemoryStream.h"
#include "movieplayer/FlashFilePlayer.h"
#include "swf/TmpsManager.h"
#include "tests/component/ComponentTestSupport.h"

#include <filesystem>
#include <fstream>
#include <memory>

namespace {

class SwfRealComponent : public testing::Test {
 protected:
  SwfRealComponent() : Form(MakeComponent<TForm>()) { Form->SetBounds(0, 0, 640, 480); }
  ~SwfRealComponent() override {
    if (Player) TComponent::Free(Player);
    Form.reset();
  }
  // A 120 x 90 player on the form, its window made.
  void CreatePlayer() {
    Player = TComponent::Create<TFlashFilePlayer>(Form.get());
    Player->SetParent(Form.get());
    Player->SetBounds(0, 0, 120, 90);
    Player->HandleNeeded();
  }
  void Load(const TBytes& swf) {
    CreatePlayer();
    TMemoryStream stream;
    stream.WriteBuffer(swf.data(), static_cast<int64_t>(swf.size()));
    ASSERT_EQ(Player->Load(stream), S_OK);
    ASSERT_TRUE(PumpUntil([&] { return Player->GetReadyState() == 4; }));
  }
  int Drawn(const TBytes& swf, int frame) {
    int w = 0, h = 0;
    const std::vector<uint32_t> shown = FramePixels(*Player, &w, &h);
    return DifferingPixels(shown, EnginePicture(swf, frame, w, h));
  }

  TComponentProvider Provider;
  TComponentPtr<TForm> Form;
  TFlashFilePlayer* Player = nullptr;
};

TEST_F(SwfRealComponent, PausedTheFrameStandsAndAPositionShowsAtOnce) {
  const TBytes swf = MovingSquareMovie(40);
  Load(swf);
  Player->Play();
  ASSERT_TRUE(PumpUntil([&] { return Player->Position() >= 3; }, 5)) << "the movie did not play";

  Player->SetPlaying(false);
  const int32_t held = Player->Position();
  // Half a second is twelve frames at 24 fps: none of them may come.
  PumpUntil([] { return false; }, 0.5);
  EXPECT_EQ(Player->Position(), held) << "the paused component still got its timer";
  EXPECT_FALSE(Player->Playing());

  Player->SetPosition(7);
  EXPECT_EQ(Player->Position(), 7);
  EXPECT_EQ(Drawn(swf, 7), 0) << "frame 7 is not what the window shows";
  PumpUntil([] { return false; }, 0.3);
  EXPECT_EQ(Player->Position(), 7);

  Player->Play();
  EXPECT_TRUE(PumpUntil([&] { return Player->Position() > 7; }, 5)) << "playing again did not move on";
}

// A projector: a program, the movie, then the tag and the movie's size.
TBytes Projector(const TBytes& movie) {
  TBytes exe = {'M', 'Z', 0x90, 0x00};
  exe.resize(1024, 0xCC);
  exe.insert(exe.end(), movie.begin(), movie.end());
  for (uint32_t v : {0xFA123456u, static_cast<uint32_t>(movie.size())})
    for (int shift = 0; shift < 32; shift += 8) exe.push_back(static_cast<uint8_t>(v >> shift));
  return exe;
}

TEST_F(SwfRealComponent, ALargeProjectorPlaysFromItsTemporaryCopy) {
  TmpsManagerUnitInit(false);
  // The movie padded past the size that goes by a temporary file: an unknown tag first,
  // which the component skips.
  TBytes swf = MovingSquareMovie(10);
  const size_t pad = 0x80000;
  const size_t firstTag = 8 + (5 + 4 * (swf[8] >> 3) + 7) / 8 + 4;  // after the stage, rate and count
  TBytes tag = {0xFF, 0x3F, uint8_t(pad), uint8_t(pad >> 8), uint8_t(pad >> 16), uint8_t(pad >> 24)};
  tag.resize(tag.size() + pad, 0x55);
  swf.insert(swf.begin() + static_cast<std::ptrdiff_t>(firstTag), tag.begin(), tag.end());
  const uint32_t length = static_cast<uint32_t>(swf.size());
  for (int i = 0; i < 4; ++i) swf[4 + i] = static_cast<uint8_t>(length >> (8 * i));
  const std::filesystem::path exe = std::filesystem::temp_directory_path() / L"kavrin-projector-test.exe";
  const TBytes bytes = Projector(swf);
  std::ofstream(exe, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));

  CreatePlayer();
  ASSERT_EQ(Player->Load(exe.wstring()), S_OK);
  const size_t copies = GlobalTmpsManager->Count();
  EXPECT_EQ(copies, 1u) << "the movie did not go by a temporary file";
  ASSERT_TRUE(PumpUntil([&] { return Player->GetReadyState() == 4; })) << "the component did not load the copy";
  EXPECT_EQ(Player->GetTotalFrames(), 10);
  Player->SetPosition(4);
  EXPECT_EQ(Drawn(swf, 4), 0) << "frame 4 of the copy is not what the window shows";
  Player->Unload();
  EXPECT_EQ(GlobalTmpsManager->Count(), 0u) << "the copy outlived its movie";
  TComponent::Free(Player);
  Player = nullptr;
  TmpsManagerUnitFinal();
  std::error_code ec;
  std::filesystem::remove(exe, ec);
}

// The movie with `pad` bytes of a tag the component skips after its first frame, as a
// large movie carries its later parts (the file length follows).
TBytes PaddedAfterFirstFrame(TBytes swf, size_t pad) {
  size_t at = 8 + (5 + 4 * (swf[8] >> 3) + 7) / 8 + 4;  // after the stage, rate and count
  for (;;) {
    const unsigned head = swf[at] | swf[at + 1] << 8;
    size_t length = head & 0x3F, next = at + 2;
    if (length == 0x3F) {
      length = swf[at + 2] | swf[at + 3] << 8 | swf[at + 4] << 16 | size_t(swf[at + 5]) << 24;
      next += 4;
    }
    at = next + length;
    if (head >> 6 == 1) break;  // ShowFrame
  }
  TBytes tag = {0xFF, 0x3F, uint8_t(pad), uint8_t(pad >> 8), uint8_t(pad >> 16), uint8_t(pad >> 24)};
  tag.resize(tag.size() + pad, 0x55);
  swf.insert(swf.begin() + static_cast<std::ptrdiff_t>(at), tag.begin(), tag.end());
  const uint32_t length = static_cast<uint32_t>(swf.size());
  for (int i = 0; i < 4; ++i) swf[4 + i] = static_cast<uint8_t>(length >> (8 * i));
  return swf;
}

TEST_F(SwfRealComponent, AMovieInPiecesShowsItsFirstFrameBeforeTheRestIsIn) {
  const TBytes swf = PaddedAfterFirstFrame(MovingSquareMovie(10), 6 << 20);
  auto bytes = std::make_shared<TBytes>(swf);
  const std::weak_ptr<TBytes> kept = bytes;
  CreatePlayer();
  ASSERT_EQ(Player->LoadInPieces(bytes, bytes->data(), bytes->size()), S_OK);
  bytes.reset();

  // No message has run yet: only the first piece is in, and it holds the first frame.
  EXPECT_TRUE(Player->HandingOver());
  EXPECT_NE(Player->GetReadyState(), 4) << "the whole movie went in at once";
  EXPECT_EQ(Player->GetTotalFrames(), 10);
  EXPECT_EQ(Player->MovieFileSize(), int64_t(swf.size()));
  EXPECT_EQ(Drawn(swf, 0), 0) << "the first frame is not on the screen while the rest goes in";

  ASSERT_TRUE(PumpUntil([&] { return Player->GetReadyState() == 4; })) << "the rest did not follow";
  EXPECT_FALSE(Player->HandingOver());
  EXPECT_TRUE(kept.expired()) << "the bytes were kept after the hand-over";
  Player->SetPosition(9);
  EXPECT_EQ(Drawn(swf, 9), 0) << "the last frame is not what the window shows";
}

TEST_F(SwfRealComponent, AnotherMovieEndsAHandOverAndLetsGoOfItsBytes) {
  auto bytes = std::make_shared<TBytes>(PaddedAfterFirstFrame(MovingSquareMovie(10), 6 << 20));
  const std::weak_ptr<TBytes> kept = bytes;
  CreatePlayer();
  ASSERT_EQ(Player->LoadInPieces(bytes, bytes->data(), bytes->size()), S_OK);
  bytes.reset();
  ASSERT_TRUE(Player->HandingOver());

  const TBytes next = MovingSquareMovie(5);
  TMemoryStream stream;
  stream.WriteBuffer(next.data(), static_cast<int64_t>(next.size()));
  ASSERT_EQ(Player->Load(stream), S_OK);
  EXPECT_FALSE(Player->HandingOver());
  EXPECT_TRUE(kept.expired()) << "the first movie's bytes outlived its hand-over";
  ASSERT_TRUE(PumpUntil([&] { return Player->GetReadyState() == 4; }));
  EXPECT_EQ(Player->GetTotalFrames(), 5);
  Player->SetPosition(3);
  EXPECT_EQ(Drawn(next, 3), 0);
}

}  // namespace
