#include "packager/Packager.h"

#include "base/HandleStream.h"
#include "base/MemoryStream.h"
#include "packager/CodePage.h"
#include "packager/InputChecks.h"
#include "payload/PayloadReader.h"
#include "payload/PayloadWriter.h"
#include "payload/SettingsFields.h"

#include <zlib.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <vector>

#ifdef _WIN32
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif

namespace {

std::vector<uint8_t> ReadFile(const std::filesystem::path& file, const char* what) {
  const int64_t size = CheckInputFile(what, file, kMaxModuleFileSize);
  try {
    TFileStream in(file, fmOpenRead | fmShareDenyWrite);
    std::vector<uint8_t> data(static_cast<size_t>(size));
    if (!data.empty())
      in.ReadBuffer(data.data(), int64_t(data.size()));
    return data;
  } catch (const EStreamError& e) {
    throw EPackError(std::string(what) + ": cannot read \"" + PathToUtf8(file) + "\": " + e.what());
  }
}

[[noreturn]] void NotAPlayer(const std::filesystem::path& file) {
  throw EPackError("player \"" + PathToUtf8(file) + "\" is not a PE executable");
}

// The player's headers are checked from its first bytes; the rest is copied in chunks.
// Answers the length of the bare player: a packaged player's payload is left out.
int64_t CheckPlayer(TFileStream& in, const std::filesystem::path& file, const TPackNotice& notice) {
  const int64_t size = in.Size();
  uint8_t head[0x400] = {};
  const int64_t got = in.Read(head, sizeof head);
  if (got < 0x40 || head[0] != 'M' || head[1] != 'Z')
    NotAPlayer(file);
  uint32_t lfanew;
  std::memcpy(&lfanew, head + 0x3C, 4);
  uint8_t sig[4] = {};
  if (int64_t(lfanew) > size - 4)
    NotAPlayer(file);
  in.SetPosition(lfanew);
  if (in.Read(sig, 4) != 4 || std::memcmp(sig, "PE\0\0", 4) != 0)
    NotAPlayer(file);
  int64_t bare = size;
  try {
    if (FindMovieBlock(in)) {
      WalkPayload(in, [&](const TPayloadBlockInfo& b) {
        bare = std::min(bare, b.Offset);
        return true;
      });
    }
  } catch (const EReadError&) {
    bare = size;  // not a payload after all: the file's own bytes
  }
  if (bare < size && notice)
    notice("player \"" + PathToUtf8(file) + "\" already carries a payload; packing its bare player part (" +
           std::to_string(bare) + " of " + std::to_string(size) + " bytes)");
  if (bare <= int64_t(lfanew))
    NotAPlayer(file);
  return bare;
}

void CopyRange(TStream& in, int64_t length, TStream& out) {
  std::vector<uint8_t> chunk(1 << 20);
  in.SetPosition(0);
  for (int64_t done = 0; done < length;) {
    const int64_t n = std::min<int64_t>(length - done, int64_t(chunk.size()));
    in.ReadBuffer(chunk.data(), n);
    out.WriteBuffer(chunk.data(), n);
    done += n;
  }
}

// The module goes straight into the output as a zlib stream of stored blocks: the
// player unpacks it before its first frame, and stored blocks come out at the speed of
// a copy where compressed ones take a large share of the start. Players read
// compressed modules as well. The block's length follows its data.
void AppendDeflatedModule(TStream& out, const std::filesystem::path& file) {
  const auto raw = ReadFile(file, "flashModule");
  z_stream z{};
  if (deflateInit(&z, Z_NO_COMPRESSION) != Z_OK)
    throw EPackError("flashModule: cannot compress \"" + PathToUtf8(file) + "\"");
  std::vector<uint8_t> chunk(1 << 16);
  z.next_in = const_cast<Bytef*>(raw.data());
  z.avail_in = static_cast<uInt>(raw.size());
  int rc;
  uint64_t total = 0;
  try {
    do {
      z.next_out = chunk.data();
      z.avail_out = static_cast<uInt>(chunk.size());
      rc = deflate(&z, Z_FINISH);
      const uint32_t n = static_cast<uint32_t>(chunk.size() - z.avail_out);
      out.WriteBuffer(chunk.data(), n);
      total += n;
    } while (rc == Z_OK || rc == Z_BUF_ERROR);
  } catch (...) {
    deflateEnd(&z);
    throw;
  }
  deflateEnd(&z);
  if (rc != Z_STREAM_END)
    throw EPackError("flashModule: cannot compress \"" + PathToUtf8(file) + "\"");
  out.WriteUInt32LE(btFlashModule);
  out.WriteUInt32LE(static_cast<uint32_t>(total));
}

void AppendFileBlock(TStream& out, uint32_t type, const std::filesystem::path& file, const char* what) {
  const auto data = ReadFile(file, what);
  AppendPayloadBlock(out, type, data.data(), uint32_t(data.size()));
}

// The movie is copied in chunks so a large one reports progress and is never held whole.
void AppendMovie(TStream& out, const std::filesystem::path& file, const TPackProgress& progress) {
  try {
    TFileStream in(file, fmOpenRead | fmShareDenyWrite);
    const int64_t total = in.Size();
    if (total > int64_t(UINT32_MAX))
      throw EPackError("movie \"" + PathToUtf8(file) + "\" is larger than 4 GB");
    std::vector<uint8_t> chunk(1 << 20);
    int64_t done = 0;
    while (done < total) {
      const int64_t n = std::min<int64_t>(total - done, int64_t(chunk.size()));
      in.ReadBuffer(chunk.data(), n);
      out.WriteBuffer(chunk.data(), n);
      done += n;
      if (progress)
        progress(done, total);
    }
    out.WriteUInt32LE(btMovie);
    out.WriteUInt32LE(uint32_t(total));
  } catch (const EReadError& e) {
    throw EPackError("movie: cannot read \"" + PathToUtf8(file) + "\": " + e.what());
  } catch (const EFOpenError& e) {
    throw EPackError("movie: cannot read \"" + PathToUtf8(file) + "\": " + e.what());
  }
}

}  // namespace

void BuildPackagedPlayer(const TPackProject& project, const std::filesystem::path& player,
                         const std::filesystem::path& output, const TPackProgress& progress, const TPackNotice& notice) {
  CheckInputFile("player", player, kMaxModuleFileSize);
  std::unique_ptr<TFileStream> in;
  try {
    in = std::make_unique<TFileStream>(player, fmOpenRead | fmShareDenyWrite);
  } catch (const EStreamError& e) {
    throw EPackError("player: cannot read \"" + PathToUtf8(player) + "\": " + e.what());
  }
  const int64_t bare = CheckPlayer(*in, player, notice);
  if (!project.MovieSize)
    throw EPackError("key \"movieSize\": missing");

  auto temp = output;
  temp += ".tmp-" + std::to_string(getpid());
  try {
    {
      TFileStream out(temp, fmCreate);
      CopyRange(*in, bare, out);
      AppendPayloadBlock(out, btSettings, &project.Settings, sizeof project.Settings);
      if (project.Icon)
        AppendFileBlock(out, btIcon, *project.Icon, "icon");
      if (project.Cursor)
        AppendFileBlock(out, btCursor, *project.Cursor, "cursor");
      if (project.FlashModule)
        AppendDeflatedModule(out, *project.FlashModule);
      if (project.Warning)
        AppendPayloadBlock(out, btWarning, *project.Warning);
      if (project.Splash)
        AppendFileBlock(out, btSplash, *project.Splash, "splash");
      AppendPayloadBlock(out, btMovieSize, &*project.MovieSize, sizeof *project.MovieSize);
      AppendMovie(out, project.Movie, progress);
    }
    std::error_code ec;
    std::filesystem::rename(temp, output, ec);
    if (ec)
      throw EPackError("output: cannot write \"" + PathToUtf8(output) + "\": " + ec.message());
  } catch (const EStreamError& e) {
    std::error_code ec;
    std::filesystem::remove(temp, ec);
    throw EPackError("output: cannot write \"" + PathToUtf8(output) + "\": " + e.what());
  } catch (...) {
    std::error_code ec;
    std::filesystem::remove(temp, ec);
    throw;
  }
}

bool InspectPackagedPlayer(const std::filesystem::path& file, unsigned codePage, std::ostream& out) {
  CheckCodePage(codePage);
  CheckInputFile("file", file);
  std::unique_ptr<TFileStream> in;
  try {
    in = std::make_unique<TFileStream>(file, fmOpenRead | fmShareDenyNone);
  } catch (const EStreamError& e) {
    throw EPackError(std::string("cannot read \"") + PathToUtf8(file) + "\": " + e.what());
  }
  return InspectPackagedPlayer(*in, codePage, out);
}

bool InspectPackagedPlayer(TStream& file, unsigned codePage, std::ostream& out) {
  TStream* const in = &file;
  char line[160];
  const auto print = [&](const TPayloadBlockInfo& b) {
    std::snprintf(line, sizeof line, "block type=0x%08" PRIX32 " name=%s offset=%" PRIu64 " length=%" PRIu32 "\n",
                  b.Type, BlockTypeName(b.Type), uint64_t(b.Offset), b.Length);
    out << line;
  };
  const auto movie = FindMovieBlock(*in);
  if (!movie)
    return false;
  print(*movie);

  // The settings as the player sees them: copied in walk order, so the block nearest the
  // start of the file wins.
  TPlayerSettings settings{};
  WalkPayload(*in, [&](const TPayloadBlockInfo& b) {
    print(b);
    if (b.Type == btSettings) {  // the walk seeks for itself before each read
      in->SetPosition(b.Offset);
      in->ReadBuffer(&settings, std::min<int64_t>(b.Length, sizeof settings));
    }
    return true;
  });
  for (const auto& f : SettingsFields()) {
    out << f.Name << '=';
    const auto* p = reinterpret_cast<const uint8_t*>(&settings) + f.Offset;
    switch (f.Kind) {
      case TSettingsFieldKind::Text: out << CodePageToUtf8(ReadSettingsText(p, f.Width), codePage); break;
      case TSettingsFieldKind::Flag: out << (p[0] ? "true" : "false"); break;
      default: out << ReadSettingsNumber(settings, f); break;
    }
    out << '\n';
  }
  return true;
}
