// The SWF library's diagnostics sink. Parsers report suspicious data to it; it keeps
// nothing of those reports (diagnostics never change what the parsers do) and only
// records the lines given to AddSystemError and AddString.
#pragma once

#include "swf/ErrorCodes.h"
#include "swf/SWFRoot.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class tSWFStream;
class tSWFObject;

class tDebugger {
public:
  struct tLine {
    std::string Text;
    const char* SenderClass = nullptr;  // class of the sender, when there was one
  };

  tDebugger();
  virtual ~tDebugger();
  tDebugger(const tDebugger&) = delete;
  tDebugger& operator=(const tDebugger&) = delete;

  void ClearLog();
  int32_t GetItemsCount() const;  // -1 when there is no list
  int32_t Count() const { return GetItemsCount(); }
  const std::vector<tLine>& List() const;
  int32_t LastError() const { return FLastError; }

  // Virtual so that tests can install a recording log.
  virtual void Add(const tSWFRoot* Sender, int32_t ErrorCode, const std::string& Message, int32_t Data, uint8_t AType);
  virtual bool AddF(const tSWFRoot* Sender, int32_t ErrorCode, const std::string& Message, int32_t Data, uint8_t AType);
  // One line describing the calling thread's last operating-system error.
  void AddSystemError(const tSWFRoot* Sender, int32_t Data, const std::string& Message);
  void AddString(const std::string& Value);

  bool CheckReserved(const tSWFRoot* Sender, tSWFStream& S, uint32_t Count, uint32_t& Res);
  bool VersionNotSupport(const tSWFObject* Sender, const std::string& Message, int32_t Data);
  bool CheckDataLow(const tSWFRoot* Sender, tSWFStream& S);
  bool IntError_SetStyle(const tSWFRoot* Sender, uint8_t Value);
  bool CheckFilter(int32_t ACode, uint8_t AType) const;

  void AddLevel(const tSWFRoot* Sender) { ++FLevel; }
  void ReMoveLevel() { --FLevel; }
  int32_t Level() const { return FLevel; }

private:
  std::unique_ptr<std::vector<tLine>> FList;
  int32_t FLevel = 0;
  int32_t FLastError = SWF_ERR_BASE;
};

// The process-wide log. Null outside DebuggerUnitInit/DebuggerUnitFinal; the library
// skips its reports then.
extern tDebugger* GlobalDebugger;
void DebuggerUnitInit();
void DebuggerUnitFinal();
