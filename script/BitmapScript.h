// The script object of a BitmapData: its pixels live in the object itself.
#pragma once

#include "script/BitmapPixels.h"
#include "script/Vm.h"

namespace script {

class TBitmapDataObject final : public TObject {
public:
  explicit TBitmapDataObject(TObject* proto) : TObject(TObjClass::Object, proto) {}
  TBitmapPixels FPixels;
  bool FDisposed = false;
  void Trace(TMarker& m) override;
};

// The bitmap behind a value, or null when it is none.
TBitmapDataObject* AsBitmapData(TVm& vm, const TValue& v);

}  // namespace script
