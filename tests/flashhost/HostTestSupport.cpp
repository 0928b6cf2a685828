#include "tests/flashhost/HostTestSupport.h"

HostTest::HostTest() : Form(MakeComponent<TForm>()) {
  Form->SetBounds(0, 0, 1200, 700);
  Log.Ignore(L"IShockwaveFlash::FlashVersion");
  Log.Ignore(L"IUnknown::QueryInterface");
}

HostTest::~HostTest() {
  FreeHost();
  Form.reset();
  Provider.reset();
}

TFakeFlashCodeProvider& HostTest::InstallProvider(TFakeFlashConfig config) {
  config.Log = SharedLog;
  // The old installer first: it puts back the provider it found.
  Provider.reset();
  Provider = std::make_unique<TScopedFakeFlashProvider>(config);
  return Provider->Provider();
}

TFlashPlayer3* HostTest::MakeHost(TFakeFlashConfig config) {
  InstallProvider(std::move(config));
  Host = TComponent::Create<TFlashPlayer3>(Form.get());
  Host->SetParent(Form.get());
  return Host;
}

TFlashPlayer3* HostTest::MakeHostWithoutComponent() {
  InstallProvider({}).Mode = TFakeFlashCodeProvider::TMode::NoInstance;
  Host = TComponent::Create<TFlashPlayer3>(Form.get());
  Host->SetParent(Form.get());
  return Host;
}

TFlashPlayer3* HostTest::MakeActiveHost(TFakeFlashConfig config) {
  MakeHost(std::move(config));
  Host->HandleNeeded();
  return Host;
}

void HostTest::FreeHost() {
  if (!Host) return;
  TComponent::Free(Host);
  Host = nullptr;
}

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

void PumpMessages() { Application->ProcessMessages(); }
