#include "content/ContentProvider.h"
#include "content/OleStream.h"

#include "ContentFakes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

using Microsoft::WRL::ComPtr;

namespace {

std::string Bytes(size_t n, char first = 'a') {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i)
    s[i] = static_cast<char>(first + i % 26);
  return s;
}

// One provider, its stream and a recording component. Steps: "B" binds (hands over
// the callback), "W<n>" writes n bytes, "E" releases the stream (end of data).
struct TProviderRig {
  TRecordingBindStatusCallback callback;
  ComPtr<IStream> stream;
  ComPtr<IContentProvider> provider = TContentProvider::Create(stream);
  char next = 'a';

  void Run(const std::vector<std::string>& steps) {
    for (const auto& step : steps) {
      callback.Mark(step);
      if (step == "B") {
        EXPECT_EQ(provider->SetBindStatusCallback(&callback), S_OK);
      } else if (step == "E") {
        stream.Reset();
      } else if (step[0] == 'W') {
        const std::string data = Bytes(std::stoul(step.substr(1)), next++);
        ULONG written = 0xdeadbeef;
        EXPECT_EQ(stream->Write(data.data(), ULONG(data.size()), &written), S_OK);
        EXPECT_EQ(written, data.size());
      }
    }
  }
};

TEST(ContentProvider, NotificationSequences) {
  struct TCase {
    const char* name;
    std::vector<std::string> steps;
    std::vector<std::string> log;
  };
  const TCase cases[] = {
      {"bind, write, end", {"B", "W3", "E"}, {"[B]", "[W3]", "start", "data 5 3 abc", "[E]", "stop 0x0"}},
      {"write, bind, end", {"W3", "B", "E"}, {"[W3]", "[B]", "start", "data 5 3 abc", "[E]", "stop 0x0"}},
      {"write, end, bind", {"W3", "E", "B"}, {"[W3]", "[E]", "[B]", "start", "data 5 3 abc", "stop 0x0"}},
      {"writes before the bind are replayed as one",
       {"W100", "W50", "B", "E"},
       {"[W100]", "[W50]", "[B]", "start", "data 5 150 " + Bytes(16) + "...", "[E]", "stop 0x0"}},
      {"each write after the bind is its own notification",
       {"B", "W100", "W50", "E"},
       {"[B]", "[W100]", "start", "data 5 100 " + Bytes(16) + "...", "[W50]", "data 5 50 " + Bytes(16, 'b') + "...",
        "[E]", "stop 0x0"}},
      {"writes on both sides of the bind",
       {"W2", "B", "W1", "E"},
       {"[W2]", "[B]", "start", "data 5 2 ab", "[W1]", "data 5 1 b", "[E]", "stop 0x0"}},
      {"a 0-byte write before the bind", {"W0", "B", "E"}, {"[W0]", "[B]", "start", "data 5 0 ", "[E]", "stop 0x0"}},
      {"a 0-byte write after the bind", {"B", "W0", "E"}, {"[B]", "[W0]", "start", "data 5 0 ", "[E]", "stop 0x0"}},
      {"bind and end without a write", {"B", "E"}, {"[B]", "[E]"}},
      {"end and bind without a write", {"E", "B"}, {"[E]", "[B]"}},
      {"nothing but the end", {"E"}, {"[E]"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TProviderRig rig;
    rig.Run(c.steps);
    EXPECT_EQ(rig.callback.Log(), c.log);
  }
}

TEST(ContentProvider, ReplayedBytesArriveWhole) {
  TProviderRig rig;
  rig.Run({"W100", "W50", "B", "W7", "E"});
  EXPECT_EQ(rig.callback.Received, Bytes(100, 'a') + Bytes(50, 'b') + Bytes(7, 'c'));
}

TEST(ContentProvider, NullCallbackKeepsTheBytesForTheRealOne) {
  TProviderRig rig;
  rig.Run({"W3"});
  EXPECT_EQ(rig.provider->SetBindStatusCallback(nullptr), S_OK);
  rig.Run({"W2", "B", "E"});
  EXPECT_EQ(rig.callback.Log(),
            (std::vector<std::string>{"[W3]", "[W2]", "[B]", "start", "data 5 5 abcbc", "[E]", "stop 0x0"}));
}

TEST(ContentProvider, RefusedWriteReportsNothingWrittenAndCarriesOn) {
  TProviderRig rig;
  rig.callback.DataResult = S_FALSE;
  rig.Run({"B"});
  ULONG written = 0xdeadbeef;
  EXPECT_EQ(rig.stream->Write("abc", 3, &written), S_OK);
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(rig.stream->Write("de", 2, nullptr), S_OK) << "no count asked for";
  EXPECT_EQ(rig.provider->IsDataSaved(), S_OK);
  rig.Run({"E"});
  EXPECT_EQ(rig.callback.Notifications(),
            (std::vector<std::string>{"start", "data 5 3 abc", "data 5 2 de", "stop 0x0"}));
}

TEST(ContentProvider, RefusedWriteRaisesInTheAdapter) {
  TProviderRig rig;
  rig.callback.DataResult = E_ABORT;
  rig.Run({"B"});
  TOleStream adapter(rig.stream);
  EXPECT_THROW(adapter.Write("abc", 3), EWriteError);
  EXPECT_THROW(adapter.WriteBuffer("abc", 3), EWriteError);
  rig.callback.DataResult = S_OK;
  EXPECT_EQ(adapter.Write("xy", 2), 2);
  adapter.WriteBuffer("z", 1);
}

TEST(ContentProvider, ReplayResultIsNotLookedAt) {
  TProviderRig rig;
  rig.callback.DataResult = E_FAIL;
  rig.Run({"W3", "B", "E"});
  EXPECT_EQ(rig.callback.Notifications(), (std::vector<std::string>{"start", "data 5 3 abc", "stop 0x0"}));
}

TEST(ContentProvider, IsDataSavedAfterAnyWrite) {
  for (ULONG size : {0u, 4u}) {
    TProviderRig rig;
    EXPECT_EQ(rig.provider->IsDataSaved(), S_FALSE);
    ULONG written = 0;
    EXPECT_EQ(rig.stream->Write("abcd", size, &written), S_OK);
    EXPECT_EQ(rig.provider->IsDataSaved(), S_OK) << size << " bytes";
  }
}

TEST(ContentProvider, ConsumerMayKeepTheDataStream) {
  TProviderRig rig;
  rig.callback.KeepStream = true;
  rig.Run({"B", "W5"});
  ASSERT_NE(rig.callback.KeptStream, nullptr);
  LARGE_INTEGER zero = {};
  ASSERT_EQ(rig.callback.KeptStream->Seek(zero, STREAM_SEEK_SET, nullptr), S_OK);
  char buf[8] = {};
  ULONG got = 0;
  EXPECT_EQ(rig.callback.KeptStream->Read(buf, sizeof buf, &got), S_OK);
  EXPECT_EQ(std::string(buf, got), "abcde");
}

// A callback that asks the provider again from inside a notification: the lock is
// recursive, so the same thread gets in.
TEST(ContentProvider, CallbackMayCallBackIn) {
  struct TReentrant : TRecordingBindStatusCallback {
    IContentProvider* provider = nullptr;
    HRESULT seen = E_UNEXPECTED;
    HRESULT STDMETHODCALLTYPE OnDataAvailable(DWORD f, DWORD n, FORMATETC* fmt, STGMEDIUM* m) override {
      seen = provider->IsDataSaved();
      return TRecordingBindStatusCallback::OnDataAvailable(f, n, fmt, m);
    }
  } callback;
  ComPtr<IStream> stream;
  ComPtr<IContentProvider> provider = TContentProvider::Create(stream);
  callback.provider = provider.Get();
  provider->SetBindStatusCallback(&callback);
  ULONG written = 0;
  stream->Write("a", 1, &written);
  EXPECT_EQ(callback.seen, S_OK);
  EXPECT_EQ(written, 1u);
}

TEST(ContentProvider, StreamIsWriteOnly) {
  ComPtr<IStream> stream;
  ComPtr<IContentProvider> provider = TContentProvider::Create(stream);
  char buf[4];
  ULONG n = 0;
  LARGE_INTEGER zero = {};
  ULARGE_INTEGER uzero = {};
  STATSTG stat = {};
  EXPECT_EQ(stream->Read(buf, 4, &n), E_NOTIMPL);
  EXPECT_EQ(stream->Seek(zero, STREAM_SEEK_SET, nullptr), E_NOTIMPL);
  EXPECT_EQ(stream->SetSize(uzero), E_NOTIMPL);
  EXPECT_EQ(stream->CopyTo(nullptr, uzero, nullptr, nullptr), E_NOTIMPL);
  EXPECT_EQ(stream->Commit(0), E_NOTIMPL);
  EXPECT_EQ(stream->Revert(), E_NOTIMPL);
  EXPECT_EQ(stream->LockRegion(uzero, uzero, 0), E_NOTIMPL);
  EXPECT_EQ(stream->UnlockRegion(uzero, uzero, 0), E_NOTIMPL);
  EXPECT_EQ(stream->Stat(&stat, STATFLAG_NONAME), E_NOTIMPL);
  IStream* clone = reinterpret_cast<IStream*>(0xdeadbeef);
  EXPECT_EQ(stream->Clone(&clone), E_NOTIMPL);
  EXPECT_EQ(clone, nullptr);
  EXPECT_EQ(provider->IsDataSaved(), S_FALSE) << "nothing was written";

  TOleStream adapter(stream);
  EXPECT_THROW(adapter.Position(), EStreamError);
  EXPECT_THROW(adapter.Size(), EStreamError);
  EXPECT_EQ(adapter.Read(buf, 4), 0);
}

TEST(ContentProvider, InterfacesAndCounts) {
  ComPtr<IStream> stream;
  ComPtr<IContentProvider> provider = TContentProvider::Create(stream);
  ComPtr<IUnknown> unknown;
  EXPECT_EQ(provider.As(&unknown), S_OK);
  ComPtr<IStream> notAStream;
  void* sentinel = reinterpret_cast<void*>(0xdeadbeef);
  void* out = sentinel;
  EXPECT_EQ(provider->QueryInterface(IID_IStream, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  out = sentinel;
  EXPECT_EQ(stream->QueryInterface(IID_IContentProvider, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  ComPtr<IUnknown> streamUnknown;
  EXPECT_EQ(stream.As(&streamUnknown), S_OK);

  // The provider is held by us, our IUnknown and the stream.
  EXPECT_EQ(provider->AddRef(), 4u);
  EXPECT_EQ(provider->Release(), 3u);
}

TEST(ContentProvider, TwoWritersWhileTheComponentBinds) {
  // Each record: writer number, sequence number, filler; written in one Write each.
  constexpr int kWriters = 2, kRecords = 3000;
  struct TRecord {
    uint32_t writer, seq;
    char filler[24];
  };
  TRecordingBindStatusCallback callback;
  ComPtr<IStream> stream;
  ComPtr<IContentProvider> provider = TContentProvider::Create(stream);
  std::atomic<int> writes{0};
  std::atomic<int> refused{0};
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w)
    writers.emplace_back([&, w] {
      for (int i = 0; i < kRecords; ++i) {
        TRecord r = {uint32_t(w), uint32_t(i), {}};
        std::memset(r.filler, 'a' + w, sizeof r.filler);
        ULONG written = 0;
        stream->Write(&r, sizeof r, &written);
        if (written != sizeof r)
          ++refused;
        ++writes;
      }
    });
  // Bind somewhere in the middle of the writing.
  while (writes < kRecords / 2)
    Sleep(0);
  callback.Mark("bind");
  provider->SetBindStatusCallback(&callback);
  for (auto& t : writers)
    t.join();
  stream.Reset();

  EXPECT_EQ(refused, 0);
  const std::string& got = callback.Received;
  ASSERT_EQ(got.size(), size_t(kWriters) * kRecords * sizeof(TRecord));
  uint32_t nextSeq[kWriters] = {};
  for (size_t at = 0; at < got.size(); at += sizeof(TRecord)) {
    TRecord r;
    std::memcpy(&r, got.data() + at, sizeof r);
    ASSERT_LT(r.writer, uint32_t(kWriters));
    ASSERT_EQ(r.seq, nextSeq[r.writer]) << "record of writer " << r.writer << " lost or out of order";
    ASSERT_EQ(std::string(r.filler, sizeof r.filler), std::string(sizeof r.filler, char('a' + r.writer)));
    ++nextSeq[r.writer];
  }
  const auto log = callback.Notifications();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log.front(), "start");
  EXPECT_EQ(log.back(), "stop 0x0");
}

}  // namespace
