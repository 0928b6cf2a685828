// The hand-written PNG and GIF readers against files made by the writers beside them,
// and image files loaded into clips and levels: shown at the origin, events in order,
// damaged files refused with an error.
#include "movie/ImageFormats.h"
#include "movie/Renderer.h"
#include "tests/movie/FakeFetch.h"
#include "tests/movie/ImageFileWriter.h"
#include "tests/movie/MovieImageFixtures.h"
#include "tests/movie/MovieTestUtil.h"
#include "tests/movie/QuietScript.h"

#include <random>
#ifdef _WIN32
#include <objbase.h>
#endif

namespace movietest {
namespace {

using Rgba = std::vector<uint8_t>;

Rgba DecodedPng(const std::vector<uint8_t>& file) {
  movie::TDecodedImage img;
  EXPECT_TRUE(movie::DecodePng(file.data(), file.size(), 1 << 20, img));
  return img.rgba;
}

// Every colour type and depth, with the expected straight RGBA of a 2 x 1 image.
TEST(PngReader, ColourTypesAndDepths) {
  const struct {
    const char* what;
    int colour, depth;
    std::vector<uint16_t> samples;
    std::vector<uint8_t> palette, trns;
    Rgba expected;
  } kCases[] = {
      {"grey 1", 0, 1, {1, 0}, {}, {}, {255, 255, 255, 255, 0, 0, 0, 255}},
      {"grey 2", 0, 2, {1, 3}, {}, {}, {85, 85, 85, 255, 255, 255, 255, 255}},
      {"grey 4", 0, 4, {2, 15}, {}, {}, {34, 34, 34, 255, 255, 255, 255, 255}},
      {"grey 8 tRNS", 0, 8, {7, 9}, {}, {0, 9}, {7, 7, 7, 255, 9, 9, 9, 0}},
      {"grey 16 tRNS", 0, 16, {0x1234, 0x1299}, {}, {0x12, 0x99}, {0x12, 0x12, 0x12, 255, 0x12, 0x12, 0x12, 0}},
      {"rgb 8", 2, 8, {1, 2, 3, 4, 5, 6}, {}, {}, {1, 2, 3, 255, 4, 5, 6, 255}},
      {"rgb 8 tRNS", 2, 8, {1, 2, 3, 4, 5, 6}, {}, {0, 4, 0, 5, 0, 6}, {1, 2, 3, 255, 4, 5, 6, 0}},
      {"rgb 16", 2, 16, {0xFF00, 0x8001, 0x0102, 0, 0, 0xFFFF}, {}, {}, {255, 128, 1, 255, 0, 0, 255, 255}},
      {"palette 1", 3, 1, {1, 0}, {10, 20, 30, 40, 50, 60}, {}, {40, 50, 60, 255, 10, 20, 30, 255}},
      {"palette 2 tRNS", 3, 2, {0, 1}, {10, 20, 30, 40, 50, 60}, {128}, {10, 20, 30, 128, 40, 50, 60, 255}},
      {"palette 4 past end", 3, 4, {0, 9}, {10, 20, 30}, {}, {10, 20, 30, 255, 0, 0, 0, 0}},
      {"palette 8", 3, 8, {1, 1}, {0, 0, 0, 7, 8, 9}, {255, 3}, {7, 8, 9, 3, 7, 8, 9, 3}},
      {"grey alpha 8", 4, 8, {100, 50, 200, 0}, {}, {}, {100, 100, 100, 50, 200, 200, 200, 0}},
      {"grey alpha 16", 4, 16, {0xAB00, 0xFFFF, 0x0100, 0x7F00}, {}, {}, {0xAB, 0xAB, 0xAB, 255, 1, 1, 1, 0x7F}},
      {"rgba 8", 6, 8, {1, 2, 3, 4, 5, 6, 7, 8}, {}, {}, {1, 2, 3, 4, 5, 6, 7, 8}},
      {"rgba 16", 6, 16, {0x0100, 0x0200, 0x0300, 0x0400, 0xFFFF, 0, 0xFFFF, 0x8000}, {}, {}, {1, 2, 3, 4, 255, 0, 255, 128}},
  };
  for (const auto& c : kCases) {
    PngSpec s;
    s.width = 2;
    s.colour = c.colour;
    s.depth = c.depth;
    s.samples = c.samples;
    s.palette = c.palette;
    s.trns = c.trns;
    EXPECT_EQ(DecodedPng(WritePng(s)), c.expected) << c.what;
  }
}

// Filters and Adam7 change how rows are stored, never what they show: every filter, a
// different one per row, interlaced or not, over odd sizes, depths and pixel widths.
TEST(PngReader, FiltersAndInterlaceShowTheSamePixels) {
  std::mt19937 random(7);
  const struct {
    int colour, depth;
    uint32_t w, h;
  } kShapes[] = {{6, 8, 13, 11}, {2, 16, 9, 9}, {0, 1, 17, 3}, {3, 4, 5, 10}, {4, 8, 1, 1}, {0, 2, 3, 2}};
  for (const auto& shape : kShapes) {
    PngSpec base;
    base.width = shape.w;
    base.height = shape.h;
    base.colour = shape.colour;
    base.depth = shape.depth;
    if (shape.colour == 3)
      for (int i = 0; i < 16 * 3; ++i)
        base.palette.push_back(uint8_t(random()));
    const uint32_t top = (1u << shape.depth) - 1;
    for (size_t i = 0; i < size_t(shape.w) * shape.h * PngChannels(shape.colour); ++i)
      base.samples.push_back(uint16_t(random() % (top + 1)));
    const Rgba plain = DecodedPng(WritePng(base));
    ASSERT_EQ(plain.size(), size_t(shape.w) * shape.h * 4);
    for (bool interlace : {false, true})
      for (int filter = 0; filter <= 5; ++filter) {
        PngSpec s = base;
        s.interlace = interlace;
        s.filter = filter;
        s.idatPieces = 3;
        EXPECT_EQ(DecodedPng(WritePng(s)), plain)
            << "colour " << shape.colour << " depth " << shape.depth << " filter " << filter << " interlace "
            << interlace;
      }
  }
}

PngSpec SmallRgba() {
  PngSpec s;
  s.width = 4;
  s.height = 3;
  for (int i = 0; i < 4 * 3 * 4; ++i)
    s.samples.push_back(uint16_t(i * 5));
  return s;
}

GifSpec SmallGif() {
  GifSpec s;
  s.width = 3;
  s.height = 2;
  s.global = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9};
  s.indices = {0, 1, 2, 3, 3, 0};
  return s;
}

// Damaged files are refused, cut anywhere or with a byte changed in a checked place.
TEST(ImageReaders, DamagedFilesAreRefused) {
  movie::TDecodedImage img;
  const std::vector<uint8_t> png = WritePng(SmallRgba());
  const std::vector<uint8_t> gif = WriteGif(SmallGif());
  ASSERT_TRUE(movie::DecodePng(png.data(), png.size(), 1 << 20, img));
  ASSERT_TRUE(movie::DecodeGif(gif.data(), gif.size(), 1 << 20, img));
  for (size_t n = 0; n < png.size(); ++n)
    EXPECT_FALSE(movie::DecodePng(png.data(), n, 1 << 20, img)) << "PNG cut at " << n;
  // The trailer alone may go: the image before it is whole.
  for (size_t n = 0; n + 1 < gif.size(); ++n)
    EXPECT_FALSE(movie::DecodeGif(gif.data(), n, 1 << 20, img)) << "GIF cut at " << n;
  const struct {
    const char* what;
    size_t at;
    uint8_t value;
  } kPngDamage[] = {
      {"signature", 1, 'Q'}, {"IHDR data under its checksum", 16, 0xFF}, {"depth", 24, 3}, {"colour type", 25, 5},
  };
  for (const auto& d : kPngDamage) {
    std::vector<uint8_t> bad = png;
    bad[d.at] = d.value;
    EXPECT_FALSE(movie::DecodePng(bad.data(), bad.size(), 1 << 20, img)) << d.what;
  }
  std::vector<uint8_t> notGif = gif;
  notGif[4] = '8';  // "GIF88a"
  EXPECT_FALSE(movie::DecodeGif(notGif.data(), notGif.size(), 1 << 20, img));
  EXPECT_TRUE(img.rgba.empty());
}

TEST(ImageReaders, TooManyPixelsAreRefused) {
  PngSpec wide;
  wide.width = 300;
  wide.height = 2;
  wide.samples.assign(300 * 2 * 4, 1);
  const std::vector<uint8_t> png = WritePng(wide);
  GifSpec g;
  g.width = 300;
  g.height = 2;
  g.global = {0, 0, 0, 1, 1, 1};
  g.indices.assign(600, 1);
  const std::vector<uint8_t> gif = WriteGif(g);
  movie::TDecodedImage img;
  EXPECT_TRUE(movie::DecodePng(png.data(), png.size(), 600, img));
  EXPECT_FALSE(movie::DecodePng(png.data(), png.size(), 599, img));
  EXPECT_TRUE(movie::DecodeGif(gif.data(), gif.size(), 600, img));
  EXPECT_FALSE(movie::DecodeGif(gif.data(), gif.size(), 599, img));

  // A side longer than a bitmap holds is refused even when the pixels are few: a PNG
  // one row high, and a GIF whose image sits far out on a screen of no height.
  PngSpec row;
  row.width = 70000;
  row.height = 1;
  row.samples.assign(70000 * 4, 1);
  const std::vector<uint8_t> longPng = WritePng(row);
  EXPECT_FALSE(movie::DecodePng(longPng.data(), longPng.size(), 1 << 20, img));
  GifSpec offScreen = g;
  offScreen.screenWidth = 2;
  offScreen.screenHeight = 0;
  offScreen.left = 65400;
  const std::vector<uint8_t> farGif = WriteGif(offScreen);
  EXPECT_FALSE(movie::DecodeGif(farGif.data(), farGif.size(), 1 << 20, img));
}

// GIF: the first image on its screen, local or global colours, the transparent index,
// interlaced rows, both versions.
TEST(GifReader, FirstImageOnItsScreen) {
  const Rgba kRed = {255, 0, 0, 255}, kGreen = {0, 255, 0, 255}, kBlue = {0, 0, 255, 255}, kGrey = {9, 9, 9, 255},
             kClear = {0, 0, 0, 0};
  auto join = [](std::initializer_list<Rgba> px) {
    Rgba out;
    for (const Rgba& p : px)
      out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  struct Case {
    const char* what;
    GifSpec spec;
    int w, h;
    Rgba expected;
  };
  std::vector<Case> cases;
  cases.push_back({"87a", SmallGif(), 3, 2, join({kRed, kGreen, kBlue, kGrey, kGrey, kRed})});
  cases.back().spec.gif89 = false;
  cases.push_back({"89a transparent", SmallGif(), 3, 2, join({kRed, kGreen, kBlue, kClear, kClear, kRed})});
  cases.back().spec.transparent = 3;
  cases.push_back({"local colours", SmallGif(), 3, 2, join({kBlue, kRed, kGreen, kGrey, kGrey, kBlue})});
  cases.back().spec.local = {0, 0, 255, 255, 0, 0, 0, 255, 0, 9, 9, 9};
  cases.push_back({"offset on a larger screen", SmallGif(), 4, 3,
                   join({kClear, kClear, kClear, kClear, kClear, kRed, kGreen, kBlue, kClear, kGrey, kGrey, kRed})});
  cases.back().spec.screenWidth = 4;
  cases.back().spec.screenHeight = 3;
  cases.back().spec.left = 1;
  cases.back().spec.top = 1;
  GifSpec tall;
  tall.width = 1;
  tall.height = 10;
  tall.global = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
  tall.indices = {0, 1, 2, 3, 0, 1, 2, 3, 0, 1};
  tall.interlace = true;
  const Rgba kBlack = {0, 0, 0, 255};
  cases.push_back({"interlaced", tall, 1, 10,
                   join({kBlack, kRed, kGreen, kBlue, kBlack, kRed, kGreen, kBlue, kBlack, kRed})});
  for (const auto& c : cases) {
    const std::vector<uint8_t> file = WriteGif(c.spec);
    movie::TDecodedImage img;
    ASSERT_TRUE(movie::DecodeGif(file.data(), file.size(), 1 << 20, img)) << c.what;
    EXPECT_EQ(img.width, c.w) << c.what;
    EXPECT_EQ(img.height, c.h) << c.what;
    EXPECT_EQ(img.rgba, c.expected) << c.what;
  }
}

// Noise over 256 colours fills the code table to its 12-bit limit and past it (a clear
// and a fresh table), with codes of every width on the way.
TEST(GifReader, CodeTableGrowsToItsLimit) {
  std::mt19937 random(3);
  for (int minCode : {2, 8}) {
    GifSpec s;
    s.width = 97;
    s.height = 89;
    s.minCodeSize = minCode;
    const int colours = minCode == 2 ? 4 : 256;
    for (int i = 0; i < colours * 3; ++i)
      s.global.push_back(uint8_t(random()));
    // Runs as well as noise, so that long strings come up too.
    for (int i = 0; i < s.width * s.height; ++i)
      s.indices.push_back(uint8_t(i % 7 < 3 ? 1 : random() % colours));
    const std::vector<uint8_t> file = WriteGif(s);
    movie::TDecodedImage img;
    ASSERT_TRUE(movie::DecodeGif(file.data(), file.size(), 1 << 20, img));
    ASSERT_EQ(img.rgba.size(), size_t(s.width) * s.height * 4);
    for (size_t i = 0; i < s.indices.size(); ++i) {
      const uint8_t* want = s.global.data() + s.indices[i] * 3;
      ASSERT_EQ(Rgba(img.rgba.begin() + i * 4, img.rgba.begin() + i * 4 + 3), Rgba(want, want + 3)) << i;
    }
  }
}

const char* const kEvents[] = {"start", "progress", "complete", "init", "error"};

// Logs load events and nothing else.
class LoadLog : public movietest::QuietScript {
 public:
  std::vector<std::string> log;
  void LoadEvent(uint32_t, movie::TLoadEvent event, movie::TTimelineInstance* root, uint64_t loaded,
                 uint64_t total) override {
    std::string line = kEvents[int(event)];
    if (event == movie::TLoadEvent::Progress)
      line += " " + std::to_string(loaded) + "/" + std::to_string(total);
    if (root)
      line += " root";
    log.push_back(line);
  }
};

// A 10 x 6 picture: blue, with a green top-left pixel and a transparent right column.
PngSpec Picture() {
  PngSpec s;
  s.width = 10;
  s.height = 6;
  for (uint32_t y = 0; y < s.height; ++y)
    for (uint32_t x = 0; x < s.width; ++x) {
      const bool corner = x == 0 && y == 0;
      s.samples.insert(s.samples.end(), {0, uint16_t(corner ? 255 : 0), uint16_t(corner ? 0 : 255),
                                         uint16_t(x == 9 ? 0 : 255)});
    }
  return s;
}

GifSpec PictureGif() {
  GifSpec s;
  s.width = 10;
  s.height = 6;
  s.global = {0, 0, 255, 0, 255, 0, 1, 1, 1, 2, 2, 2};
  s.transparent = 2;
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 10; ++x)
      s.indices.push_back(x == 9 ? 2 : x == 0 && y == 0 ? 1 : 0);
  return s;
}

// A red stage with an empty sprite "holder" at (50, 40).
Bytes Stage() {
  Movie m(100, 100);
  ShapeWriter sw(3);
  sw.Fills({Fill::Solid(kRed)}).Rect(0, 0, 2000, 2000, 1);
  m.Tag(kDefineShape3, DefineShape(1, sw, 0, 2000, 0, 2000));
  m.Tag(kDefineSprite, DefineSprite(10, 1, TagList().ShowFrame().Take()));
  m.Tag(kPlaceObject2, Place2(1, 1));
  const TMatrix at = TMatrix::Translate(1000, 800);
  Place p{2, 10, false, &at, nullptr, -1, "holder"};
  m.Tag(kPlaceObject2, PlaceObject2(p)).ShowFrame();
  return m.Build();
}

// An image loaded into a clip shows at the clip's origin at its own size, whether it
// came whole or in pieces, as PNG or GIF; the events run as for a movie, with the
// file's own byte counts.
TEST(ImageLoads, ImageShowsInTheClipItWasLoadedInto) {
  const struct {
    const char* url;
    std::vector<uint8_t> file;
    size_t piece;
  } kCases[] = {{"pic.png", WritePng(Picture()), 0}, {"pic.png", WritePng(Picture()), 40},
                {"pic.gif", WriteGif(PictureGif()), 0}, {"pic.gif", WriteGif(PictureGif()), 33}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.url) + " in pieces of " + std::to_string(c.piece));
    FakeFetch fetch;
    fetch.files[c.url] = c.file;
    fetch.piece = c.piece;
    LoadLog script;
    movie::TMovieEngine e;
    e.SetScriptEngine(&script);
    e.SetFetch(fetch.Fetch());
    ASSERT_TRUE(e.Load(Stage()));
    e.LoadClip(*e.Root().FindChild("holder", true)->sprite, c.url);
    for (int i = 0; i < 12 && (script.log.empty() || script.log.back() != "init root"); ++i)
      e.Advance();
    const std::string n = std::to_string(c.file.size());
    ASSERT_FALSE(script.log.empty());
    EXPECT_EQ(script.log.front(), "start");
    EXPECT_EQ(script.log[script.log.size() - 3], "progress " + n + "/" + n);
    EXPECT_EQ(script.log[script.log.size() - 2], "complete root");
    EXPECT_EQ(script.log.back(), "init root");
    movie::TDisplayObject* holder = e.Root().FindChild("holder", true);
    ASSERT_NE(holder, nullptr);
    const movie::TRectTwips box = movie::LocalBounds(*holder);
    EXPECT_EQ(box.xmin, 0);
    EXPECT_EQ(box.ymin, 0);
    EXPECT_EQ(box.xmax, 200);
    EXPECT_EQ(box.ymax, 120);
    ExpectProbes(Render(e, 100, 100),
                 {{50, 40, kGreen}, {51, 40, kBlue}, {58, 45, kBlue}, {59, 42, kRed}, {52, 46, kRed}, {49, 41, kRed}});
  }
}

// A damaged or unknown file, or one that stops short, ends in an error and leaves the
// clip as it was; an image loaded into a level shows there.
TEST(ImageLoads, DamagedImagesFailAndLevelsShowImages) {
  std::vector<uint8_t> cut = WritePng(Picture());
  cut.resize(cut.size() / 2);
  std::vector<uint8_t> flipped = WriteGif(PictureGif());
  flipped[flipped.size() / 2] ^= 0x5A;
  flipped.resize(flipped.size() - 4);
  const struct {
    const char* url;
    std::vector<uint8_t> file;
  } kBad[] = {{"cut.png", cut}, {"cut.gif", flipped}, {"text.txt", {'h', 'e', 'l', 'l', 'o'}}, {"two.bin", {'F', 'W'}}};
  for (const auto& c : kBad) {
    FakeFetch fetch;
    fetch.files[c.url] = c.file;
    LoadLog script;
    movie::TMovieEngine e;
    e.SetScriptEngine(&script);
    e.SetFetch(fetch.Fetch());
    ASSERT_TRUE(e.Load(Stage()));
    e.LoadClip(*e.Root().FindChild("holder", true)->sprite, c.url);
    for (int i = 0; i < 4; ++i)
      e.Advance();
    ASSERT_FALSE(script.log.empty()) << c.url;
    EXPECT_EQ(script.log.back(), "error") << c.url;
    ExpectProbes(Render(e, 100, 100), {{51, 41, kRed}});
  }
  FakeFetch fetch;
  fetch.files["top.gif"] = WriteGif(PictureGif());
  fetch.files["photo.jpg"] = Bytes(kMovieTestJpeg, kMovieTestJpeg + sizeof kMovieTestJpeg);
#ifdef _WIN32
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));  // the platform's JPEG codec
#endif
  {
    movie::TMovieEngine e;
    e.SetFetch(fetch.Fetch());
    ASSERT_TRUE(e.Load(Stage()));
    e.LoadLevel(1, "photo.jpg");
    e.LoadLevel(2, "top.gif");
    e.Advance();
    e.Advance();
    // The GIF (10 x 6) over the photo (16 x 8, two halves; JPEG rings near the halves'
    // boundary, so the photo is probed away from it).
    ExpectProbes(Render(e, 100, 100),
                 {{0, 0, kGreen}, {3, 3, kBlue}, {13, 3, {30, 60, 200, 255}}, {2, 6, {220, 40, 30, 255}},
                  {20, 3, kRed}, {55, 45, kRed}},
                 12);
  }
#ifdef _WIN32
  CoUninitialize();
#endif
}

}  // namespace
}  // namespace movietest
