#include "tests/fakes/FakeFlashCodeProvider.h"

TFakeFlashCodeProvider::TFakeFlashCodeProvider(TFakeFlashConfig config) : FConfig(std::move(config)) {
  if (!FConfig.Log) FConfig.Log = std::make_shared<TCallLog>();
}

TFakeFlashCodeProvider::~TFakeFlashCodeProvider() = default;

HRESULT TFakeFlashCodeProvider::CreateInstance(REFIID iid, void** pv) {
  FConfig.Log->Add(L"provider:CreateInstance(" + FakeFlashInterfaceName(iid) + L")");
  if (!pv) return E_POINTER;
  *pv = nullptr;
  switch (Mode) {
    case TMode::Fail:
      return FailResult;
    case TMode::NoInstance:
      return S_OK;
    case TMode::Create:
      break;
  }
  Microsoft::WRL::ComPtr<TFakeFlashComponent> fake = TFakeFlashComponent::Create(FConfig);
  ++FCreated;
  FLastFake = fake;
  return fake->QueryInterfaceUnlogged(iid, pv);
}

uint32_t TFakeFlashCodeProvider::GetVersion() {
  return (static_cast<uint32_t>(FConfig.MajorVersion & 0xFF) << 24) |
         (static_cast<uint32_t>(FConfig.MinorVersion & 0xFF) << 16);
}

TScopedFakeFlashProvider::TScopedFakeFlashProvider(TFakeFlashConfig config)
    : FProvider(std::make_unique<TFakeFlashCodeProvider>(std::move(config))), FPrevious(FlashOCXCodeProvider) {
  FlashOCXCodeProvider = FProvider.get();
}

TScopedFakeFlashProvider::~TScopedFakeFlashProvider() { FlashOCXCodeProvider = FPrevious; }
