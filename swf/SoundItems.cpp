#include "swf/SoundItems.h"

#include "swf/Debugger.h"

std::unique_ptr<tSWFObject> tPlayBackParametersItem::NewObject(tSWFObject* AOwner, uint8_t AStyle) const {
  return std::make_unique<tPlayBackParametersItem>(AOwner, AStyle);
}

bool tPlayBackParametersItem::ReadSWF(tSWFStream& S) {
  if (GlobalDebugger)
    GlobalDebugger->CheckReserved(this, S, 4, FRez);
  else
    S.ReadBits(FRez, 4);
  FPlayBackSoundRate = static_cast<uint8_t>(S.GetU(2));
  FPlayBackSoundSize = static_cast<uint8_t>(S.GetU(1));
  FPlayBackSoundType = static_cast<uint8_t>(S.GetU(1));
  return S.RestOk();
}

bool tPlayBackParametersItem::WriteSWF(tSWFStream& S) {
  S.SetU(FRez, 4);
  S.SetU(FPlayBackSoundRate, 2);
  S.SetU(FPlayBackSoundSize, 1);
  S.SetU(FPlayBackSoundType, 1);
  return S.RestOk();
}

void tPlayBackParametersItem::CopyFields(tSWFObject& Target) const {
  auto& t = static_cast<tPlayBackParametersItem&>(Target);
  t.FPlayBackSoundRate = FPlayBackSoundRate;
  t.FPlayBackSoundSize = FPlayBackSoundSize;
  t.FPlayBackSoundType = FPlayBackSoundType;
}

std::unique_ptr<tSWFObject> tSoundParametersItem::NewObject(tSWFObject* AOwner, uint8_t AStyle) const {
  return std::make_unique<tSoundParametersItem>(AOwner, AStyle);
}

bool tSoundParametersItem::ReadSWF(tSWFStream& S) {
  FSoundFormat = static_cast<uint8_t>(S.GetU(4));
  FSoundRate = static_cast<uint8_t>(S.GetU(2));
  FSoundSize = static_cast<uint8_t>(S.GetU(1));
  FSoundType = static_cast<uint8_t>(S.GetU(1));
  if (FSoundSampleCountU32) {
    FSoundSampleCount = S.GetU32();
  } else {
    FSoundSampleCount = S.GetU16();
    if (FSoundFormat == 2)
      FLatencySeek = S.GetU16();
  }
  return S.RestOk();
}

bool tSoundParametersItem::WriteSWF(tSWFStream& S) {
  S.SetU(FSoundFormat, 4);
  S.SetU(FSoundRate, 2);
  S.SetU(FSoundSize, 1);
  S.SetU(FSoundType, 1);
  if (FSoundSampleCountU32) {
    S.SetU32(FSoundSampleCount);
  } else {
    S.SetU16(static_cast<uint16_t>(FSoundSampleCount));
    if (FSoundFormat == 2)
      S.SetU16(FLatencySeek);
  }
  return S.RestOk();
}

void tSoundParametersItem::CopyFields(tSWFObject& Target) const {
  auto& t = static_cast<tSoundParametersItem&>(Target);
  t.FSoundFormat = FSoundFormat;
  t.FSoundRate = FSoundRate;
  t.FSoundSize = FSoundSize;
  t.FSoundType = FSoundType;
  t.FSoundSampleCountU32 = FSoundSampleCountU32;
  t.FSoundSampleCount = FSoundSampleCount;
  t.FLatencySeek = FLatencySeek;
}
