// SWF SetBackgroundColor (tag 9): always three bytes RGB.
#pragma once

#include "swf/ColorItem.h"
#include "swf/SWFObject.h"

class tSetBackGroundColorTag : public tTag {
public:
  tSetBackGroundColorTag(tSWFObject* AOwner, uint8_t AStyle);
  const char* ClassName() const override { return "tSetBackGroundColorTag"; }
  std::unique_ptr<tSWFObject> NewObject(tSWFObject* AOwner, uint8_t AStyle) const override;
  bool ReadSWF(tSWFStream& S) override;
  bool WriteSWF(tSWFStream& S) override;

  tColorItem* Color() const { return FColor.get(); }
  void SetColor(const tColorItem* Value);  // stores a copy

protected:
  void CopyFields(tSWFObject& Target) const override;

private:
  std::unique_ptr<tColorItem> FColor;
};
