// The streaming sound of a movie as the full scan finds it, and its codec table.
#pragma once

#include <cstdint>
#include <string>

class tSoundParametersItem;

// Codec identifiers (the numbers of libavcodec's list).
enum : int32_t {
  CODEC_ID_NONE = 0,
  CODEC_ID_PCM_U16LE = 0x10002,
  CODEC_ID_PCM_U16BE = 0x10003,
  CODEC_ID_ADPCM_SWF = 0x1100D,
  CODEC_ID_MP3 = 0x15001,
  CODEC_ID_NELLYMOSER = 0x15024,
  CODEC_ID_SPEEX = 0x15026,
};

// The platform's WAVEFORMATEX, laid out byte for byte.
#pragma pack(push, 1)
struct tWAVEFORMATEX {
  uint16_t wFormatTag;
  uint16_t nChannels;
  uint32_t nSamplesPerSec;
  uint32_t nAvgBytesPerSec;
  uint16_t nBlockAlign;
  uint16_t wBitsPerSample;
  uint16_t cbSize;
};
#pragma pack(pop)
static_assert(sizeof(tWAVEFORMATEX) == 18);

constexpr uint16_t SWF_WAVE_FORMAT_PCM = 1;
constexpr uint16_t SWF_WAVE_FORMAT_ADPCM = 2;
constexpr uint16_t SWF_WAVE_FORMAT_MPEGLAYER3 = 0x55;

// The codec of an SWF sound format (0 for the non-streaming formats).
int32_t SwfSoundFormatCodec(uint8_t soundFormat);
// The wave-format tag of a codec, 0 when it has none.
uint16_t CodecWaveFormatTag(int32_t codec);

class TAudioProps {
public:
  bool IsValid = false;
  int32_t Codec = CODEC_ID_NONE;
  int32_t SampleSize = 0;  // nothing sets it
  int32_t Channels = 0;
  int32_t SampleRate = 0;

  std::string CodecAsString(bool ShortName) const;
  int CodecAsWaveType() const;  // raises std::logic_error("Non implemented")
  // From a stream head's own sound fields; a later head replaces an earlier one.
  void Fill(const tSoundParametersItem& params);
};
