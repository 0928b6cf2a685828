#include "video/ScreenVideo2Decoder.h"

#include "video/ScreenVideoDecoder.h"

#include <zlib.h>

#include <algorithm>

namespace video {

namespace {

// The format's default palette of the 15/7-bit mode, 0xRRGGBB.
constexpr uint32_t kDefaultPalette[128] = {
    0x000000, 0x333333, 0x666666, 0x999999, 0xCCCCCC, 0xFFFFFF, 0x330000, 0x660000, 0x990000, 0xCC0000,
    0xFF0000, 0x003300, 0x006600, 0x009900, 0x00CC00, 0x00FF00, 0x000033, 0x000066, 0x000099, 0x0000CC,
    0x0000FF, 0x333300, 0x666600, 0x999900, 0xCCCC00, 0xFFFF00, 0x003333, 0x006666, 0x009999, 0x00CCCC,
    0x00FFFF, 0x330033, 0x660066, 0x990099, 0xCC00CC, 0xFF00FF, 0xFFFF33, 0xFFFF66, 0xFFFF99, 0xFFFFCC,
    0xFF33FF, 0xFF66FF, 0xFF99FF, 0xFFCCFF, 0x33FFFF, 0x66FFFF, 0x99FFFF, 0xCCFFFF, 0xCCCC33, 0xCCCC66,
    0xCCCC99, 0xCCCCFF, 0xCC33CC, 0xCC66CC, 0xCC99CC, 0xCCFFCC, 0x33CCCC, 0x66CCCC, 0x99CCCC, 0xFFCCCC,
    0x999933, 0x999966, 0x9999CC, 0x9999FF, 0x993399, 0x996699, 0x99CC99, 0x99FF99, 0x339999, 0x669999,
    0xCC9999, 0xFF9999, 0x666633, 0x666699, 0x6666CC, 0x6666FF, 0x663366, 0x669966, 0x66CC66, 0x66FF66,
    0x336666, 0x996666, 0xCC6666, 0xFF6666, 0x333366, 0x333399, 0x3333CC, 0x3333FF, 0x336633, 0x339933,
    0x33CC33, 0x33FF33, 0x663333, 0x993333, 0xCC3333, 0xFF3333, 0x003366, 0x336600, 0x660033, 0x006633,
    0x330066, 0x663300, 0x336699, 0x669933, 0x993366, 0x339966, 0x663399, 0x996633, 0x6699CC, 0x99CC66,
    0xCC6699, 0x66CC99, 0x9966CC, 0xCC9966, 0x99CCFF, 0xCCFF99, 0xFF99CC, 0x99FFCC, 0xCC99FF, 0xFFCC99,
    0x111111, 0x222222, 0x444444, 0x555555, 0xAAAAAA, 0xBBBBBB, 0xDDDDDD, 0xEEEEEE};

struct TTileHeader {
  int depth = 0;  // 0: BGR, 2: 15/7-bit hybrid
  bool diff = false, primeCurrent = false, primePrevious = false;
  int diffStart = 0, diffHeight = 0;  // rows from the tile's bottom
  size_t headerBytes = 1;
};

bool ReadTileHeader(const uint8_t* p, size_t n, TTileHeader& h) {
  if (n < 1)
    return false;
  h.depth = (p[0] >> 3) & 3;
  h.diff = p[0] & 4;
  h.primeCurrent = p[0] & 2;
  h.primePrevious = p[0] & 1;
  h.headerBytes = 1;
  if (h.diff) {
    if (n < 3)
      return false;
    h.diffStart = p[1];
    h.diffHeight = p[2];
    h.headerBytes += 2;
  }
  if (h.primeCurrent)
    h.headerBytes += 2;  // the priming tile's column and row
  return n >= h.headerBytes;
}

// Inflates a zlib stream, or raw deflate continuing from `dictionary`, into `out`
// (resized to what came out).
bool Inflate(const uint8_t* data, size_t size, const std::vector<uint8_t>* dictionary, std::vector<uint8_t>& out) {
  z_stream z{};
  if (inflateInit2(&z, dictionary ? -15 : 15) != Z_OK)
    return false;
  if (dictionary && !dictionary->empty())
    inflateSetDictionary(&z, dictionary->data(), uInt(dictionary->size()));
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = uInt(size);
  z.next_out = out.data();
  z.avail_out = uInt(out.size());
  const int rc = inflate(&z, Z_SYNC_FLUSH);
  out.resize(out.size() - z.avail_out);
  inflateEnd(&z);
  return rc == Z_OK || rc == Z_STREAM_END || rc == Z_BUF_ERROR;
}

inline uint8_t Expand5(unsigned v) { return uint8_t(v << 3 | v >> 2); }

// The flags byte after the frame header.
constexpr uint8_t kHasPalette = 1, kHasKeyImage = 2, kReservedFlags = 0xFC;

}  // namespace

TScreenVideo2Decoder::TScreenVideo2Decoder() { Reset(); }

void TScreenVideo2Decoder::Reset() {
  FHavePicture = false;
  FPicture = raster::TBitmap();
  FKeyPicture = raster::TBitmap();
  FKeyTiles.clear();
  std::copy(std::begin(kDefaultPalette), std::end(kDefaultPalette), FPalette.begin());
}

namespace {

// Offset of the first image block: past the header, the flags byte and a palette block.
bool ImageBlocksStart(const uint8_t* data, size_t size, size_t& at) {
  at = 5;
  if (data[4] & kHasPalette) {
    if (size - at < 2)
      return false;
    const size_t n = size_t(data[at]) << 8 | data[at + 1];
    if (n > size - at - 2)
      return false;
    at += 2 + n;
  }
  return true;
}

}  // namespace

bool TScreenVideo2Decoder::IsKeyFrame(const uint8_t* data, size_t size) const {
  TScreenVideoHeader h;
  size_t at = 0;
  if (!ReadScreenVideoHeader(data, size, h) || size < 5 || (data[4] & kReservedFlags) != 0 ||
      !ImageBlocksStart(data, size, at))
    return false;
  const int tiles = ((h.width + h.blockWidth - 1) / h.blockWidth) * ((h.height + h.blockHeight - 1) / h.blockHeight);
  for (int i = 0; i < tiles; ++i) {
    if (size - at < 2)
      return false;
    const size_t n = size_t(data[at]) << 8 | data[at + 1];
    at += 2;
    TTileHeader t;
    if (n == 0 || n > size - at || !ReadTileHeader(data + at, n, t) || t.diff || t.primeCurrent || t.primePrevious)
      return false;
    at += n;
  }
  return true;
}

bool TScreenVideo2Decoder::ReadPalette(const uint8_t* data, size_t size) {
  // Up to 128 colours, three bytes each in the pixels' B, G, R order; the rest keep the
  // default palette's.
  std::vector<uint8_t> bytes(128 * 3);
  if (size == 0 || !Inflate(data, size, nullptr, bytes) || bytes.size() < 3)
    return false;
  std::copy(std::begin(kDefaultPalette), std::end(kDefaultPalette), FPalette.begin());
  for (size_t i = 0; i + 3 <= bytes.size(); i += 3)
    FPalette[i / 3] = uint32_t(bytes[i + 2]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i];
  return true;
}

bool TScreenVideo2Decoder::DecodeTile(const uint8_t* data, size_t size, int tile, int x0, int y0, int tw, int th,
                                      raster::TBitmap& target, const raster::TBitmap* base, bool keepKey) {
  TTileHeader t;
  if (!ReadTileHeader(data, size, t) || (t.depth != 0 && t.depth != 2))
    return false;
  if (!t.diff)
    t.diffHeight = th;
  if (t.diffStart + t.diffHeight > th)
    return false;
  const std::vector<uint8_t>* dictionary = nullptr;
  if (t.primeCurrent || t.primePrevious) {
    if (FKeyTiles[size_t(tile)].empty())
      return false;
    dictionary = &FKeyTiles[size_t(tile)];
  }
  FTile.resize(size_t(tw) * t.diffHeight * 3);
  const bool inflated = Inflate(data + t.headerBytes, size - t.headerBytes, dictionary, FTile);
  // Only a whole tile can prime the next frames' streams.
  if (keepKey && !t.diff)
    FKeyTiles[size_t(tile)] = FTile;
  // A coded tile of an inter frame is its key-image tile with the changed rows on top;
  // tiles without data keep the previous frame.
  if (base)
    for (int j = 0; j < th; ++j) {
      const int y = target.Height() - 1 - (y0 + j);
      std::copy_n(base->Row(y) + x0, tw, target.Row(y) + x0);
    }
  const uint8_t* src = FTile.data();
  const uint8_t* end = src + FTile.size();
  // Rows bottom up, from diffStart.
  for (int j = 0; j < t.diffHeight; ++j) {
    uint32_t* dst = target.Row(target.Height() - 1 - (y0 + t.diffStart + j)) + x0;
    for (int i = 0; i < tw; ++i) {
      if (t.depth == 0) {
        if (end - src < 3)
          return false;
        dst[i] = 0xFF000000u | uint32_t(src[2]) << 16 | uint32_t(src[1]) << 8 | src[0];
        src += 3;
      } else if (src < end && (*src & 0x80) == 0) {
        dst[i] = 0xFF000000u | FPalette[*src++];
      } else {
        if (end - src < 2)
          return false;
        const unsigned c = unsigned(src[0] & 0x7F) << 8 | src[1];
        src += 2;
        dst[i] = 0xFF000000u | uint32_t(Expand5(c >> 10)) << 16 | uint32_t(Expand5((c >> 5) & 31)) << 8 |
                 Expand5(c & 31);
      }
    }
  }
  return inflated;
}

TScreenVideo2Decoder::TBlocks TScreenVideo2Decoder::DecodeBlocks(const uint8_t* data, size_t size, size_t& at,
                                                                 const TScreenVideoHeader& h, raster::TBitmap& target,
                                                                 const raster::TBitmap* base, bool keepKey) {
  const int columns = (h.width + h.blockWidth - 1) / h.blockWidth;
  const int rows = (h.height + h.blockHeight - 1) / h.blockHeight;
  TBlocks result = TBlocks::Ok;
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      if (size - at < 2)
        return TBlocks::Cut;
      const size_t n = size_t(data[at]) << 8 | data[at + 1];
      at += 2;
      if (n == 0)
        continue;
      if (n > size - at)
        return TBlocks::Cut;
      const int x0 = column * h.blockWidth, y0 = row * h.blockHeight;
      if (!DecodeTile(data + at, n, row * columns + column, x0, y0, std::min(h.blockWidth, h.width - x0),
                      std::min(h.blockHeight, h.height - y0), target, base, keepKey))
        result = TBlocks::Damaged;
      at += n;
    }
  }
  return result;
}

TDecodeStatus TScreenVideo2Decoder::Decode(const uint8_t* data, size_t size) {
  FDiagnostic.clear();
  TScreenVideoHeader h;
  if (!ReadScreenVideoHeader(data, size, h) || size < 5) {
    FDiagnostic = "Screen Video 2: no frame header";
    return TDecodeStatus::Refused;
  }
  if (data[4] & kReservedFlags) {
    FDiagnostic = "Screen Video 2: reserved frame flags set";
    return TDecodeStatus::Refused;
  }
  size_t at = 0;
  if (!ImageBlocksStart(data, size, at)) {
    FDiagnostic = "Screen Video 2: frame cut short";
    return TDecodeStatus::Damaged;
  }
  const bool key = IsKeyFrame(data, size);
  const int columns = (h.width + h.blockWidth - 1) / h.blockWidth;
  const int rows = (h.height + h.blockHeight - 1) / h.blockHeight;
  if (!FHavePicture || FPicture.Width() != h.width || FPicture.Height() != h.height ||
      FKeyTiles.size() != size_t(columns) * rows) {
    if (!key) {
      FDiagnostic = "Screen Video 2: changed tiles without their key frame";
      return TDecodeStatus::NeedKeyFrame;
    }
    FPicture.Resize(h.width, h.height);
    FPicture.Clear(raster::TRGBA{0, 0, 0, 255});
    FKeyTiles.assign(size_t(columns) * rows, {});
  }
  FHavePicture = true;
  bool damaged = false;
  if ((data[4] & kHasPalette) && !ReadPalette(data + 7, at - 7))
    damaged = true;
  TBlocks blocks = DecodeBlocks(data, size, at, h, FPicture, key ? nullptr : &FKeyPicture, key);
  if (key)
    FKeyPicture = FPicture;
  // The key image: tiles the next frames code against, not shown in this one.
  if (blocks != TBlocks::Cut && (data[4] & kHasKeyImage)) {
    if (FKeyPicture.Width() != h.width || FKeyPicture.Height() != h.height)
      FKeyPicture = FPicture;
    blocks = std::max(blocks, DecodeBlocks(data, size, at, h, FKeyPicture, nullptr, true));
  }
  if (blocks == TBlocks::Cut) {
    FDiagnostic = "Screen Video 2: frame cut short";
    return TDecodeStatus::Damaged;
  }
  damaged = damaged || blocks == TBlocks::Damaged;
  if (damaged)
    FDiagnostic = "Screen Video 2: damaged tile data";
  return damaged ? TDecodeStatus::Damaged : TDecodeStatus::Ok;
}

}  // namespace video
