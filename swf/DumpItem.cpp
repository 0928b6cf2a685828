#include "swf/DumpItem.h"

#include "swf/Debugger.h"

tDumpItem::tDumpItem(tSWFObject* AOwner, uint8_t AStyle) : tSWFItem(AOwner, AStyle), FData(std::make_unique<tSWFStream>()) {}

std::unique_ptr<tSWFObject> tDumpItem::NewObject(tSWFObject* AOwner, uint8_t AStyle) const {
  return std::make_unique<tDumpItem>(AOwner, AStyle);
}

bool tDumpItem::ReadSWF(tSWFStream& S) {
  FData->SetPosition(0);
  const int32_t rest = S.GetDataRest();
  if (rest < 0 || uint32_t(rest) < FReadingSize) {
    FReadingSize = rest < 0 ? 0 : uint32_t(rest);
    if (GlobalDebugger)
      GlobalDebugger->Add(this, SWF_ERR_DUMP_CUT, "New size follow", static_cast<int32_t>(FReadingSize), SWF_LEVEL_WARNING);
  }
  bool result = true;
  if (FReadingSize > 0)
    result = S.ReadStream(*FData, FReadingSize);
  FData->SetSize(FReadingSize);
  return result;
}

bool tDumpItem::WriteSWF(tSWFStream& S) {
  if (IsEmpty())
    return S.RestOk();
  FData->SetPosition(0);
  return FData->ReadStream(S, FData->GetSize());
}

void tDumpItem::SetData(const tSWFStream* Value) {
  if (Value == FData.get())
    return;
  if (!Value) {
    FData->SetSize(0);
    return;
  }
  FData = Value->MakeCopy();
}

void tDumpItem::CopyFields(tSWFObject& Target) const {
  auto& t = static_cast<tDumpItem&>(Target);
  t.SetData(FData.get());
  t.FReadingSize = FReadingSize;
}

tSoundDataItem::tSoundDataItem(tSWFObject* AOwner, uint8_t AStyle)
    : tSWFItem(AOwner, AStyle), FData(std::make_unique<tDumpItem>(AOwner, SWF_STYLE_ANY)) {}

std::unique_ptr<tSWFObject> tSoundDataItem::NewObject(tSWFObject* AOwner, uint8_t AStyle) const {
  return std::make_unique<tSoundDataItem>(AOwner, AStyle);
}

bool tSoundDataItem::ReadSWF(tSWFStream& S) {
  const int32_t rest = S.GetDataRest();
  FData->SetReadingSize(rest < 0 ? 0 : uint32_t(rest));
  return FData->ReadSWF(S);
}

void tSoundDataItem::SetData(const tDumpItem* Value) {
  if (Value && Value != FData.get())
    FData = CopyOf(*Value, Owner(), Style());
}

void tSoundDataItem::CopyFields(tSWFObject& Target) const {
  static_cast<tSoundDataItem&>(Target).SetData(FData.get());
}
