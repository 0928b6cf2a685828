// SWF RGB and RGBA colours. Styles 1 and 2 read three bytes, style 3 four.
#pragma once

#include "swf/SWFObject.h"

struct tRGBRec {
  uint8_t Red, Green, Blue;
};
struct tRGBARec {
  uint8_t Red, Green, Blue, Alpha;
};

class tColorItem : public tSWFItem {
public:
  tColorItem(tSWFObject* AOwner, uint8_t AStyle) : tSWFItem(AOwner, AStyle), FHasAlpha(AStyle == 3) {}
  const char* ClassName() const override { return "tColorItem"; }
  std::unique_ptr<tSWFObject> NewObject(tSWFObject* AOwner, uint8_t AStyle) const override;
  bool ReadSWF(tSWFStream& S) override;
  bool WriteSWF(tSWFStream& S) override;
  void SetItemStyle(uint8_t Value) override;

  bool HasAlpha() const { return FHasAlpha; }
  void SetHasAlpha(bool v) { FHasAlpha = v; }
  uint8_t Red() const { return FRed; }
  uint8_t Green() const { return FGreen; }
  uint8_t Blue() const { return FBlue; }
  uint8_t Alpha() const { return FAlpha; }
  void SetRed(uint8_t v) { FRed = v; }
  void SetGreen(uint8_t v) { FGreen = v; }
  void SetBlue(uint8_t v) { FBlue = v; }
  void SetAlpha(uint8_t v) { FAlpha = v; }
  tRGBRec GetRGB() const { return {FRed, FGreen, FBlue}; }
  void SetRGB(const tRGBRec& v);  // also drops the alpha
  // RGB and RGBA are spelled Get/Set: windows.h defines RGB as a macro.
  // Red | Green << 8 | Blue << 16 | Alpha << 24
  uint32_t GetRGBA() const;
  void SetRGBA(const tRGBARec& v);  // also sets HasAlpha
  // The platform colour word Red + Green * 256 + Blue * 65536. Writing a value with any
  // of its top 8 bits set resolves a system colour first.
  int32_t Color() const;
  void SetColor(int32_t Value);

protected:
  void CopyFields(tSWFObject& Target) const override;

private:
  uint8_t FRed = 255, FGreen = 255, FBlue = 255, FAlpha = 255;
  bool FHasAlpha;
};
