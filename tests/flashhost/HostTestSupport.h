// A host control on a form with a simulated component from a scoped test provider,
// and the small helpers the host tests share.
#pragma once

#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <string>

#include "flashhost/FlashPlayer3.h"
#include "framework/Forms.h"
#include "tests/fakes/FakeFlashCodeProvider.h"

class HostTest : public testing::Test {
protected:
  HostTest();
  ~HostTest() override;

  // Puts a provider making fakes with config (sharing the fixture's log) in place.
  TFakeFlashCodeProvider& InstallProvider(TFakeFlashConfig config = {});
  // Installs a provider making fakes with config (sharing the fixture's log) and
  // creates a host owned by and placed on Form. Noisy entries are ignored in the log.
  TFlashPlayer3* MakeHost(TFakeFlashConfig config = {});
  // A host whose provider gives no instance.
  TFlashPlayer3* MakeHostWithoutComponent();
  // The host with its window made, so the component is in-place active.
  TFlashPlayer3* MakeActiveHost(TFakeFlashConfig config = {});
  TFakeFlashComponent& Fake() { return *Provider->Provider().LastFake(); }
  // Frees the host the way its owner would.
  void FreeHost();

  std::shared_ptr<TCallLog> SharedLog = std::make_shared<TCallLog>();
  TCallLog& Log = *SharedLog;
  TComponentPtr<TForm> Form;
  std::unique_ptr<TScopedFakeFlashProvider> Provider;
  TFlashPlayer3* Host = nullptr;
};

std::string Narrow(const std::wstring& text);
// Runs the application's handling of every queued message (reflection included).
void PumpMessages();
