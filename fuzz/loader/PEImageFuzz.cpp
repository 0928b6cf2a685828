// Arbitrary bytes as a module image: the checks must refuse or accept without reading
// or writing outside what they were given, and every lookup over an accepted image
// must stay inside it.
#include "loader/PEImage.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TPreparedImage p;
  try {
    p = PrepareImage(data, size);
  } catch (const EBadImage&) {
    return 0;
  }
  ApplyRelocations(p.Image.data(), p.Relocations, 0x12345000);
  const uint32_t imageSize = p.Headers.SizeOfImage;
  FindExportRva(p.Image.data(), imageSize, p.Headers.Directory[ImageDirectoryExport], "DllGetClassObject");
  const uint16_t languages[] = {0x0407, 0, 1033};
  const TDataDirectory resources = p.Headers.Directory[ImageDirectoryResource];
  for (uint16_t type : {1, 4, 12, 16})
    if (auto at = FindResourceInLanguages(p.Image.data(), imageSize, resources, type, TResourceName::Number(1),
                                          languages, 3))
      VersionFromVersionResource(p.Image.data() + at->Rva, at->Size);
  FindResourceInLanguages(p.Image.data(), imageSize, resources, 12, TResourceName::Named("HANDCUR"), languages, 3);
  try {
    ReadPEHeaders(p.Image.data(), p.Image.size(), TImageKind::LaidOut);
  } catch (const EBadImage&) {
  }
  return 0;
}
