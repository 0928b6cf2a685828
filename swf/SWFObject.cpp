#include "swf/SWFObject.h"

void tSWFObject::SetItemStyle(uint8_t Value) {
  if (FStyle != Value)
    FStyle = Value;
}

void tSWFObject::MakeCopy(tSWFObject* AOwner, uint8_t AStyle, std::unique_ptr<tSWFObject>& Result) const {
  if (Result.get() == this)
    return;
  Result.reset();
  Result = NewObject(AOwner, AStyle);
  CopyFields(*Result);
}

std::unique_ptr<tSWFObject> tSWFItem::NewObject(tSWFObject* AOwner, uint8_t AStyle) const {
  return std::make_unique<tSWFItem>(AOwner, AStyle);
}

std::unique_ptr<tSWFObject> tTag::NewObject(tSWFObject* AOwner, uint8_t AStyle) const {
  return std::make_unique<tTag>(AOwner, AStyle);
}

void tTag::CopyFields(tSWFObject& Target) const {
  auto& t = static_cast<tTag&>(Target);
  t.FTagID = FTagID;
  t.FBigTag = FBigTag;
}
