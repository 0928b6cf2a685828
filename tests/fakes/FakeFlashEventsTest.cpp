// Events and property notifications reach advised sinks with the arguments last first.
#include "tests/fakes/FakeFlashTestSupport.h"

using namespace fake_flash_test;

// --- events -----------------------------------------------------------------------------------

TEST_F(FakeFlash, EventsArriveWithTheirArgumentsLastFirst) {
  auto fake = TFakeFlashComponent::Create();
  TRecordingSink sink;
  ComPtr<IConnectionPointContainer> container;
  ASSERT_EQ(S_OK, fake->QueryInterface(IID_IConnectionPointContainer, &container));
  ComPtr<IConnectionPoint> events, notify;
  ASSERT_EQ(S_OK, container->FindConnectionPoint(DIID_ShockwaveFlashEvents, &events));
  ASSERT_EQ(S_OK, container->FindConnectionPoint(IID_IPropertyNotifySink, &notify));
  IID iid = {};
  EXPECT_EQ(S_OK, events->GetConnectionInterface(&iid));
  EXPECT_TRUE(IsEqualIID(DIID_ShockwaveFlashEvents, iid));
  ComPtr<IConnectionPoint> unknownPoint;
  EXPECT_EQ(CONNECT_E_NOCONNECTION, container->FindConnectionPoint(IID_IDispatch, &unknownPoint));

  DWORD eventCookie = 0, notifyCookie = 0;
  ASSERT_EQ(S_OK, events->Advise(static_cast<IDispatch*>(&sink), &eventCookie));
  ASSERT_EQ(S_OK, notify->Advise(static_cast<IDispatch*>(&sink), &notifyCookie));
  EXPECT_NE(eventCookie, notifyCookie);
  EXPECT_EQ(1u, fake->EventSinkCount());
  EXPECT_EQ(1u, fake->PropertySinkCount());

  fake->Log().Clear();
  EXPECT_EQ(S_OK, fake->FireReadyStateChange(3));
  EXPECT_EQ(S_OK, fake->FireProgress(55));
  EXPECT_EQ(S_OK, fake->FireFSCommand(L"quit", L"now"));
  EXPECT_EQ(S_OK, fake->FireFlashCall(L"<invoke name=\"f\"/>"));
  EXPECT_EQ(S_OK, fake->InvokeSink(4711, 1, L"two", 3.5));
  EXPECT_EQ(S_OK, fake->InvokeSink(4712, DWORD(7), std::wstring(L"a\0b", 3), true));
  EXPECT_EQ(S_OK, fake->FirePropertyChanged(-525));
  EXPECT_EQ(S_FALSE, fake->FirePropertyRequestEdit(-525));
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  VARIANT result;
  VariantInit(&result);
  EXPECT_EQ(S_OK, fake->InvokeSinkRaw(4713, none, &result));

  struct TExpected {
    DISPID Id;
    std::vector<std::wstring> Args;
  } expected[] = {
      {-609, {L"I4:3"}},
      {1958, {L"I4:55"}},
      {150, {L"BSTR:now", L"BSTR:quit"}},
      {197, {L"BSTR:<invoke name=\"f\"/>"}},
      {4711, {L"R8:3.500000", L"BSTR:two", L"I4:1"}},
      {4712, {L"I4:-1", std::wstring(L"BSTR:a\0b", 8), L"I4:7"}},
      {4713, {}},
  };
  ASSERT_EQ(std::size(expected), sink.Calls.size());
  for (size_t i = 0; i < sink.Calls.size(); ++i) {
    EXPECT_EQ(expected[i].Id, sink.Calls[i].Id);
    EXPECT_EQ(expected[i].Args, sink.Calls[i].Args) << "dispid " << expected[i].Id;
    EXPECT_EQ(DISPATCH_METHOD, sink.Calls[i].Flags);
    EXPECT_EQ(expected[i].Id == 4713, sink.Calls[i].HadResult) << "only the raw call passes a result";
  }
  EXPECT_EQ((std::vector<std::wstring>{L"OnChanged(-525)", L"OnRequestEdit(-525)"}), sink.Notifications);
  EXPECT_TRUE(CallsAre(fake->Log(), {L"sink:IDispatch::Invoke(-609)", L"sink:IDispatch::Invoke(1958)",
                                     L"sink:IDispatch::Invoke(150)", L"sink:IDispatch::Invoke(197)",
                                     L"sink:IDispatch::Invoke(4711)", L"sink:IDispatch::Invoke(4712)",
                                     L"sink:IPropertyNotifySink::OnChanged(-525)",
                                     L"sink:IPropertyNotifySink::OnRequestEdit(-525)",
                                     L"sink:IDispatch::Invoke(4713)"}));

  // Cookies belong to their point: the other point's cookie is no connection.
  EXPECT_EQ(CONNECT_E_NOCONNECTION, events->Unadvise(notifyCookie));
  EXPECT_EQ(S_OK, events->Unadvise(eventCookie));
  EXPECT_EQ(S_OK, notify->Unadvise(notifyCookie));
  EXPECT_EQ(CONNECT_E_NOCONNECTION, events->Unadvise(eventCookie));
  EXPECT_EQ(S_FALSE, fake->FireProgress(60)) << "no sink left";
  EXPECT_EQ(7u, sink.Calls.size());
  EXPECT_EQ(0, sink.Refs);
}
