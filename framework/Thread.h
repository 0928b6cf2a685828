// Worker threads with a stop request, free-on-end, and synchronised calls that run
// a function on the user-interface thread and wait for it.
#pragma once

#include <windows.h>

#include <atomic>
#include <exception>
#include <functional>

#include "framework/Component.h"

class TThread {
public:
  // A suspended thread starts with Start().
  explicit TThread(bool createSuspended);
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;
  // Asks the thread to stop and waits for it (never call from the thread itself).
  virtual ~TThread();

  void Start();
  // Sets the stop request; Execute looks at Terminated() and returns.
  void Terminate() { FTerminated = true; }
  bool Terminated() const { return FTerminated; }
  // With free-on-end the thread object deletes itself once Execute and
  // OnTerminate have run; nobody may delete it or wait for it then.
  bool FreeOnTerminate() const { return FFreeOnTerminate; }
  void SetFreeOnTerminate(bool on) { FFreeOnTerminate = on; }
  // Waits for the end (handling synchronised calls when called on the UI thread);
  // answers ReturnValue.
  int WaitFor();
  bool Finished() const { return FFinished; }
  DWORD ThreadID() const { return FThreadID; }
  int ReturnValue() const { return FReturnValue; }
  // The exception Execute let out, if any.
  std::exception_ptr FatalException() const { return FFatal; }

  // Runs on the UI thread after Execute, before a self-freeing thread is freed.
  std::function<void(TThread* sender)> OnTerminate;

  // Runs fn on the UI thread and waits; an exception from fn is raised here.
  // On the UI thread itself fn runs at once.
  static void Synchronize(const std::function<void()>& fn);

protected:
  virtual void Execute() = 0;
  void SetReturnValue(int v) { FReturnValue = v; }

private:
  static unsigned __stdcall ThreadProc(void* arg);
  HANDLE FHandle = nullptr;
  DWORD FThreadID = 0;
  std::atomic<bool> FTerminated{false};
  std::atomic<bool> FFinished{false};
  bool FFreeOnTerminate = false;
  bool FStarted = false;
  int FReturnValue = 0;
  std::exception_ptr FFatal;
};

// Creates a self-freeing thread and starts it; the pointer is valid while it runs.
template <typename T, typename... Args>
T* StartFreeThread(Args&&... args) {
  auto thread = std::make_unique<T>(std::forward<Args>(args)...);
  thread->SetFreeOnTerminate(true);
  T* raw = thread.release();  // from now on the thread frees itself
  raw->Start();
  return raw;
}

// Runs the queued synchronised calls; answers whether any ran. The message loop
// and the application window call it.
bool CheckSynchronize();
DWORD MainThreadID();
// The window woken when a call is queued (the application window); 0: none.
void SetSynchronizeWindow(HWND window);
void ThreadUnitInit();
void ThreadUnitFinal();
