// The roots of the SWF object model: records that read themselves from a tSWFStream
// positioned at their first bit and write themselves back. Items are the building
// blocks inside tags; tags are whole tag records and own their items.
//
// Copies go through the overridable NewObject ("virtual constructor") and CopyFields,
// so MakeCopy always makes an object of the same class as the one copied.
#pragma once

#include "swf/SWFRoot.h"
#include "swf/SWFStream.h"

#include <cstdint>
#include <memory>

using TSWFSaveCallbackFn = void (*)(int32_t cur_stage, int32_t total_stage);

// The style that selects no particular layout variant; tags give it to their items.
constexpr uint8_t SWF_STYLE_ANY = 255;

class tSWFObject : public tSWFRoot {
public:
  tSWFObject(tSWFObject* AOwner, uint8_t AStyle) : FOwner(AOwner), FStyle(AStyle) {}

  virtual tSWFObject* GetOwner() const { return FOwner; }
  virtual uint8_t GetStyle() const { return FStyle; }
  virtual void SetItemStyle(uint8_t Value);
  tSWFObject* Owner() const { return GetOwner(); }
  uint8_t Style() const { return GetStyle(); }

  // A new object of this object's class, as its constructor would make it.
  virtual std::unique_ptr<tSWFObject> NewObject(tSWFObject* AOwner, uint8_t AStyle) const = 0;
  virtual bool ReadSWF(tSWFStream& S) = 0;
  virtual bool WriteSWF(tSWFStream& S) = 0;
  // Result := a copy of this object; whatever Result held is freed first. Nothing
  // happens when Result already holds this very object.
  void MakeCopy(tSWFObject* AOwner, uint8_t AStyle, std::unique_ptr<tSWFObject>& Result) const;
  virtual bool IsEmpty() const = 0;
  virtual void SetEmpty() = 0;

  TSWFSaveCallbackFn CallbackFn = nullptr;  // a saving progress hook; nothing calls it

protected:
  // Copies this class's own fields into Target (an object of the same class).
  virtual void CopyFields(tSWFObject& Target) const {}

private:
  tSWFObject* FOwner;
  uint8_t FStyle;
};

// A typed copy: CopyOf(item, owner, style).
template <class T>
std::unique_ptr<T> CopyOf(const T& Source, tSWFObject* AOwner, uint8_t AStyle) {
  std::unique_ptr<tSWFObject> result;
  Source.MakeCopy(AOwner, AStyle, result);
  return std::unique_ptr<T>(static_cast<T*>(result.release()));
}

class tSWFItem : public tSWFObject {
public:
  using tSWFObject::tSWFObject;
  const char* ClassName() const override { return "tSWFItem"; }
  std::unique_ptr<tSWFObject> NewObject(tSWFObject* AOwner, uint8_t AStyle) const override;
  bool ReadSWF(tSWFStream& S) override { return S.RestOk(); }
  bool WriteSWF(tSWFStream& S) override { return S.RestOk(); }
  bool IsEmpty() const override { return false; }
  void SetEmpty() override {}
};

class tTag : public tSWFItem {
public:
  using tSWFItem::tSWFItem;
  const char* ClassName() const override { return "tTag"; }
  std::unique_ptr<tSWFObject> NewObject(tSWFObject* AOwner, uint8_t AStyle) const override;
  bool IsEmpty() const override { return FTagID == 0; }
  void SetEmpty() override { FTagID = 0; }

  uint16_t TagID() const { return FTagID; }
  void SetTagID(uint16_t Value) { FTagID = Value; }
  // True when the tag was read with, or is to be written with, a long header.
  bool BigTag() const { return FBigTag; }
  void SetBigTag(bool Value) { FBigTag = Value; }

protected:
  void CopyFields(tSWFObject& Target) const override;

private:
  uint16_t FTagID = 0;
  bool FBigTag = false;
};
