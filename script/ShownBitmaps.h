// Bitmaps scripts attach to clips, shown as rectangles filled with their pixels. The
// runtime draws a copy; FrameDone brings each copy up to date when its pixels changed.
#pragma once

#include "movie/Shape.h"
#include "script/ScriptHost.h"

#include <memory>
#include <vector>

namespace script {

class TShownBitmaps {
public:
  // The shape that shows `source` one pixel per 20 twips from the clip's origin.
  std::shared_ptr<const movie::TShapeCharacter> Show(std::shared_ptr<const IScriptBitmap> source, bool smooth);
  // Copies what changed; forgets the shapes nothing shows any more.
  void Refresh();

private:
  struct TEntry {
    std::weak_ptr<const movie::TShapeCharacter> FShape;
    std::shared_ptr<const IScriptBitmap> FSource;
    std::shared_ptr<movie::TBitmap> FCopy;
    uint64_t FGeneration = 0;
  };
  static void Copy(TEntry& e);
  std::vector<TEntry> FEntries;
};

}  // namespace script
