// The script object of a BitmapData: its pixels live in the object itself.
#pragma once

#include "script/BitmapPixels.h"
#include "script/Vm.h"

#include <memory>

namespace script {

// The pixels, shared with the runtime while a clip shows them.
class TBitmapStore final : public IScriptBitmap {
public:
  TBitmapPixels FPixels;
  uint64_t FGeneration = 0;
  int Width() const override { return FPixels.Width(); }
  int Height() const override { return FPixels.Height(); }
  const uint32_t* Pixels() const override { return FPixels.Data(); }
  uint64_t Generation() const override { return FGeneration; }
};

class TBitmapDataObject final : public TObject {
public:
  explicit TBitmapDataObject(TObject* proto)
      : TObject(TObjClass::Object, proto), FStore(std::make_shared<TBitmapStore>()), FPixels(FStore->FPixels) {}
  std::shared_ptr<TBitmapStore> FStore;
  TBitmapPixels& FPixels;
  bool FDisposed = false;
  void Trace(TMarker& m) override;
};

// The 4 x 5 matrix of a ColorMatrixFilter value; false for anything else.
bool ColorMatrixOf(TVm& vm, const TValue& filter, double out[20]);

// The bitmap behind a value, or null when it is none.
TBitmapDataObject* AsBitmapData(TVm& vm, const TValue& v);

}  // namespace script
