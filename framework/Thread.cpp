#include "framework/Thread.h"

#include <process.h>

#include <deque>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "framework/Messages.h"

namespace {
struct TSyncCall {
  const std::function<void()>* Fn;
  HANDLE Done;
  std::exception_ptr Error;
};

struct TSyncState {
  std::mutex Lock;
  std::deque<TSyncCall*> Queue;
  HWND Window = nullptr;
  DWORD MainThread = 0;
};
std::unique_ptr<TSyncState> Sync;
}  // namespace

void ThreadUnitInit() {
  if (!Sync) Sync = std::make_unique<TSyncState>();
  Sync->MainThread = GetCurrentThreadId();
}

void ThreadUnitFinal() {
  CheckSynchronize();
  Sync.reset();
}

DWORD MainThreadID() { return Sync ? Sync->MainThread : 0; }

void SetSynchronizeWindow(HWND window) {
  if (!Sync) return;
  std::lock_guard<std::mutex> g(Sync->Lock);
  Sync->Window = window;
}

bool CheckSynchronize() {
  if (!Sync || GetCurrentThreadId() != Sync->MainThread) return false;
  bool ran = false;
  for (;;) {
    TSyncCall* call;
    {
      std::lock_guard<std::mutex> g(Sync->Lock);
      if (Sync->Queue.empty()) break;
      call = Sync->Queue.front();
      Sync->Queue.pop_front();
    }
    try {
      (*call->Fn)();
    } catch (...) {
      call->Error = std::current_exception();
    }
    ran = true;
    SetEvent(call->Done);
  }
  return ran;
}

void TThread::Synchronize(const std::function<void()>& fn) {
  if (!Sync || GetCurrentThreadId() == Sync->MainThread) {
    fn();
    return;
  }
  TSyncCall call{&fn, CreateEventW(nullptr, TRUE, FALSE, nullptr), nullptr};
  if (!call.Done) throw std::runtime_error("Cannot create the synchronisation event");
  HWND wake;
  {
    std::lock_guard<std::mutex> g(Sync->Lock);
    Sync->Queue.push_back(&call);
    wake = Sync->Window;
  }
  if (wake)
    PostMessageW(wake, FM_SYNCHRONIZE, 0, 0);
  else
    PostThreadMessageW(Sync->MainThread, WM_NULL, 0, 0);
  WaitForSingleObject(call.Done, INFINITE);
  CloseHandle(call.Done);
  if (call.Error) std::rethrow_exception(call.Error);
}

TThread::TThread(bool createSuspended) {
  unsigned id = 0;
  FHandle = reinterpret_cast<HANDLE>(
      _beginthreadex(nullptr, 0, &ThreadProc, this, CREATE_SUSPENDED, &id));
  if (!FHandle) throw std::runtime_error("Cannot create a thread");
  FThreadID = id;
  (void)createSuspended;  // always started by Start(): the subclass is complete then
}

TThread::~TThread() {
  if (FHandle) {
    if (!FFinished && GetCurrentThreadId() != FThreadID) {
      Terminate();
      if (!FStarted) Start();
      WaitFor();
    }
    CloseHandle(FHandle);
  }
}

void TThread::Start() {
  if (FStarted) return;
  FStarted = true;
  ResumeThread(FHandle);
}

int TThread::WaitFor() {
  if (GetCurrentThreadId() == MainThreadID()) {
    // Keep running synchronised calls, or a thread waiting in one never ends.
    for (;;) {
      DWORD r = MsgWaitForMultipleObjects(1, &FHandle, FALSE, INFINITE, QS_POSTMESSAGE | QS_SENDMESSAGE);
      CheckSynchronize();
      if (r == WAIT_OBJECT_0) break;
      if (r == WAIT_OBJECT_0 + 1) {
        MSG msg;
        // Only our wake-up posts are taken; everything else stays queued.
        while (PeekMessageW(&msg, nullptr, FM_SYNCHRONIZE, FM_SYNCHRONIZE, PM_REMOVE)) {
        }
        CheckSynchronize();
        if (WaitForSingleObject(FHandle, 0) == WAIT_OBJECT_0) break;
        Sleep(1);
      }
    }
  } else {
    WaitForSingleObject(FHandle, INFINITE);
  }
  return FReturnValue;
}

unsigned __stdcall TThread::ThreadProc(void* arg) {
  auto* self = static_cast<TThread*>(arg);
  // No exception leaves the thread entry.
  try {
    self->Execute();
  } catch (...) {
    self->FFatal = std::current_exception();
  }
  try {
    if (self->OnTerminate) Synchronize([self] { self->OnTerminate(self); });
  } catch (...) {
  }
  bool freeIt = self->FFreeOnTerminate;
  unsigned rc = static_cast<unsigned>(self->FReturnValue);
  self->FFinished = true;
  if (freeIt) delete self;  // a self-freeing thread: nobody else holds it
  return rc;
}
