// The bit fields of SWF sound headers: the playback byte of a stream head and the
// sound format fields shared by stream heads and DefineSound.
#pragma once

#include "swf/SWFObject.h"

class tPlayBackParametersItem : public tSWFItem {
public:
  using tSWFItem::tSWFItem;
  const char* ClassName() const override { return "tPlayBackParametersItem"; }
  std::unique_ptr<tSWFObject> NewObject(tSWFObject* AOwner, uint8_t AStyle) const override;
  bool ReadSWF(tSWFStream& S) override;   // 4 reserved bits, rate UB[2], size UB[1], type UB[1]
  bool WriteSWF(tSWFStream& S) override;

  uint8_t PlayBackSoundRate() const { return FPlayBackSoundRate; }
  uint8_t PlayBackSoundSize() const { return FPlayBackSoundSize; }
  uint8_t PlayBackSoundType() const { return FPlayBackSoundType; }
  void SetPlayBackSoundRate(uint8_t v) { FPlayBackSoundRate = v; }
  void SetPlayBackSoundSize(uint8_t v) { FPlayBackSoundSize = v; }
  void SetPlayBackSoundType(uint8_t v) { FPlayBackSoundType = v; }

protected:
  void CopyFields(tSWFObject& Target) const override;

private:
  uint8_t FPlayBackSoundRate = 0, FPlayBackSoundSize = 0, FPlayBackSoundType = 0;
  uint32_t FRez = 0;  // the reserved bits as read
};

// SWF sound formats: 0 native-endian PCM, 1 ADPCM, 2 MP3, 3 little-endian PCM,
// 4 to 6 Nellymoser, 11 Speex. Rates 0..3 = 5.5, 11, 22, 44 kHz.
class tSoundParametersItem : public tSWFItem {
public:
  using tSWFItem::tSWFItem;
  const char* ClassName() const override { return "tSoundParametersItem"; }
  std::unique_ptr<tSWFObject> NewObject(tSWFObject* AOwner, uint8_t AStyle) const override;
  // Format UB[4], rate UB[2], size UB[1], type UB[1]; then the DefineSound layout
  // (sample count UI32) or the stream head layout (UI16, and LatencySeek for MP3).
  bool ReadSWF(tSWFStream& S) override;
  bool WriteSWF(tSWFStream& S) override;

  uint8_t SoundFormat() const { return FSoundFormat; }
  uint8_t SoundRate() const { return FSoundRate; }
  uint8_t SoundSize() const { return FSoundSize; }
  uint8_t SoundType() const { return FSoundType; }
  uint32_t SoundSampleCount() const { return FSoundSampleCount; }
  bool SoundSampleCountU32() const { return FSoundSampleCountU32; }
  uint16_t LatencySeek() const { return FLatencySeek; }
  void SetSoundFormat(uint8_t v) { FSoundFormat = v; }
  void SetSoundRate(uint8_t v) { FSoundRate = v; }
  void SetSoundSize(uint8_t v) { FSoundSize = v; }
  void SetSoundType(uint8_t v) { FSoundType = v; }
  void SetSoundSampleCount(uint32_t v) { FSoundSampleCount = v; }
  void SetSoundSampleCountU32(bool v) { FSoundSampleCountU32 = v; }
  void SetLatencySeek(uint16_t v) { FLatencySeek = v; }

protected:
  void CopyFields(tSWFObject& Target) const override;

private:
  uint8_t FSoundFormat = 0, FSoundRate = 0, FSoundSize = 0, FSoundType = 0;
  bool FSoundSampleCountU32 = false;
  uint32_t FSoundSampleCount = 0;
  uint16_t FLatencySeek = 0;
};
