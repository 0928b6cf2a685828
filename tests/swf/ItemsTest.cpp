#include "swf/ColorItem.h"
#include "swf/DumpItem.h"
#include "swf/RectItem.h"
#include "swf/SetBGColorTag.h"
#include "swf/SoundItems.h"
#include "swf/SoundStreamTags.h"
#include "swf/TagIds.h"
#include "tests/swf/RecordingDebugger.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {
using Bytes = std::vector<uint8_t>;

// A view on the bytes, as the reader hands tag bodies out.
struct View {
  explicit View(Bytes b) : bytes(std::move(b)) { s.Assign(bytes.data(), static_cast<uint32_t>(bytes.size())); }
  Bytes bytes;
  tSWFStream s;
};

Bytes Written(tSWFObject& o) {
  tSWFStream s;
  o.WriteSWF(s);
  return Bytes(s.Memory(), s.Memory() + s.GetSize());
}

TEST(Items, RectReadsNineBytesForFifteenBitFields) {
  tRectItem r(nullptr, 255);
  r.SetXMax(11000);
  r.SetYMax(8000);
  const Bytes b = Written(r);
  ASSERT_EQ(b.size(), 9u);  // 5 + 60 bits, padded
  EXPECT_EQ(b[0] >> 3, 15);
  View v(b);
  tRectItem back(nullptr, 255);
  ASSERT_TRUE(back.ReadSWF(v.s));
  EXPECT_EQ(back.XMin(), 0);
  EXPECT_EQ(back.XMax(), 11000);
  EXPECT_EQ(back.YMax(), 8000);
  EXPECT_EQ(v.s.GetPosition(), 9u);
}

TEST(Items, RectBitCounts) {
  struct {
    int32_t xmin, xmax, ymin, ymax;
    uint8_t nbits;
    size_t bytes;
  } cases[] = {
      {0, 0, 0, 0, 0, 1}, {0, 100, 0, 0, 8, 5}, {0, 1, 0, 0, 2, 2}, {-200, 10800, 0, 0, 15, 9}, {-1, 0, 0, 0, 2, 2},
  };
  for (const auto& c : cases) {
    tRectItem r(nullptr, 255);
    r.SetXMin(c.xmin);
    r.SetXMax(c.xmax);
    r.SetYMin(c.ymin);
    r.SetYMax(c.ymax);
    const Bytes b = Written(r);
    EXPECT_EQ(b[0] >> 3, c.nbits) << c.xmax;
    EXPECT_EQ(b.size(), c.bytes);
    View v(b);
    tRectItem back(nullptr, 255);
    EXPECT_TRUE(back.ReadSWF(v.s));
    EXPECT_EQ(back.XMin(), c.xmin);
    EXPECT_EQ(back.XMax(), c.xmax);
  }
  View cut({0x78, 0x00});  // 15-bit fields, 2 bytes only
  tRectItem r(nullptr, 255);
  EXPECT_FALSE(r.ReadSWF(cut.s));
}

TEST(Items, ColourStyles) {
  struct {
    uint8_t style;
    size_t read;
  } cases[] = {{3, 4}, {255, 3}, {1, 3}, {2, 3}};
  for (const auto& c : cases) {
    View v({1, 2, 3, 4, 5});
    tColorItem col(nullptr, c.style);
    ASSERT_TRUE(col.ReadSWF(v.s));
    EXPECT_EQ(v.s.GetPosition(), c.read) << int(c.style);
  }
  tColorItem col(nullptr, 3);
  col.SetItemStyle(2);  // drops the alpha from reading
  View v({1, 2, 3, 4});
  col.ReadSWF(v.s);
  EXPECT_EQ(v.s.GetPosition(), 3u);
  EXPECT_EQ(col.Color(), 1 + 2 * 256 + 3 * 65536);
  col.SetRGBA({9, 8, 7, 6});
  EXPECT_TRUE(col.HasAlpha());
  EXPECT_EQ(col.GetRGBA(), 0x06070809u);
  col.SetRGB({1, 1, 1});
  EXPECT_FALSE(col.HasAlpha());
  col.SetColor(0x00332211);
  EXPECT_EQ(col.Red(), 0x11);
  EXPECT_EQ(col.Blue(), 0x33);
}

TEST(Items, BackgroundColourAlwaysReadsThreeBytes) {
  tSetBackGroundColorTag tag(nullptr, 255);
  tag.Color()->SetHasAlpha(true);
  View v({0xFF, 0x80, 0x00, 0x77});
  ASSERT_TRUE(tag.ReadSWF(v.s));
  EXPECT_EQ(v.s.GetPosition(), 3u);
  EXPECT_EQ(tag.Color()->Color(), 0x0080FF);
}

TEST(Items, SoundStreamHeadLayout) {
  tRecordingDebugger log;
  tDefineSoundStreamHeadTag head(nullptr, 255);
  View v({0x0E, 0x2E, 0x40, 0x02, 0x10, 0x00});
  ASSERT_TRUE(head.ReadSWF(v.s));
  const auto* pb = head.PlayBackParameters();
  const auto* sp = head.SoundParameters();
  EXPECT_EQ(pb->PlayBackSoundRate(), 3);
  EXPECT_EQ(pb->PlayBackSoundSize(), 1);
  EXPECT_EQ(pb->PlayBackSoundType(), 0);
  EXPECT_EQ(sp->SoundFormat(), 2);
  EXPECT_EQ(sp->SoundRate(), 3);
  EXPECT_EQ(sp->SoundSize(), 1);
  EXPECT_EQ(sp->SoundType(), 0);
  EXPECT_EQ(sp->SoundSampleCount(), 0x0240u);
  EXPECT_EQ(sp->LatencySeek(), 0x10);
  EXPECT_TRUE(log.Reports.empty());

  tDefineSoundStreamHeadTag cut(nullptr, 255);
  View c({0x0E, 0x2E, 0x40, 0x02});  // MP3 needs its LatencySeek
  EXPECT_FALSE(cut.ReadSWF(c.s));

  // Reserved bits set are reported, not refused.
  tDefineSoundStreamHeadTag odd(nullptr, 255);
  View o({0x5E, 0x3E, 0x40, 0x02});
  EXPECT_TRUE(odd.ReadSWF(o.s));
  EXPECT_TRUE(log.Has(0x8009, 3));
  // Round trip.
  EXPECT_EQ(Written(head), (Bytes{0x0E, 0x2E, 0x40, 0x02, 0x10, 0x00}));
}

TEST(Items, SoundStreamHead2AlwaysAnswersTrue) {
  tSoundStreamHead2Tag head(nullptr, 255);
  head.SetTagID(18);
  View v({0x0E, 0x2E, 0x40, 0x02});
  EXPECT_TRUE(head.ReadSWF(v.s));
  EXPECT_EQ(head.LatencySeek(), 0);
  EXPECT_EQ(head.TagID(), 45);
}

TEST(Items, SoundBlocksAndDumps) {
  tRecordingDebugger log;
  Bytes data(418);
  for (size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<uint8_t>(i);
  Bytes keep = data;
  auto v = std::make_unique<View>(data);
  tSoundStreamBlockTag block(nullptr, 255);
  ASSERT_TRUE(block.ReadSWF(v->s));
  v.reset();  // the block holds its own copy
  tSWFStream* got = block.SoundData()->Data()->Data();
  ASSERT_EQ(got->GetSize(), 418u);
  EXPECT_EQ(0, std::memcmp(got->Memory(), keep.data(), 418));

  View empty({});
  tSoundStreamBlockTag none(nullptr, 255);
  EXPECT_TRUE(none.ReadSWF(empty.s));
  EXPECT_TRUE(none.SoundData()->Data()->IsEmpty());

  // A dump that asks for more than there is shortens itself.
  tDumpItem dump(nullptr, 255);
  dump.SetReadingSize(10);
  View four({1, 2, 3, 4});
  EXPECT_TRUE(dump.ReadSWF(four.s));
  EXPECT_EQ(dump.ReadingSize(), 4u);
  EXPECT_TRUE(log.Has(0x800A, 3));

  // Data setters copy; null empties; its own stream changes nothing.
  tSWFStream mine;
  mine.WriteU8(5);
  dump.SetData(&mine);
  EXPECT_NE(dump.Data(), &mine);
  EXPECT_EQ(dump.Data()->GetSize(), 1u);
  tSWFStream* own = dump.Data();
  dump.SetData(own);
  EXPECT_EQ(dump.Data(), own);
  dump.SetData(nullptr);
  EXPECT_TRUE(dump.IsEmpty());
}

TEST(Items, MakeCopy) {
  tRectItem r(nullptr, 255);
  r.SetXMax(42);
  std::unique_ptr<tSWFObject> slot = std::make_unique<tColorItem>(nullptr, 1);
  r.MakeCopy(nullptr, 7, slot);  // frees the colour, makes a rectangle
  auto* copy = dynamic_cast<tRectItem*>(slot.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->XMax(), 42);
  EXPECT_EQ(copy->Style(), 7);
  tSWFObject* same = slot.get();
  slot->MakeCopy(nullptr, 9, slot);  // into itself: nothing happens
  EXPECT_EQ(slot.get(), same);
  EXPECT_EQ(slot->Style(), 7);

  tSoundStreamHead2Tag head(nullptr, 255);
  head.SetTagID(45);
  head.SetBigTag(true);
  head.SetLatencySeek(-3);
  head.SoundParameters()->SetSoundFormat(2);
  auto h2 = CopyOf(head, nullptr, 255);
  EXPECT_STREQ(h2->ClassName(), "tSoundStreamHead2Tag");
  EXPECT_EQ(h2->LatencySeek(), -3);
  EXPECT_TRUE(h2->BigTag());
  EXPECT_EQ(h2->SoundParameters()->SoundFormat(), 2);
  EXPECT_NE(h2->SoundParameters(), head.SoundParameters());
}

TEST(Items, TagNames) {
  EXPECT_STREQ(SwfTagName(0), "stagEnd");
  EXPECT_STREQ(SwfTagName(39), "stagDefineSprite");
  EXPECT_STREQ(SwfTagName(64), "stagEnableDebugger2");
  int unnamed = 0;
  for (uint16_t i = 0; i < 65; ++i)
    unnamed += SwfTagName(i)[0] == 0;
  EXPECT_EQ(unnamed, 8);
  EXPECT_STREQ(SwfTagName(65), "");
}
}  // namespace
