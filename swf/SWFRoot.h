// Root of every class of the SWF library that can send a diagnostic: the log names the
// sender's class, and C++ has no portable class-name lookup of its own.
#pragma once

class tSWFRoot {
public:
  tSWFRoot() = default;
  tSWFRoot(const tSWFRoot&) = delete;
  tSWFRoot& operator=(const tSWFRoot&) = delete;
  virtual ~tSWFRoot() = default;

  virtual const char* ClassName() const = 0;
};
