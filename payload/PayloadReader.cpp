#include "payload/PayloadReader.h"

#include <string>

namespace {

uint32_t ReadUInt32At(TStream& file, int64_t offset) {
  if (offset < 0)
    throw EReadError("payload read error: offset " + std::to_string(offset) + " lies before the start of the file");
  file.SetPosition(offset);
  return file.ReadUInt32LE();
}

[[noreturn]] void LengthBeforeStart(int64_t trailerOffset, uint32_t length) {
  throw EReadError("payload read error: the block length " + std::to_string(length) + " at offset " +
                   std::to_string(trailerOffset) + " points before the start of the file");
}

}  // namespace

std::optional<TPayloadBlockInfo> FindMovieBlock(TStream& file) {
  const int64_t end = file.Size();
  if (end < int64_t(kPayloadTrailerSize) || ReadUInt32At(file, end - 8) != btMovie)
    return std::nullopt;
  const uint32_t length = ReadUInt32At(file, end - 4);
  if (int64_t(length) > end - 8)
    LengthBeforeStart(end - 4, length);
  return TPayloadBlockInfo{btMovie, end - 8 - int64_t(length), length};
}

void WalkPayload(TStream& file, const std::function<bool(const TPayloadBlockInfo&)>& visit) {
  const int64_t end = file.Size();
  int64_t pos;
  if (const auto movie = FindMovieBlock(file))
    pos = movie->Offset - 8;
  else
    pos = end - 12;

  // Every step moves at least 8 bytes towards the start, so the walk always ends.
  for (;;) {
    const uint32_t type = ReadUInt32At(file, pos);
    if (!PassesTypeMask(type))
      return;
    const uint32_t length = ReadUInt32At(file, pos + 4);
    if (int64_t(length) > pos)
      LengthBeforeStart(pos + 4, length);
    if (!visit(TPayloadBlockInfo{type, pos - int64_t(length), length}))
      return;
    pos = pos - int64_t(length) - 8;
  }
}

void ReadPayload(TStream& file, const std::function<bool(uint32_t type, TMemoryStream& data)>& consumer) {
  WalkPayload(file, [&](const TPayloadBlockInfo& block) {
    TMemoryStream data;
    file.SetPosition(block.Offset);
    // In one read at its final size, as a large block is never copied while it grows.
    if (block.Length > 0) {
      data.SetSize(block.Length);
      file.ReadBuffer(data.Memory(), block.Length);
    }
    data.SetPosition(0);
    return consumer(block.Type, data);
  });
}

std::unique_ptr<TMemoryStream> ReadMovieBlock(TStream& file) {
  const auto movie = FindMovieBlock(file);
  if (!movie)
    return nullptr;
  auto data = std::make_unique<TMemoryStream>();
  file.SetPosition(movie->Offset);
  // In one read at its final size: a large movie never sits in memory twice.
  if (movie->Length > 0) {
    data->SetSize(movie->Length);
    file.ReadBuffer(data->Memory(), movie->Length);
  }
  data->SetPosition(0);
  return data;
}

const char* BlockTypeName(uint32_t type) {
  switch (type) {
    case btSettings: return "btSettings";
    case btIcon: return "btIcon";
    case btCursor: return "btCursor";
    case btFlashModule: return "btFlashModule";
    case btWarning: return "btWarning";
    case btSplash: return "btSplash";
    case btMovieSize: return "btMovieSize";
    case btMovie: return "btMovie";
    default: return "unknown";
  }
}
