// The SWF RECT: a bit count and four signed coordinates in twips (1/20 pixel).
#pragma once

#include "swf/SWFObject.h"

class tRectItem : public tSWFItem {
public:
  tRectItem(tSWFObject* AOwner, uint8_t AStyle) : tSWFItem(AOwner, AStyle) {}
  const char* ClassName() const override { return "tRectItem"; }
  std::unique_ptr<tSWFObject> NewObject(tSWFObject* AOwner, uint8_t AStyle) const override;
  bool ReadSWF(tSWFStream& S) override;
  bool WriteSWF(tSWFStream& S) override;

  int32_t XMin() const { return FXMin; }
  int32_t XMax() const { return FXMax; }
  int32_t YMin() const { return FYMin; }
  int32_t YMax() const { return FYMax; }
  void SetXMin(int32_t v) { FXMin = v; }
  void SetXMax(int32_t v) { FXMax = v; }
  void SetYMin(int32_t v) { FYMin = v; }
  void SetYMax(int32_t v) { FYMax = v; }

  // Bits a signed field needs for the largest magnitude of the four (0 for all zero).
  uint8_t NeededBits() const;

protected:
  void CopyFields(tSWFObject& Target) const override;

private:
  int32_t FXMin = 0, FXMax = 0, FYMin = 0, FYMax = 0;
};
