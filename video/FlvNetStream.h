// Script-played FLV streams (NetStream): the bytes come from the host's loading path as
// they arrive, pictures are decoded by time and the sound goes to the sound engine,
// whose clock then decides which picture is due.
#pragma once

#include "movie/MovieNetStream.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sound {
class TSoundEngine;
}

namespace video {

// Receives the bytes of one URL.
class IUrlBytes {
 public:
  virtual void Data(const uint8_t* data, size_t size) = 0;
  // No more bytes: `ok` when all of them came.
  virtual void End(bool ok) = 0;

 protected:
  ~IUrlBytes() = default;
};

// One fetch under way. Its end cancels it: the receiver hears nothing more.
class IUrlFetch {
 public:
  virtual ~IUrlFetch() = default;
  // A fetch that reads in steps delivers its next piece here; false when nothing came.
  virtual bool Pump() { return false; }
  // The whole size when the host knows it, else 0.
  virtual uint64_t Size() const { return 0; }
};

// The host's loading path: null when it refuses the URL. The receiver may hear of data
// (even of the end) before this returns.
using TFetchUrl = std::function<std::unique_ptr<IUrlFetch>(const std::string& url, IUrlBytes& receiver)>;

// Where the streams' sound goes.
class IStreamSoundOutput {
 public:
  virtual ~IStreamSoundOutput() = default;
  // The engine to mix into, its output running; null: no sound, and pictures follow
  // the movie's clock.
  virtual sound::TSoundEngine* StreamSoundEngine() = 0;
  // Sound mixed but not heard yet, in milliseconds.
  virtual double StreamLatencyMs() const { return 0; }
};

class TFlvNetStream;

class TFlvStreamSource final : public movie::IMovieNetStreamSource {
 public:
  explicit TFlvStreamSource(TFetchUrl fetch, IStreamSoundOutput* sound = nullptr);
  ~TFlvStreamSource() override;

  std::shared_ptr<movie::IMovieNetStream> NewStream() override;
  // Some stream wants updates (the host keeps its clock running for it).
  bool AnyActive();

 private:
  TFetchUrl FFetch;
  IStreamSoundOutput* FSound;
  std::vector<std::weak_ptr<TFlvNetStream>> FStreams;
};

}  // namespace video
