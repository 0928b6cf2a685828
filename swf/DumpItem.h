// Opaque runs of bytes: tDumpItem owns a copy of the bytes it read, so it stays valid
// after the tag-body view it was read from goes away; tSoundDataItem is the sound
// bytes of a stream block (everything left of the tag body).
#pragma once

#include "swf/SWFObject.h"

class tDumpItem : public tSWFItem {
public:
  tDumpItem(tSWFObject* AOwner, uint8_t AStyle);
  const char* ClassName() const override { return "tDumpItem"; }
  std::unique_ptr<tSWFObject> NewObject(tSWFObject* AOwner, uint8_t AStyle) const override;
  // Copies ReadingSize bytes; shortens itself to the available data when S has less.
  bool ReadSWF(tSWFStream& S) override;
  bool WriteSWF(tSWFStream& S) override;
  bool IsEmpty() const override { return FData->GetSize() == 0; }
  void SetEmpty() override { FData->SetSize(0); }

  virtual uint32_t GetReadingSize() const { return FReadingSize; }
  virtual void SetReadingSize(uint32_t Value) { FReadingSize = Value; }
  virtual tSWFStream* GetData() const { return FData.get(); }
  // Stores a copy of Value (null empties the stream; its own stream changes nothing).
  virtual void SetData(const tSWFStream* Value);
  uint32_t ReadingSize() const { return GetReadingSize(); }
  tSWFStream* Data() const { return GetData(); }

protected:
  void CopyFields(tSWFObject& Target) const override;

private:
  uint32_t FReadingSize = 0;
  std::unique_ptr<tSWFStream> FData;
};

class tSoundDataItem : public tSWFItem {
public:
  tSoundDataItem(tSWFObject* AOwner, uint8_t AStyle);
  const char* ClassName() const override { return "tSoundDataItem"; }
  std::unique_ptr<tSWFObject> NewObject(tSWFObject* AOwner, uint8_t AStyle) const override;
  bool ReadSWF(tSWFStream& S) override;
  bool WriteSWF(tSWFStream& S) override { return FData->WriteSWF(S); }

  tDumpItem* Data() const { return FData.get(); }
  void SetData(const tDumpItem* Value);  // stores a copy

protected:
  void CopyFields(tSWFObject& Target) const override;

private:
  std::unique_ptr<tDumpItem> FData;
};
