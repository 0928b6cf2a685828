// A small Screen Video 2 encoder for the tests: the frame parts ffmpeg's encoder never
// writes (a frame's own palette, a key image after the shown tiles, bands of changed rows,
// streams primed with the key image's tile).
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

namespace video_test {

// 0xRRGGBB at (x, y), y from the top.
using TPixels = std::function<uint32_t(int x, int y)>;

struct TSv2Tile {
  bool present = true;
  bool hybrid = false;           // 15/7-bit: palette index when the colour is in `palette`
  int bandStart = -1, bandRows = 0;  // rows from the tile's bottom; -1: the whole tile
  bool primed = false;           // raw deflate continuing the key image's tile bytes
};

class TSv2Encoder {
 public:
  TSv2Encoder(int width, int height, int block) : FWidth(width), FHeight(height), FBlock(block) {}
  int Columns() const { return (FWidth + FBlock - 1) / FBlock; }
  int Rows() const { return (FHeight + FBlock - 1) / FBlock; }

  // One frame. `palette` (0xRRGGBB) is sent when not empty; the colours hybrid tiles find
  // in `indexPalette` are coded as its indices. `keyImage` is sent after the tiles when set.
  std::vector<uint8_t> Frame(const TPixels& shown, const std::function<TSv2Tile(int tile)>& tiles,
                             const std::vector<uint32_t>& palette, const std::vector<uint32_t>& indexPalette,
                             const TPixels* keyImage = nullptr) {
    std::vector<uint8_t> out;
    const int bw = (FBlock / 16 - 1) << 12;
    Put16(out, bw | FWidth);
    Put16(out, bw | FHeight);
    out.push_back(uint8_t((keyImage ? 2 : 0) | (palette.empty() ? 0 : 1)));
    if (!palette.empty()) {
      std::vector<uint8_t> raw;
      for (uint32_t c : palette)
        raw.insert(raw.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)});
      const std::vector<uint8_t> z = Deflate(raw, 15, nullptr);
      Put16(out, int(z.size()));
      out.insert(out.end(), z.begin(), z.end());
    }
    // A frame of whole, unprimed tiles is a key frame: its tiles prime the next frames.
    bool key = true;
    for (int i = 0; i < Columns() * Rows(); ++i) {
      const TSv2Tile t = tiles(i);
      key = key && t.present && t.bandStart < 0 && !t.primed;
    }
    Blocks(out, shown, tiles, indexPalette, key);
    if (keyImage)
      Blocks(out, *keyImage, [](int) { return TSv2Tile{}; }, indexPalette, true);
    return out;
  }

 private:
  static void Put16(std::vector<uint8_t>& out, int v) { out.insert(out.end(), {uint8_t(v >> 8), uint8_t(v)}); }

  static std::vector<uint8_t> Deflate(const std::vector<uint8_t>& raw, int bits, const std::vector<uint8_t>* dict) {
    z_stream z{};
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, bits, 8, Z_DEFAULT_STRATEGY);
    if (dict)
      deflateSetDictionary(&z, dict->data(), uInt(dict->size()));
    std::vector<uint8_t> out(deflateBound(&z, uLong(raw.size())) + 16);
    z.next_in = const_cast<Bytef*>(raw.data());
    z.avail_in = uInt(raw.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    return out;
  }

  void Blocks(std::vector<uint8_t>& out, const TPixels& px, const std::function<TSv2Tile(int)>& tiles,
              const std::vector<uint32_t>& indexPalette, bool keepKey) {
    for (int row = 0; row < Rows(); ++row)
      for (int column = 0; column < Columns(); ++column) {
        const int tile = row * Columns() + column;
        const TSv2Tile t = tiles(tile);
        if (!t.present) {
          Put16(out, 0);
          continue;
        }
        const int x0 = column * FBlock, y0 = row * FBlock;
        const int tw = std::min(FBlock, FWidth - x0), th = std::min(FBlock, FHeight - y0);
        const int start = t.bandStart < 0 ? 0 : t.bandStart, rows = t.bandStart < 0 ? th : t.bandRows;
        std::vector<uint8_t> raw;
        for (int j = start; j < start + rows; ++j)
          for (int i = 0; i < tw; ++i) {
            // Rows from the bottom of the whole image, tiles from its bottom left.
            const uint32_t c = px(x0 + i, FHeight - 1 - (y0 + j));
            if (!t.hybrid) {
              raw.insert(raw.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)});
              continue;
            }
            const auto it = std::find(indexPalette.begin(), indexPalette.end(), c);
            if (it != indexPalette.end()) {
              raw.push_back(uint8_t(it - indexPalette.begin()));
            } else {
              const unsigned v = ((c >> 19) & 31) << 10 | ((c >> 11) & 31) << 5 | ((c >> 3) & 31);
              raw.insert(raw.end(), {uint8_t(0x80 | v >> 8), uint8_t(v)});
            }
          }
        std::vector<uint8_t> block{uint8_t((t.hybrid ? 2 : 0) << 3 | (t.bandStart >= 0 ? 4 : 0) | (t.primed ? 1 : 0))};
        if (t.bandStart >= 0)
          block.insert(block.end(), {uint8_t(start), uint8_t(rows)});
        if (FKeyTiles.size() != size_t(Columns() * Rows()))
          FKeyTiles.assign(size_t(Columns() * Rows()), {});
        const std::vector<uint8_t> z = Deflate(raw, t.primed ? -15 : 15, t.primed ? &FKeyTiles[size_t(tile)] : nullptr);
        if (keepKey && t.bandStart < 0)
          FKeyTiles[size_t(tile)] = raw;
        block.insert(block.end(), z.begin(), z.end());
        Put16(out, int(block.size()));
        out.insert(out.end(), block.begin(), block.end());
      }
  }

  int FWidth, FHeight, FBlock;
  std::vector<std::vector<uint8_t>> FKeyTiles;
};

}  // namespace video_test
