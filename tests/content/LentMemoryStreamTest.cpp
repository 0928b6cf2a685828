#include "content/LentMemoryStream.h"

#include <gtest/gtest.h>

#include <string>

using Microsoft::WRL::ComPtr;

namespace {

std::string ReadAll(IStream* s) {
  LARGE_INTEGER zero = {};
  EXPECT_EQ(s->Seek(zero, STREAM_SEEK_SET, nullptr), S_OK);
  std::string out;
  char buf[4];
  ULONG got = 0;
  while (SUCCEEDED(s->Read(buf, sizeof buf, &got)) && got)
    out.append(buf, got);
  return out;
}

}  // namespace

// Read while lent: the lender's own bytes, no copy; a receiver that keeps the stream
// past Return reads what was lent even after the lender's buffer changes.
TEST(LentMemoryStream, ReadsTheLentBytesAndKeepsThemForAReceiverThatHoldsOn) {
  std::string lender = "the movie";
  ComPtr<TLentMemoryStream> lent = TLentMemoryStream::Lend(lender.data(), ULONG(lender.size()));
  ComPtr<IStream> kept = lent;
  EXPECT_EQ(ReadAll(kept.Get()), "the movie");
  lent->Return();
  lent.Reset();
  lender.assign("XXXXXXXXX");
  EXPECT_EQ(ReadAll(kept.Get()), "the movie");
  STATSTG st{};
  EXPECT_EQ(kept->Stat(&st, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(st.cbSize.QuadPart, 9u);
}

TEST(LentMemoryStream, ReturnedWithNoOtherHolderItForgetsTheBytes) {
  const std::string lender = "abc";
  ComPtr<TLentMemoryStream> lent = TLentMemoryStream::Lend(lender.data(), 3);
  lent->Return();
  STATSTG st{};
  EXPECT_EQ(lent->Stat(&st, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(st.cbSize.QuadPart, 0u);
}

TEST(LentMemoryStream, SeeksReadsShortAndRefusesWrites) {
  const std::string lender = "0123456789";
  ComPtr<TLentMemoryStream> lent = TLentMemoryStream::Lend(lender.data(), 10);
  LARGE_INTEGER move;
  ULARGE_INTEGER at{};
  struct TCase {
    LONGLONG offset;
    DWORD origin;
    HRESULT hr;
    ULONGLONG position;
  } cases[] = {
      {4, STREAM_SEEK_SET, S_OK, 4},     {2, STREAM_SEEK_CUR, S_OK, 6},
      {-3, STREAM_SEEK_END, S_OK, 7},    {-8, STREAM_SEEK_CUR, STG_E_INVALIDFUNCTION, 7},
      {50, STREAM_SEEK_SET, S_OK, 10},   {0, 7, STG_E_INVALIDFUNCTION, 10},
  };
  for (const TCase& c : cases) {
    move.QuadPart = c.offset;
    EXPECT_EQ(lent->Seek(move, c.origin, &at), c.hr) << c.offset << " from " << c.origin;
    move.QuadPart = 0;
    lent->Seek(move, STREAM_SEEK_CUR, &at);
    EXPECT_EQ(at.QuadPart, c.position) << c.offset << " from " << c.origin;
  }
  move.QuadPart = 8;
  lent->Seek(move, STREAM_SEEK_SET, nullptr);
  char buf[5] = {};
  ULONG got = 0;
  EXPECT_EQ(lent->Read(buf, 5, &got), S_OK) << "a short read is no error";
  EXPECT_EQ(std::string(buf, got), "89");
  ULONG written = 1;
  EXPECT_EQ(lent->Write("x", 1, &written), STG_E_ACCESSDENIED);
  EXPECT_EQ(written, 0u);
  ComPtr<IStream> clone;
  ASSERT_EQ(lent->Clone(&clone), S_OK);
  lent->Return();
  EXPECT_EQ(ReadAll(clone.Get()), "0123456789") << "a clone has its own copy";
}
