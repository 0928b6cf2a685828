#include "swf/Debugger.h"

#include "swf/SWFStream.h"
#include "base/SystemError.h"

#include <cstdio>

tDebugger* GlobalDebugger = nullptr;

namespace {
std::unique_ptr<tDebugger> TheDebugger;
}

void DebuggerUnitInit() {
  if (!TheDebugger) {
    TheDebugger = std::make_unique<tDebugger>();
    GlobalDebugger = TheDebugger.get();
  }
}

void DebuggerUnitFinal() {
  if (GlobalDebugger == TheDebugger.get())
    GlobalDebugger = nullptr;
  TheDebugger.reset();
}

tDebugger::tDebugger() : FList(std::make_unique<std::vector<tLine>>()) {}

tDebugger::~tDebugger() = default;

void tDebugger::ClearLog() {
  if (FList)
    FList->clear();
}

int32_t tDebugger::GetItemsCount() const { return FList ? static_cast<int32_t>(FList->size()) : -1; }

const std::vector<tDebugger::tLine>& tDebugger::List() const {
  static const std::vector<tLine> kEmpty;
  return FList ? *FList : kEmpty;
}

void tDebugger::Add(const tSWFRoot*, int32_t, const std::string&, int32_t, uint8_t) {}

bool tDebugger::AddF(const tSWFRoot*, int32_t, const std::string&, int32_t, uint8_t) { return true; }

void tDebugger::AddSystemError(const tSWFRoot* Sender, int32_t Data, const std::string& Message) {
  if (!FList)
    return;
  const int32_t code = LastOSError();
  try {
    std::string message = Message.empty() ? std::string() : ", " + Message;
    std::string text = OSErrorText(code);
    if (!text.empty())
      text = ", with message \"" + text + message + "\"";
    if (Sender)
      text += std::string(", in class \"") + Sender->ClassName() + "\"";
    if (Data != 0)
      text += ", with data: " + std::to_string(Data);
    char head[32];
    std::snprintf(head, sizeof head, "System error: %6.0d", static_cast<int>(code));
    FList->push_back(tLine{head + text, Sender ? Sender->ClassName() : nullptr});
  } catch (...) {
    // A line that cannot be built is dropped; the log stays as it was.
  }
  SetLastOSError(code);
}

void tDebugger::AddString(const std::string& Value) {
  if (FList)
    FList->push_back(tLine{Value, nullptr});
}

bool tDebugger::CheckReserved(const tSWFRoot* Sender, tSWFStream& S, uint32_t Count, uint32_t& Res) {
  const bool ok = S.ReadBits(Res, static_cast<uint8_t>(Count > 255 ? 255 : Count));
  if (!ok)
    Add(&S, SWF_ERR_BAD_PARAMETER, "", 0, SWF_LEVEL_FATAL);
  else if (Res != 0)
    Add(Sender, SWF_ERR_BAD_RESERVED, "", static_cast<int32_t>(Res), SWF_LEVEL_WARNING);
  return ok;
}

bool tDebugger::VersionNotSupport(const tSWFObject* Sender, const std::string& Message, int32_t Data) {
  Add(nullptr, SWF_ERR_BAD_PARAMETER, Message, Data, SWF_LEVEL_MESSAGE);
  return true;
}

bool tDebugger::CheckDataLow(const tSWFRoot* Sender, tSWFStream& S) {
  const int32_t rest = S.GetDataRest();
  if (rest >= 0)
    return true;
  Add(Sender, SWF_ERR_CANT_DECOMPRESS, "", rest, SWF_LEVEL_ERROR);
  return false;
}

bool tDebugger::IntError_SetStyle(const tSWFRoot* Sender, uint8_t Value) {
  Add(Sender, SWF_ERR_BAD_PARAMETER, "SetStyle", Value, SWF_LEVEL_INTERNAL);
  return false;
}

bool tDebugger::CheckFilter(int32_t ACode, uint8_t) const {
  return ACode != SWF_ERR_UNKNOWN_TAG && ACode != SWF_ERR_UNKNOWN_ACTION;
}
