#include <gtest/gtest.h>

#include <atomic>

#include "framework/Forms.h"
#include "framework/Thread.h"
#include "framework/Timer.h"

namespace {

// Guards loops that wait for something the message loop brings; not a timing test.
template <typename Pred>
bool RunMessagesUntil(Pred done) {
  DWORD start = GetTickCount();
  Application->OnIdle = [](TComponent*, bool& d) { d = false; };
  while (!done() && GetTickCount() - start < 10000) {
    Application->HandleMessage();
    Sleep(1);
  }
  Application->OnIdle = nullptr;
  return done();
}

class TCallingThread : public TThread {
public:
  TCallingThread() : TThread(true) {}
  DWORD CalledOn = 0;
  DWORD RanOn = 0;
  bool SawError = false;

protected:
  void Execute() override {
    RanOn = GetCurrentThreadId();
    Synchronize([this] { CalledOn = GetCurrentThreadId(); });
    try {
      Synchronize([] { throw std::runtime_error("from the UI thread"); });
    } catch (const std::runtime_error&) {
      SawError = true;
    }
    SetReturnValue(42);
  }
};

TEST(Thread, SynchronisedCallRunsOnTheUiThreadAndWaits) {
  TCallingThread t;
  t.Start();
  EXPECT_EQ(t.WaitFor(), 42);
  EXPECT_EQ(t.CalledOn, GetCurrentThreadId());
  EXPECT_NE(t.RanOn, GetCurrentThreadId());
  EXPECT_TRUE(t.SawError);
}

class TLoopingThread : public TThread {
public:
  explicit TLoopingThread(std::atomic<int>* steps) : TThread(true), Steps(steps) {}
  std::atomic<int>* Steps;

protected:
  void Execute() override {
    while (!Terminated()) {
      Synchronize([this] { ++*Steps; });
      Sleep(5);
    }
  }
};

TEST(Thread, StopRequestAndFreeOnTerminate) {
  std::atomic<int> steps{0};
  bool ended = false;
  DWORD endedOn = 0;
  auto* t = new TLoopingThread(&steps);  // frees itself once it ends
  t->SetFreeOnTerminate(true);
  t->OnTerminate = [&](TThread*) {
    ended = true;
    endedOn = GetCurrentThreadId();
  };
  t->Start();
  ASSERT_TRUE(RunMessagesUntil([&] { return steps >= 3; }));
  t->Terminate();
  ASSERT_TRUE(RunMessagesUntil([&] { return ended; }));
  EXPECT_EQ(endedOn, GetCurrentThreadId());
}

TEST(Timer, FiresOnTheUiThreadUntilDisabled) {
  auto owner = MakeComponent<TComponent>();
  auto* timer = TComponent::Create<TTimer>(owner.get());
  EXPECT_TRUE(timer->Enabled());
  timer->SetInterval(15);
  int ticks = 0;
  DWORD thread = 0;
  timer->OnTimer = [&](TComponent*) {
    thread = GetCurrentThreadId();
    if (++ticks == 3) timer->SetEnabled(false);
  };
  ASSERT_TRUE(RunMessagesUntil([&] { return ticks >= 3; }));
  EXPECT_EQ(thread, GetCurrentThreadId());
  // Disabled: a message pump step later nothing more arrives.
  Sleep(50);
  Application->ProcessMessages();
  EXPECT_EQ(ticks, 3);
}

}  // namespace
