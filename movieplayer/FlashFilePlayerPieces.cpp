// A movie handed to the component in pieces from where it lies: the first piece at
// once, the rest on a timer, whose messages come after paints and input, so the first
// frame is on the screen while a large movie is still going in.
#include "movieplayer/FlashFilePlayer.h"

#include "base/BytesViewStream.h"
#include "framework/Timer.h"

#include <algorithm>
#include <utility>

namespace {

// The first piece holds the header and, for most movies, the first frame's tags.
constexpr size_t kFirstPiece = 1 << 20;
// Later pieces: large enough that a 100 MB movie is in within a few dozen ticks,
// small enough that a tick stays short beside a frame.
constexpr size_t kLaterPiece = 8 << 20;
constexpr unsigned kPieceIntervalMs = 1;

}  // namespace

HRESULT TFlashFilePlayer::LoadInPieces(std::shared_ptr<const void> owner, const uint8_t* data, size_t size) {
  try {
    TBytesViewStream view(data, size);
    const HRESULT r = ReadHeader(&view, nullptr, false);
    if (FAILED(r)) return r;
    StopHandOver();
    ReleaseTmpCopy();
    FPiecesSink = PutMovieUsingStream();
    FPiecesOwner = std::move(owner);
    FPiecesData = data;
    FPiecesSize = size;
    FPiecesDone = std::min(size, kFirstPiece);
    const unsigned load = FPiecesLoad;
    FPiecesSink->WriteBuffer(data, static_cast<int64_t>(FPiecesDone));
    if (load != FPiecesLoad) return r;  // a handler of the component's events loaded another
    FMovieLen = GetTotalFrames();
    FFlashFilename = L"stream";
    FIsFLV = false;
    FFileSize = static_cast<int64_t>(size);
    if (FPiecesDone == size) {
      StopHandOver();
    } else {
      // Kept for the control's life: a timer is not freed from inside its own tick.
      if (!FPiecesTimer) {
        FPiecesTimer = TComponent::Create<TTimer>(this);
        FPiecesTimer->SetEnabled(false);
        FPiecesTimer->SetInterval(kPieceIntervalMs);
        FPiecesTimer->OnTimer = [this](TComponent*) { HandOverPieces(); };
      }
      FPiecesTimer->SetEnabled(true);
    }
    return r;
  } catch (...) {
    StopHandOver();
    return E_UNEXPECTED;
  }
}

void TFlashFilePlayer::HandOverPieces() {
  if (!FPiecesSink) return;
  const unsigned load = FPiecesLoad;
  try {
    const size_t n = std::min(kLaterPiece, FPiecesSize - FPiecesDone);
    FPiecesSink->WriteBuffer(FPiecesData + FPiecesDone, static_cast<int64_t>(n));
    if (load != FPiecesLoad) return;  // another movie came in from inside the write
    FPiecesDone += n;
  } catch (...) {
    // The component let go of this movie (another one came, or it failed to read it).
    if (load != FPiecesLoad) return;
    FPiecesDone = FPiecesSize;
  }
  if (FPiecesDone >= FPiecesSize) StopHandOver();
}

void TFlashFilePlayer::StopHandOver() {
  if (FPiecesTimer) FPiecesTimer->SetEnabled(false);
  if (!FPiecesSink && !FPiecesOwner) return;
  ++FPiecesLoad;
  // Letting go of the sink ends the data; the bytes may go only after that.
  std::unique_ptr<TStream> sink = std::move(FPiecesSink);
  try {
    sink.reset();
  } catch (...) {
  }
  FPiecesOwner.reset();
  FPiecesData = nullptr;
  FPiecesSize = FPiecesDone = 0;
}
