#include "swf/SWFStream.h"

#include "base/MemoryStream.h"
#include "tests/swf/RecordingDebugger.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

namespace {
using Bytes = std::vector<uint8_t>;

// An owned stream holding bytes, cursor at 0.
std::unique_ptr<tSWFStream> Owned(const Bytes& b) {
  auto s = std::make_unique<tSWFStream>();
  s->WriteBuf(b.data(), static_cast<uint32_t>(b.size()));
  s->SetPosition(0);
  return s;
}

Bytes Contents(const tSWFStream& s) { return Bytes(s.Memory(), s.Memory() + s.GetSize()); }

TEST(SWFStream, FreshStreamIsEmptyOwnedAndClean) {
  tSWFStream s;
  EXPECT_EQ(s.GetSize(), 0u);
  EXPECT_EQ(s.GetPosition(), 0u);
  EXPECT_EQ(s.GetBit(), 8);
  EXPECT_EQ(s.GetDataRest(), 0);
  EXPECT_TRUE(s.RestOk());
  EXPECT_TRUE(s.AutoDispose());
  EXPECT_EQ(s.RealPointer(), nullptr);
}

// Each row: bytes, a sequence of bit reads, the values and the cursor after them.
struct BitCase {
  Bytes bytes;
  std::vector<uint8_t> counts;
  std::vector<uint32_t> values;
  uint32_t position;
  uint8_t bit;
};

TEST(SWFStream, ReadBitsTable) {
  const BitCase cases[] = {
      {{0xB4}, {5, 3}, {22, 4}, 1, 8},
      {{0xAB, 0xCD}, {12}, {0xABC}, 1, 4},
      {{0xFF}, {0}, {0}, 0, 8},
      {{0x80, 0x00, 0x00, 0x00, 0x01}, {1, 32}, {1, 0x00000000}, 4, 7},
      {{0x12, 0x34, 0x56, 0x78, 0x9A}, {4, 32}, {0x1, 0x23456789}, 4, 4},
      // wider than 32 bits: the last 32 are kept
      {{0xFF, 0x12, 0x34, 0x56, 0x78}, {40}, {0x12345678}, 5, 8},
      {{0x0F, 0xF0}, {4, 8, 4}, {0, 0xFF, 0}, 2, 8},
  };
  for (const auto& c : cases) {
    auto s = Owned(c.bytes);
    for (size_t i = 0; i < c.counts.size(); ++i) {
      uint32_t v = 0xDEADBEEF;
      ASSERT_TRUE(s->ReadBits(v, c.counts[i]));
      EXPECT_EQ(v, c.values[i]) << "read " << i;
    }
    EXPECT_EQ(s->GetPosition(), c.position);
    EXPECT_EQ(s->GetBit(), c.bit);
    EXPECT_TRUE(s->RestOk());
  }
}

TEST(SWFStream, FlushBitsAlignsToTheNextByte) {
  auto s = Owned({0xAB, 0xCD, 0xEF});
  uint32_t v;
  s->ReadBits(v, 12);
  s->FlushBits();
  EXPECT_EQ(s->GetPosition(), 2u);
  EXPECT_EQ(s->GetBit(), 8);
  s->FlushBits();  // aligned: nothing happens
  EXPECT_EQ(s->GetPosition(), 2u);
}

TEST(SWFStream, ShortBitReadFailsAtTheEnd) {
  auto s = Owned({0x01, 0x02});
  uint32_t v;
  s->ReadBits(v, 8);
  v = 77;
  EXPECT_FALSE(s->ReadBits(v, 16));
  EXPECT_EQ(v, 0u);
  EXPECT_EQ(s->GetPosition(), 2u);
  EXPECT_EQ(s->GetBit(), 8);
  EXPECT_EQ(s->GetDataRest(), -1);
  EXPECT_FALSE(s->RestOk());
  s->SetPosition(0);  // a successful move elsewhere clears the rest
  EXPECT_TRUE(s->RestOk());
}

TEST(SWFStream, IntegersAreLittleEndianThroughTheBitReader) {
  auto s = Owned({0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0xFE, 0xFF, 0x80});
  EXPECT_EQ(s->GetU16(), 0x1234);
  EXPECT_EQ(s->GetU32(), 0x12345678u);
  EXPECT_EQ(s->GetS16(), -2);
  EXPECT_EQ(s->GetS8(), -128);
  EXPECT_TRUE(s->RestOk());
  EXPECT_EQ(s->GetU8(), 0);  // past the end
  EXPECT_FALSE(s->RestOk());

  // Not realigned: after 4 bits, U16 swaps the next 16 bits.
  auto t = Owned({0x12, 0x34, 0x56});
  EXPECT_EQ(t->GetU(4), 1u);
  EXPECT_EQ(t->GetU16(), 0x4523);
  EXPECT_EQ(t->GetBit(), 4);
}

TEST(SWFStream, SignedFields) {
  struct {
    Bytes bytes;
    uint8_t count;
    int32_t value;
  } cases[] = {
      {{0x80}, 5, -16},         // 10000
      {{0x80}, 1, -1},
      {{0x40}, 2, 1},
      {{0x7F, 0xFF, 0xFF, 0xFF}, 32, 0x7FFFFFFF},
      {{0x80, 0x00, 0x00, 0x00}, 32, INT32_MIN},
      {{0xFF, 0xFF, 0xFF, 0xFF}, 31, -1},
      {{0xFF}, 0, 0},
  };
  for (const auto& c : cases) {
    auto s = Owned(c.bytes);
    int32_t v = 12345;
    ASSERT_TRUE(s->ReadS(v, c.count));
    EXPECT_EQ(v, c.value) << int(c.count);
  }
  auto s = Owned({0x80});
  int32_t v = 12345;
  EXPECT_FALSE(s->ReadS(v, 16));
  EXPECT_EQ(v, 12345);  // unchanged on failure
}

TEST(SWFStream, FixedPoint) {
  auto s = Owned({0x00, 0x18, 0x80, 0xFF});
  EXPECT_DOUBLE_EQ(s->GetFloat88(), 24.0);
  EXPECT_DOUBLE_EQ(s->GetFloat88(), -0.5);

  tSWFStream w;
  w.WriteFloat88(-1.5);
  w.WriteFloat88(12.5);
  w.WriteFloat88(1.0 / 512);  // truncated toward zero
  EXPECT_EQ(Contents(w), (Bytes{0x80, 0xFE, 0x80, 0x0C, 0x00, 0x00}));

  tSWFStream f;
  f.WriteFloat(-2.25, 20);
  f.WriteFloat(0.5, 18);
  f.FlushBits();
  f.SetPosition(0);
  f.SetBit(8);
  EXPECT_DOUBLE_EQ(f.GetFloat(20), -2.25);
  EXPECT_DOUBLE_EQ(f.GetFloat(18), 0.5);

  tSWFStream g;
  g.WriteFloat1616(1.0f);
  EXPECT_EQ(Contents(g), (Bytes{0x00, 0x00, 0x80, 0x3F}));
  g.SetPosition(0);
  EXPECT_EQ(g.GetFloat1616(), 1.0f);
}

TEST(SWFStream, BooleansReadASetBit) {
  auto s = Owned({0xA0});
  EXPECT_TRUE(s->GetBoolean());
  EXPECT_FALSE(s->GetBoolean());
  EXPECT_TRUE(s->GetBoolean());
  tSWFStream w;
  w.WriteBool(true);
  w.WriteBool(false);
  w.WriteBool(true);
  w.FlushBits();
  EXPECT_EQ(Contents(w), (Bytes{0xA0}));
}

TEST(SWFStream, WriteBitsMergesAndGrows) {
  // Writing over existing bytes keeps the bits outside the field.
  auto s = Owned({0xFF, 0xFF});
  s->SetBit(6);  // two bits already consumed
  ASSERT_TRUE(s->WriteBits(0, 8));
  EXPECT_EQ(Contents(*s), (Bytes{0xC0, 0x3F}));
  EXPECT_EQ(s->GetPosition(), 1u);
  EXPECT_EQ(s->GetBit(), 6);

  tSWFStream w;
  w.WriteBits(0x5, 3);
  w.WriteBits(0x1FFFF, 17);
  w.WriteU16(0x1234);  // not aligned: goes through the bit writer
  w.FlushBits();
  tSWFStream* r = &w;
  r->SetPosition(0);
  EXPECT_EQ(r->GetU(3), 5u);
  EXPECT_EQ(r->GetU(17), 0x1FFFFu);
  EXPECT_EQ(r->GetU16(), 0x1234);
  EXPECT_EQ(w.GetSize(), 5u);
}

TEST(SWFStream, ShortBufReadDeliversWhatRemains) {
  auto s = Owned({1, 2, 3, 4, 5, 6});
  s->SetPosition(2);
  uint8_t out[10] = {};
  EXPECT_FALSE(s->ReadBuf(out, 10));
  EXPECT_EQ(Bytes(out, out + 4), (Bytes{3, 4, 5, 6}));
  EXPECT_EQ(s->GetDataRest(), -6);
  EXPECT_EQ(s->GetPosition(), 6u);
}

TEST(SWFStream, PositionPastTheEndCountsTheOvershoot) {
  auto s = Owned({1, 2, 3});
  s->SetPosition(10);
  EXPECT_EQ(s->GetPosition(), 3u);
  EXPECT_EQ(s->GetDataRest(), -7);
  s->SetPosition(3);  // same position: the rest stays
  EXPECT_EQ(s->GetDataRest(), -7);
  s->SetPosition(1);
  EXPECT_EQ(s->GetDataRest(), 2);
}

TEST(SWFStream, RestSaturatesInsteadOfWrapping) {
  tSWFStream s;
  for (int i = 0; i < 4; ++i)
    s.SetPosition(0xFFFFFFF0u - i);
  EXPECT_EQ(s.GetDataRest(), INT32_MIN);
}

TEST(SWFStream, ViewsAndOwnership) {
  uint8_t mem[4] = {1, 2, 3, 4};
  auto s = Owned({9, 9});
  ASSERT_TRUE(s->Assign(mem, 4));  // frees the owned buffer (ASan checks it)
  EXPECT_FALSE(s->AutoDispose());
  EXPECT_EQ(s->GetSize(), 4u);
  s->PSetSize(10);  // views do not resize
  EXPECT_EQ(s->GetSize(), 4u);
  EXPECT_FALSE(s->SetSize(2));
  // A write that would grow a view fails without writing.
  s->SetPosition(3);
  const uint8_t two[2] = {7, 7};
  EXPECT_FALSE(s->WriteBuf(two, 2));
  EXPECT_EQ(s->GetDataRest(), -2);
  EXPECT_EQ(mem[3], 4);
  EXPECT_FALSE(s->WriteBits(0xFFFF, 16));
  // A write inside the view lands in the caller's memory.
  s->SetPosition(0);
  EXPECT_TRUE(s->WriteU8(0x55));
  EXPECT_EQ(mem[0], 0x55);
  // Growth never happens for a view, even through FlushBits at the end.
  s->SetPosition(4);
  s->SetBit(3);
  s->FlushBits();
  EXPECT_EQ(s->GetSize(), 4u);

  // Copies: an owner copies the bytes, a view copies the view.
  auto viewCopy = s->MakeCopy();
  EXPECT_EQ(viewCopy->Memory(), mem);
  auto own = Owned({5, 6, 7});
  own->SetPosition(1);
  own->SetBit(3);
  auto ownCopy = own->MakeCopy();
  EXPECT_NE(ownCopy->Memory(), own->Memory());
  EXPECT_EQ(Contents(*ownCopy), Contents(*own));
  EXPECT_EQ(ownCopy->GetPosition(), 1u);
  EXPECT_EQ(ownCopy->GetBit(), 3);
  EXPECT_TRUE(ownCopy->AutoDispose());

  // Giving up ownership hands the buffer to the caller.
  auto give = Owned({1, 2});
  uint8_t* taken = give->Memory();
  give->SetAutoDispose(false);
  give->SetAutoDispose(true);  // never makes a view an owner again
  EXPECT_FALSE(give->AutoDispose());
  give.reset();
  EXPECT_EQ(taken[1], 2);
  std::free(taken);
}

TEST(SWFStream, EmptyAssignKeepsTheCursorState) {
  auto s = Owned({1, 2, 3, 4});
  s->SetPosition(2);
  uint8_t mem[1] = {};
  s->Assign(mem, 0);
  EXPECT_EQ(s->GetSize(), 0u);
  uint8_t v;
  EXPECT_FALSE(s->ReadU8(v));  // nothing to read, nothing outside touched
}

TEST(SWFStream, ResizeOwned) {
  auto s = Owned({1, 2, 3, 4, 5});
  s->SetPosition(4);
  s->SetBit(2);
  EXPECT_TRUE(s->SetSize(2));
  EXPECT_EQ(s->GetPosition(), 2u);
  EXPECT_EQ(s->GetBit(), 8);
  EXPECT_TRUE(s->SetSize(4));
  EXPECT_EQ(Contents(*s), (Bytes{1, 2, 0, 0}));
  EXPECT_TRUE(s->SetSize(0));
  EXPECT_EQ(s->RealPointer(), nullptr);
  EXPECT_EQ(s->GetPosition(), 0u);
}

TEST(SWFStream, InsertAndDelete) {
  struct {
    Bytes bytes;
    uint32_t pos;
    int32_t count;  // > 0 insert, < 0 delete
    Bytes after;    // gap bytes are checked only by size
  } cases[] = {
      {{1, 2, 3, 4, 5}, 1, -2, {1, 4, 5}},
      {{1, 2, 3, 4, 5}, 0, -5, {}},
      {{1, 2, 3, 4, 5}, 2, -9, {}},           // more than the whole size: emptied
      {{1, 2, 3, 4, 5}, 3, -4, {1, 2, 3}},    // the end comes first: nothing before the cursor goes
      {{1, 2, 3}, 1, 0, {1, 2, 3}},
  };
  for (const auto& c : cases) {
    auto s = Owned(c.bytes);
    s->SetPosition(c.pos);
    EXPECT_TRUE(s->Insert(c.count));
    EXPECT_EQ(Contents(*s), c.after) << c.pos << " " << c.count;
    if (!c.after.empty()) {
      EXPECT_EQ(s->GetPosition(), c.pos);
    }
  }
  auto s = Owned({1, 2, 3});
  s->SetPosition(1);
  EXPECT_TRUE(s->Insert(2));
  ASSERT_EQ(s->GetSize(), 5u);
  EXPECT_EQ(s->Memory()[0], 1);
  EXPECT_EQ(s->Memory()[3], 2);
  EXPECT_EQ(s->Memory()[4], 3);
  EXPECT_EQ(s->GetPosition(), 1u);
}

// Tag headers: bytes, expected id, BigTag, body length, success and cursor after.
TEST(SWFStream, GetNextTagTable) {
  struct {
    Bytes bytes;
    bool ok;
    uint16_t id;
    bool big;
    uint32_t length;
    uint32_t posAfter;
  } cases[] = {
      {{0x40, 0x00}, true, 1, false, 0, 2},
      {{0x43, 0x02, 0xAA, 0xBB, 0xCC}, true, 9, false, 3, 5},
      {{0x3F, 0x03, 0x05, 0x00, 0x00, 0x00, 1, 2, 3, 4, 5}, true, 12, true, 5, 11},
      {{0x43, 0x02, 0xAA}, false, 9, false, 0, 2},                          // body too long: after the header
      {{0x3F, 0x03, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2}, false, 12, true, 0, 6},  // hostile long length
      {{0x40}, false, 0, false, 0, 1},                                      // header cut off
  };
  for (const auto& c : cases) {
    tRecordingDebugger log;
    auto s = Owned(c.bytes);
    tSWFStream body;
    uint16_t id = 0xFFFF;
    bool big = false;
    EXPECT_EQ(s->GetNextTag(id, big, body), c.ok);
    EXPECT_EQ(s->GetPosition(), c.posAfter);
    if (c.ok) {
      EXPECT_EQ(id, c.id);
      EXPECT_EQ(big, c.big);
      EXPECT_EQ(body.GetSize(), c.length);
      EXPECT_FALSE(body.AutoDispose());
      if (c.length) {
        EXPECT_EQ(body.Memory(), s->Memory() + c.posAfter - c.length);  // a view, not a copy
      }
    } else if (c.bytes.size() > 2) {
      EXPECT_TRUE(log.Has(0x8002, 5));
    }
  }
}

TEST(SWFStream, LongHeaderWithSmallLengthIsReported) {
  tRecordingDebugger log;
  auto s = Owned({0x3F, 0x03, 0x05, 0x00, 0x00, 0x00, 1, 2, 3, 4, 5});
  tSWFStream body;
  uint16_t id;
  bool big;
  ASSERT_TRUE(s->GetNextTag(id, big, body));
  ASSERT_EQ(log.Reports.size(), 1u);
  EXPECT_EQ(log.Reports[0].Code, 0x801C);
  EXPECT_EQ(log.Reports[0].Level, 1);
  EXPECT_EQ(log.Reports[0].Message, "Read Tag= 12, Size= 5. ");
}

TEST(SWFStream, AppendTagChoosesTheHeader) {
  struct {
    uint32_t bodySize;
    bool big;
    uint32_t headerSize;
  } cases[] = {{62, false, 2}, {63, false, 6}, {0, true, 6}, {5, true, 6}, {0, false, 2}};
  for (const auto& c : cases) {
    tSWFStream body;
    body.SetSize(c.bodySize);
    tSWFStream out;
    ASSERT_TRUE(out.AppendTag(9, c.big, &body));
    EXPECT_EQ(out.GetSize(), c.headerSize + c.bodySize);
    out.SetPosition(0);
    tSWFStream view;
    uint16_t id;
    bool big;
    ASSERT_TRUE(out.GetNextTag(id, big, view));
    EXPECT_EQ(id, 9);
    EXPECT_EQ(big, c.headerSize == 6);
    EXPECT_EQ(view.GetSize(), c.bodySize);
  }
  tSWFStream out;
  ASSERT_TRUE(out.AppendTag(1, false, nullptr));
  EXPECT_EQ(Contents(out), (Bytes{0x40, 0x00}));
}

TEST(SWFStream, Actions) {
  auto s = Owned({0x07, 0x96, 0x02, 0x00, 0xAA, 0xBB, 0x96, 0x05, 0x00, 0x01});
  tSWFStream body;
  uint8_t id;
  ASSERT_TRUE(s->GetNextAction(id, body));
  EXPECT_EQ(id, 7);
  EXPECT_EQ(body.GetSize(), 0u);
  ASSERT_TRUE(s->GetNextAction(id, body));
  EXPECT_EQ(id, 0x96);
  EXPECT_EQ(body.GetSize(), 2u);
  EXPECT_EQ(body.GetU8(), 0xAA);
  tRecordingDebugger log;
  EXPECT_FALSE(s->GetNextAction(id, body));
  EXPECT_TRUE(log.Has(0x8002, 5));
  EXPECT_EQ(s->GetPosition(), 9u);

  tSWFStream out, data;
  data.WriteU8(0x42);
  ASSERT_TRUE(out.AppendAction(0x07, &data));  // no body for ids below 0x80
  ASSERT_TRUE(out.AppendAction(0x96, &data));
  ASSERT_TRUE(out.AppendAction(0x81, nullptr));
  EXPECT_EQ(Contents(out), (Bytes{0x07, 0x96, 0x01, 0x00, 0x42, 0x81, 0x00, 0x00}));
  tSWFStream huge;
  huge.SetSize(0x10000);
  EXPECT_FALSE(out.AppendAction(0x96, &huge));
  EXPECT_EQ(out.GetSize(), 8u);  // nothing written for a body the length cannot hold
}

TEST(SWFStream, StreamCopies) {
  auto src = Owned({1, 2, 3, 4});
  tSWFStream dst;
  src->SetPosition(1);
  ASSERT_TRUE(src->ReadStream(dst, 2));
  EXPECT_EQ(Contents(dst), (Bytes{2, 3}));
  EXPECT_EQ(src->GetPosition(), 3u);
  EXPECT_FALSE(src->ReadStream(dst, 5));  // never past our end
  EXPECT_EQ(dst.GetSize(), 2u);
  ASSERT_TRUE(dst.WriteStream(*Owned({9}), 1));
  EXPECT_EQ(Contents(dst), (Bytes{2, 3, 9}));
}

TEST(SWFStream, FileOperations) {
  auto s = Owned({1, 2, 3, 4, 5});
  TMemoryStream m;
  ASSERT_TRUE(s->SaveToFile(m));
  EXPECT_EQ(m.Bytes(), (Bytes{1, 2, 3, 4, 5}));
  tSWFStream back;
  ASSERT_TRUE(back.LoadFromFile(m));
  EXPECT_EQ(Contents(back), (Bytes{1, 2, 3, 4, 5}));
  EXPECT_EQ(back.GetPosition(), 0u);

  // ReadFile writes our bytes out; WriteFile fills us from the file.
  TMemoryStream out;
  s->SetPosition(3);
  EXPECT_FALSE(s->ReadFile(out, 4));
  EXPECT_EQ(out.Bytes(), (Bytes{4, 5}));
  EXPECT_EQ(s->GetDataRest(), -2);
  m.SetPosition(1);
  tSWFStream in;
  ASSERT_TRUE(in.WriteFile(m, 3));
  EXPECT_EQ(Contents(in), (Bytes{2, 3, 4}));
  EXPECT_FALSE(in.WriteFile(m, 3));  // only 1 byte left in the file

  TMemoryStream empty;
  tSWFStream e;
  EXPECT_TRUE(e.LoadFromFile(empty));
  EXPECT_EQ(e.GetSize(), 0u);

  const auto path = std::filesystem::temp_directory_path() / "kavrin_swfstream_test.bin";
  ASSERT_TRUE(s->SaveToFile(path));
  tSWFStream f;
  ASSERT_TRUE(f.LoadFromFile(path));
  EXPECT_EQ(Contents(f), (Bytes{1, 2, 3, 4, 5}));
  std::filesystem::remove(path);
  EXPECT_FALSE(f.LoadFromFile(path));
}
}  // namespace
