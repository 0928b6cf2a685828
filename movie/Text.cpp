#include "movie/Text.h"

namespace movie {

TMatrix TTextCharacter::GlyphMatrix(const TGlyphRun& run, const TGlyphRun::TGlyph& g) {
  const float s = run.font ? run.height / run.font->emSquare : 0;
  return {s, 0, 0, s, g.x, run.y};
}

std::shared_ptr<TTextCharacter> ParseDefineText(tSWFStream& body, int version, const TDictionary& dictionary) {
  const uint16_t id = body.GetU16();
  auto text = std::make_shared<TTextCharacter>(id);
  text->bounds = ReadRect(body);
  text->matrix = ReadMatrix(body);
  const uint8_t glyphBits = body.GetU8();
  const uint8_t advanceBits = body.GetU8();
  if (!body.RestOk() || glyphBits > 32 || advanceBits > 32)
    return nullptr;
  TGlyphRun style;  // font, colour, height and position carry over between records
  float x = 0;
  while (body.GetDataRest() > 0) {
    const uint8_t flags = body.GetU8();
    if (flags == 0)
      break;
    if (flags & 0x08) {
      style.fontId = body.GetU16();
      style.font = dictionary.FindAs<TFontCharacter>(style.fontId);
    }
    if (flags & 0x04)
      style.color = version >= 2 ? ReadRGBA(body) : ReadRGB(body);
    if (flags & 0x01)
      x = body.GetS16();
    if (flags & 0x02)
      style.y = body.GetS16();
    if (flags & 0x08)
      style.height = body.GetU16();
    const uint8_t count = body.GetU8();
    TGlyphRun run = style;
    run.glyphs.clear();
    for (uint8_t i = 0; i < count && body.RestOk(); ++i) {
      const uint32_t index = body.GetU(glyphBits);
      const int32_t advance = body.GetS(advanceBits);
      run.glyphs.push_back({index, x});
      x += advance;
    }
    body.FlushBits();
    if (!body.RestOk())
      break;
    text->runs.push_back(std::move(run));
  }
  return text;
}

}  // namespace movie
