#include "swf/SetBGColorTag.h"

#include "swf/TagIds.h"

tSetBackGroundColorTag::tSetBackGroundColorTag(tSWFObject* AOwner, uint8_t AStyle)
    : tTag(AOwner, AStyle), FColor(std::make_unique<tColorItem>(AOwner, SWF_STYLE_ANY)) {}

std::unique_ptr<tSWFObject> tSetBackGroundColorTag::NewObject(tSWFObject* AOwner, uint8_t AStyle) const {
  return std::make_unique<tSetBackGroundColorTag>(AOwner, AStyle);
}

bool tSetBackGroundColorTag::ReadSWF(tSWFStream& S) {
  FColor->SetHasAlpha(false);
  return FColor->ReadSWF(S);
}

bool tSetBackGroundColorTag::WriteSWF(tSWFStream& S) {
  FColor->SetHasAlpha(false);
  return FColor->WriteSWF(S);
}

void tSetBackGroundColorTag::SetColor(const tColorItem* Value) {
  if (Value && Value != FColor.get())
    FColor = CopyOf(*Value, Owner(), Style());
}

void tSetBackGroundColorTag::CopyFields(tSWFObject& Target) const {
  tTag::CopyFields(Target);
  static_cast<tSetBackGroundColorTag&>(Target).SetColor(FColor.get());
}
