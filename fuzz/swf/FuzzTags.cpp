// Tag and action walking over arbitrary bytes.
#include "fuzz/swf/FuzzTargets.h"
#include "swf/SWFStream.h"

#include <vector>

int FuzzSwfTags(const uint8_t* data, size_t size) {
  std::vector<uint8_t> copy(data, data + size);
  tSWFStream s;
  s.Assign(copy.data(), static_cast<uint32_t>(copy.size()));
  tSWFStream body, action;
  uint16_t id;
  bool big;
  while (s.GetNextTag(id, big, body)) {
    uint8_t aid;
    while (body.GetNextAction(aid, action))
      action.GetU(7), action.GetS(13), action.GetFloat88();
  }
  // Building: copy what was walked into an owned stream and edit it.
  tSWFStream owned;
  s.SetPosition(0);
  s.ReadStream(owned, s.GetSize() / 2);
  owned.SetPosition(size % 7);
  owned.Insert(static_cast<int32_t>(size % 5));
  owned.Delete(static_cast<int32_t>(size % 3));
  owned.AppendTag(static_cast<uint16_t>(size), size & 1, &body);
  owned.AppendAction(0x96, &action);
  return 0;
}

#ifndef KAVRIN_FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return FuzzSwfTags(data, size); }
#endif
