// A recursive lock on the platform's critical sections, and its scope guard.
#pragma once

#include <windows.h>

class TCriticalSection {
public:
  TCriticalSection() { InitializeCriticalSection(&m_cs); }
  ~TCriticalSection() { DeleteCriticalSection(&m_cs); }
  TCriticalSection(const TCriticalSection&) = delete;
  TCriticalSection& operator=(const TCriticalSection&) = delete;

  void Enter() { EnterCriticalSection(&m_cs); }
  void Leave() { LeaveCriticalSection(&m_cs); }

private:
  CRITICAL_SECTION m_cs;
};

class TCriticalSectionLock {
public:
  explicit TCriticalSectionLock(TCriticalSection& cs) : m_cs(cs) { m_cs.Enter(); }
  ~TCriticalSectionLock() { m_cs.Leave(); }
  TCriticalSectionLock(const TCriticalSectionLock&) = delete;
  TCriticalSectionLock& operator=(const TCriticalSectionLock&) = delete;

private:
  TCriticalSection& m_cs;
};
