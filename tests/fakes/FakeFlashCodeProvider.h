// A code provider for tests: makes simulated components instead of mapping a module,
// and an installer that puts it in place of the process-wide provider for one test.
// Win32 only. In a test:
//   TScopedFakeFlashProvider fake;          // FlashOCXCodeProvider makes fakes now
//   fake->Config().MajorVersion = 5;        // for the fakes made from here on
//   ... construct the control; it gets fake->LastFake() ...
//   fake->Log().Clear();  ... drive the control ...
//   EXPECT_TRUE(CallsAre(fake->Log(), {L"IOleObject::SetExtent(5292,2646)"}));
//   fake->LastFake()->FireFSCommand(L"quit", L"");
#pragma once

#include "loader/FlashOCXCodeProvider.h"
#include "tests/fakes/FakeFlashComponent.h"

#include <wrl/client.h>

#include <memory>

class TFakeFlashCodeProvider : public TFlashOCXCodeProvider {
public:
  // Each fake it makes gets a copy of config; they all share one log (config.Log, or a
  // fresh one when that is null).
  explicit TFakeFlashCodeProvider(TFakeFlashConfig config = {});
  ~TFakeFlashCodeProvider() override;

  // What CreateInstance does.
  enum class TMode {
    Create,      // a new fake, answered for iid (E_NOINTERFACE when it refuses iid)
    Fail,        // answers FailResult, *pv null
    NoInstance,  // answers S_OK with *pv null
  };
  TMode Mode = TMode::Create;
  HRESULT FailResult = E_FAIL;

  // Logs L"provider:CreateInstance(<iid name>)" before anything else.
  HRESULT CreateInstance(REFIID iid, void** pv) override;
  // Packed version (major.minor.0.0, eight bits a part) of the configured version.
  uint32_t GetVersion() override;

  // The configuration the next fakes are made with.
  TFakeFlashConfig& Config() { return FConfig; }
  TCallLog& Log() { return *FConfig.Log; }
  std::shared_ptr<TCallLog> SharedLog() const { return FConfig.Log; }

  // The last fake made (the provider keeps a reference to it until the next one, or
  // until ForgetLastFake or the provider's end) and how many were made.
  TFakeFlashComponent* LastFake() const { return FLastFake.Get(); }
  void ForgetLastFake() { FLastFake.Reset(); }
  int CreatedCount() const { return FCreated; }

private:
  TFakeFlashConfig FConfig;
  Microsoft::WRL::ComPtr<TFakeFlashComponent> FLastFake;
  int FCreated = 0;
};

// For the lifetime of this object FlashOCXCodeProvider is a TFakeFlashCodeProvider;
// the previous provider (possibly null) is put back at the end, unchanged.
class TScopedFakeFlashProvider {
public:
  explicit TScopedFakeFlashProvider(TFakeFlashConfig config = {});
  ~TScopedFakeFlashProvider();
  TScopedFakeFlashProvider(const TScopedFakeFlashProvider&) = delete;
  TScopedFakeFlashProvider& operator=(const TScopedFakeFlashProvider&) = delete;

  TFakeFlashCodeProvider& Provider() { return *FProvider; }
  TFakeFlashCodeProvider* operator->() { return FProvider.get(); }

private:
  std::unique_ptr<TFakeFlashCodeProvider> FProvider;
  TFlashOCXCodeProvider* FPrevious;
};
