// Every item and tag ReadSWF over arbitrary bytes; the first byte picks the record.
#include "fuzz/swf/FuzzTargets.h"
#include "swf/ColorItem.h"
#include "swf/DumpItem.h"
#include "swf/RectItem.h"
#include "swf/SetBGColorTag.h"
#include "swf/SoundItems.h"
#include "swf/SoundStreamTags.h"

#include <memory>
#include <vector>

int FuzzSwfItems(const uint8_t* data, size_t size) {
  if (size < 1)
    return 0;
  std::vector<uint8_t> copy(data + 1, data + size);
  std::unique_ptr<tSWFObject> o;
  switch (data[0] % 11) {
    case 0: o = std::make_unique<tRectItem>(nullptr, 255); break;
    case 1: o = std::make_unique<tColorItem>(nullptr, 3); break;
    case 2: o = std::make_unique<tColorItem>(nullptr, 1); break;
    case 3: o = std::make_unique<tPlayBackParametersItem>(nullptr, 255); break;
    case 4: {
      auto p = std::make_unique<tSoundParametersItem>(nullptr, 255);
      p->SetSoundSampleCountU32(data[0] & 0x80);
      o = std::move(p);
      break;
    }
    case 5: {
      auto d = std::make_unique<tDumpItem>(nullptr, 255);
      d->SetReadingSize(data[0] * 3u);
      o = std::move(d);
      break;
    }
    case 6: o = std::make_unique<tSoundDataItem>(nullptr, 255); break;
    case 7: o = std::make_unique<tSetBackGroundColorTag>(nullptr, 255); break;
    case 8: o = std::make_unique<tDefineSoundStreamHeadTag>(nullptr, 255); break;
    case 9: o = std::make_unique<tSoundStreamHead2Tag>(nullptr, 255); break;
    default: o = std::make_unique<tSoundStreamBlockTag>(nullptr, 255); break;
  }
  tSWFStream s;
  s.Assign(copy.data(), static_cast<uint32_t>(copy.size()));
  // Several records in a row, as tags hold them, until the data runs out.
  for (int i = 0; i < 4 && o->ReadSWF(s); ++i) {
  }
  std::unique_ptr<tSWFObject> copyOf;
  o->MakeCopy(nullptr, 255, copyOf);
  tSWFStream out;
  copyOf->WriteSWF(out);
  return 0;
}

#ifndef KAVRIN_FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return FuzzSwfItems(data, size); }
#endif
