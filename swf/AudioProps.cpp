#include "swf/AudioProps.h"

#include "swf/SoundItems.h"

#include <stdexcept>

int32_t SwfSoundFormatCodec(uint8_t soundFormat) {
  switch (soundFormat) {
    case 0: return CODEC_ID_PCM_U16BE;
    case 1: return CODEC_ID_ADPCM_SWF;
    case 2: return CODEC_ID_MP3;
    case 3: return CODEC_ID_PCM_U16LE;
    case 4:
    case 5:
    case 6: return CODEC_ID_NELLYMOSER;
    case 11: return CODEC_ID_SPEEX;
    default: return CODEC_ID_NONE;
  }
}

uint16_t CodecWaveFormatTag(int32_t codec) {
  switch (codec) {
    case CODEC_ID_ADPCM_SWF: return SWF_WAVE_FORMAT_ADPCM;
    case CODEC_ID_MP3: return SWF_WAVE_FORMAT_MPEGLAYER3;
    case CODEC_ID_PCM_U16LE: return SWF_WAVE_FORMAT_PCM;
    default: return 0;
  }
}

std::string TAudioProps::CodecAsString(bool ShortName) const {
  switch (Codec) {
    case CODEC_ID_PCM_U16BE:
    case CODEC_ID_PCM_U16LE: return ShortName ? "PCM" : "RAW PCM audio";
    case CODEC_ID_ADPCM_SWF: return ShortName ? "ADPCM" : "Adaptive Differential Pulse Code Modulation";
    case CODEC_ID_MP3: return ShortName ? "MP3" : "MP3 compression";
    case CODEC_ID_NELLYMOSER: return ShortName ? "Nelly" : "Nellymoser compression";
    case CODEC_ID_SPEEX: return "Speex";
    case CODEC_ID_NONE: return ShortName ? "None" : "Non-streaming sound";
    default: return ShortName ? "Unknown" : "Unknown or unrecognized codec";
  }
}

int TAudioProps::CodecAsWaveType() const { throw std::logic_error("Non implemented"); }

void TAudioProps::Fill(const tSoundParametersItem& params) {
  Codec = SwfSoundFormatCodec(params.SoundFormat());
  IsValid = Codec != CODEC_ID_NONE && params.SoundSampleCount() > 0;
  static const int32_t kRates[4] = {5512, 11025, 22050, 44100};
  SampleRate = kRates[params.SoundRate() & 3];
  switch (params.SoundType()) {
    case 0: Channels = 1; break;
    case 1: Channels = 2; break;
    default: IsValid = false; break;
  }
}
