// A solid colour over a row's runs: every pixel of every run must be the source scaled by
// the run's coverage and composited over it, whatever the run's length and place (spans
// are blended several pixels at a time where the processor allows), and pixels between
// runs are left as they were.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "raster/Raster.h"
#include "raster/RasterInternal.h"

namespace raster {
namespace {

using detail::TRun;

uint32_t RandomPremultiplied(std::mt19937& random) {
  std::uniform_int_distribution<int> channel(0, 255);
  return Premultiply({uint8_t(channel(random)), uint8_t(channel(random)), uint8_t(channel(random)),
                      uint8_t(channel(random))});
}

TEST(RasterSpan, SolidRunsBlendEveryPixelAsOne) {
  std::mt19937 random(7);
  const TRGBA sources[] = {{200, 30, 90, 255}, {200, 30, 90, 128}, {255, 255, 255, 1}, {0, 0, 0, 254}, {9, 250, 3, 0}};
  const uint32_t coverages[] = {255, 254, 128, 77, 1};
  for (const TRGBA& colour : sources)
    for (uint32_t coverage : coverages) {
      const uint32_t src = Premultiply(colour);
      SCOPED_TRACE(src);
      SCOPED_TRACE(coverage);
      // Runs of every length from 1 to 19 at every alignment, with gaps between them.
      std::vector<TRun> runs;
      int x = 0;
      for (int len = 1; len <= 19; ++len) {
        x += len % 5;
        runs.push_back({x, len, coverage});
        x += len;
      }
      std::vector<uint32_t> row(x + 3), want;
      for (uint32_t& p : row) p = RandomPremultiplied(random);
      want = row;
      const uint32_t scaled = detail::ScalePixel(src, coverage);
      for (const TRun& r : runs)
        for (int i = r.x; i < r.x + r.len; ++i) want[i] = detail::Over(scaled, want[i]);
      detail::BlendSolidRuns(row.data(), runs.data(), runs.size(), src);
      for (size_t i = 0; i < row.size(); ++i) ASSERT_EQ(row[i], want[i]) << i;
    }
}

}  // namespace
}  // namespace raster
