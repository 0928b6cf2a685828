#include "startup/IconFile.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

#pragma pack(push, 2)
struct TIconDirEntry {  // in a .ico file
  BYTE Width, Height, ColorCount, Reserved;
  WORD Planes, BitCount;
  DWORD BytesInRes, ImageOffset;
};
struct TGroupIconDirEntry {  // the same entry as a resource directory holds it
  BYTE Width, Height, ColorCount, Reserved;
  WORD Planes, BitCount;
  DWORD BytesInRes;
  WORD Id;
};
#pragma pack(pop)

[[noreturn]] void BadIcon(const std::string& why) { throw EReadError("the icon block is not a valid icon file: " + why); }

}  // namespace

HICON CreateIconFromIconFile(const TMemoryStream& iconFile, int cx, int cy) {
  const uint8_t* data = iconFile.Memory();
  const size_t size = static_cast<size_t>(iconFile.Bytes().size());
  if (size < 6)
    BadIcon("too short");
  WORD reserved, type, count;
  std::memcpy(&reserved, data, 2);
  std::memcpy(&type, data + 2, 2);
  std::memcpy(&count, data + 4, 2);
  if (reserved != 0 || type != 1 || count == 0)
    BadIcon("no icon directory");
  if (6 + size_t(count) * sizeof(TIconDirEntry) > size)
    BadIcon("directory runs past the data");

  // LookupIconIdFromDirectoryEx picks the best size from a resource-style directory;
  // build one whose ids are the file's entry numbers, checking each image's extent.
  std::vector<uint8_t> group(6 + size_t(count) * sizeof(TGroupIconDirEntry));
  std::memcpy(group.data(), data, 6);
  std::vector<TIconDirEntry> entries(count);
  for (WORD i = 0; i < count; ++i) {
    std::memcpy(&entries[i], data + 6 + i * sizeof(TIconDirEntry), sizeof(TIconDirEntry));
    const auto& e = entries[i];
    if (e.ImageOffset > size || e.BytesInRes > size - e.ImageOffset || e.BytesInRes < 40)
      BadIcon("image " + std::to_string(i) + " lies outside the data");
    TGroupIconDirEntry g{e.Width, e.Height, e.ColorCount, e.Reserved, e.Planes, e.BitCount, e.BytesInRes, WORD(i + 1)};
    std::memcpy(group.data() + 6 + i * sizeof g, &g, sizeof g);
  }
  const int id = LookupIconIdFromDirectoryEx(group.data(), TRUE, cx, cy, LR_DEFAULTCOLOR);
  if (id < 1 || id > count)
    BadIcon("no image fits");
  const auto& e = entries[id - 1];
  HICON icon = CreateIconFromResourceEx(const_cast<uint8_t*>(data + e.ImageOffset), e.BytesInRes, TRUE, 0x00030000,
                                        cx, cy, LR_DEFAULTCOLOR);
  if (!icon)
    BadIcon("the image cannot be decoded");
  return icon;
}
