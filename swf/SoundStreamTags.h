// SWF SoundStreamHead (18), SoundStreamHead2 (45) and SoundStreamBlock (19).
#pragma once

#include "swf/DumpItem.h"
#include "swf/SWFObject.h"
#include "swf/SoundItems.h"

class tDefineSoundStreamHeadTag : public tTag {
public:
  tDefineSoundStreamHeadTag(tSWFObject* AOwner, uint8_t AStyle);
  const char* ClassName() const override { return "tDefineSoundStreamHeadTag"; }
  std::unique_ptr<tSWFObject> NewObject(tSWFObject* AOwner, uint8_t AStyle) const override;
  // The playback byte, then (only if it was read) the stream head sound fields.
  bool ReadSWF(tSWFStream& S) override;
  bool WriteSWF(tSWFStream& S) override;

  tPlayBackParametersItem* PlayBackParameters() const { return FPlayBackParameters.get(); }
  tSoundParametersItem* SoundParameters() const { return FSoundParameters.get(); }
  void SetPlayBackParameters(const tPlayBackParametersItem* Value);  // store copies
  void SetSoundParameters(const tSoundParametersItem* Value);

  tSWFObject* OwnerTSwfObject = nullptr;  // carried along by copies; nothing reads it

protected:
  void CopyFields(tSWFObject& Target) const override;

private:
  std::unique_ptr<tPlayBackParametersItem> FPlayBackParameters;
  std::unique_ptr<tSoundParametersItem> FSoundParameters;
};

class tSoundStreamHead2Tag : public tDefineSoundStreamHeadTag {
public:
  using tDefineSoundStreamHeadTag::tDefineSoundStreamHeadTag;
  const char* ClassName() const override { return "tSoundStreamHead2Tag"; }
  std::unique_ptr<tSWFObject> NewObject(tSWFObject* AOwner, uint8_t AStyle) const override;
  // Always answers true. For MP3 a second LatencySeek is read after the sound fields
  // (absent in movies laid out by the published format, so it reads as 0).
  bool ReadSWF(tSWFStream& S) override;
  bool WriteSWF(tSWFStream& S) override;

  int16_t LatencySeek() const { return FLatencySeek; }
  void SetLatencySeek(int16_t v) { FLatencySeek = v; }

protected:
  void CopyFields(tSWFObject& Target) const override;

private:
  int16_t FLatencySeek = 0;
};

class tSoundStreamBlockTag : public tTag {
public:
  tSoundStreamBlockTag(tSWFObject* AOwner, uint8_t AStyle);
  const char* ClassName() const override { return "tSoundStreamBlockTag"; }
  std::unique_ptr<tSWFObject> NewObject(tSWFObject* AOwner, uint8_t AStyle) const override;
  bool ReadSWF(tSWFStream& S) override { return FSoundData->ReadSWF(S); }
  bool WriteSWF(tSWFStream& S) override { return FSoundData->WriteSWF(S); }

  tSoundDataItem* SoundData() const { return FSoundData.get(); }
  void SetSoundData(const tSoundDataItem* Value);  // stores a copy

  tSWFObject* OwnerTSwfObject = nullptr;

protected:
  void CopyFields(tSWFObject& Target) const override;

private:
  std::unique_ptr<tSoundDataItem> FSoundData;
};
