#include "swf/SoundStreamTags.h"

#include "swf/TagIds.h"

tDefineSoundStreamHeadTag::tDefineSoundStreamHeadTag(tSWFObject* AOwner, uint8_t AStyle)
    : tTag(AOwner, AStyle),
      FPlayBackParameters(std::make_unique<tPlayBackParametersItem>(AOwner, SWF_STYLE_ANY)),
      FSoundParameters(std::make_unique<tSoundParametersItem>(AOwner, SWF_STYLE_ANY)) {}

std::unique_ptr<tSWFObject> tDefineSoundStreamHeadTag::NewObject(tSWFObject* AOwner, uint8_t AStyle) const {
  return std::make_unique<tDefineSoundStreamHeadTag>(AOwner, AStyle);
}

bool tDefineSoundStreamHeadTag::ReadSWF(tSWFStream& S) {
  return FPlayBackParameters->ReadSWF(S) && FSoundParameters->ReadSWF(S);
}

bool tDefineSoundStreamHeadTag::WriteSWF(tSWFStream& S) {
  const bool a = FPlayBackParameters->WriteSWF(S);
  const bool b = FSoundParameters->WriteSWF(S);
  return a && b;
}

void tDefineSoundStreamHeadTag::SetPlayBackParameters(const tPlayBackParametersItem* Value) {
  if (Value && Value != FPlayBackParameters.get())
    FPlayBackParameters = CopyOf(*Value, Owner(), Style());
}

void tDefineSoundStreamHeadTag::SetSoundParameters(const tSoundParametersItem* Value) {
  if (Value && Value != FSoundParameters.get())
    FSoundParameters = CopyOf(*Value, Owner(), Style());
}

void tDefineSoundStreamHeadTag::CopyFields(tSWFObject& Target) const {
  tTag::CopyFields(Target);
  auto& t = static_cast<tDefineSoundStreamHeadTag&>(Target);
  t.OwnerTSwfObject = OwnerTSwfObject;
  t.SetPlayBackParameters(FPlayBackParameters.get());
  t.SetSoundParameters(FSoundParameters.get());
}

std::unique_ptr<tSWFObject> tSoundStreamHead2Tag::NewObject(tSWFObject* AOwner, uint8_t AStyle) const {
  return std::make_unique<tSoundStreamHead2Tag>(AOwner, AStyle);
}

bool tSoundStreamHead2Tag::ReadSWF(tSWFStream& S) {
  tDefineSoundStreamHeadTag::ReadSWF(S);
  SetTagID(stagSoundStreamHead2);
  FLatencySeek = SoundParameters()->SoundFormat() == 2 ? S.GetS16() : 0;
  return true;
}

bool tSoundStreamHead2Tag::WriteSWF(tSWFStream& S) {
  const bool result = tDefineSoundStreamHeadTag::WriteSWF(S);
  if (SoundParameters()->SoundFormat() == 2)
    S.SetS16(FLatencySeek);
  return result;
}

void tSoundStreamHead2Tag::CopyFields(tSWFObject& Target) const {
  tDefineSoundStreamHeadTag::CopyFields(Target);
  static_cast<tSoundStreamHead2Tag&>(Target).FLatencySeek = FLatencySeek;
}

tSoundStreamBlockTag::tSoundStreamBlockTag(tSWFObject* AOwner, uint8_t AStyle)
    : tTag(AOwner, AStyle), FSoundData(std::make_unique<tSoundDataItem>(AOwner, SWF_STYLE_ANY)) {}

std::unique_ptr<tSWFObject> tSoundStreamBlockTag::NewObject(tSWFObject* AOwner, uint8_t AStyle) const {
  return std::make_unique<tSoundStreamBlockTag>(AOwner, AStyle);
}

void tSoundStreamBlockTag::SetSoundData(const tSoundDataItem* Value) {
  if (Value && Value != FSoundData.get())
    FSoundData = CopyOf(*Value, Owner(), Style());
}

void tSoundStreamBlockTag::CopyFields(tSWFObject& Target) const {
  tTag::CopyFields(Target);
  auto& t = static_cast<tSoundStreamBlockTag&>(Target);
  t.OwnerTSwfObject = OwnerTSwfObject;
  t.SetSoundData(FSoundData.get());
}
