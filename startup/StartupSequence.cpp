#include "startup/StartupSequence.h"

#include "base/StartupTrace.h"
#include "loader/PEImage.h"
#include "payload/PayloadReader.h"
#include "player/PlayerState.h"
#include "payload/ZlibInflate.h"
#include "startup/WarningText.h"

#include <algorithm>
#include <cstring>
#include <exception>

namespace {

// Closes the mapping on every way out of start-up.
class TMappingGuard {
public:
  explicit TMappingGuard(IStartupPlatform& platform) : FPlatform(platform) {}
  TMappingGuard(const TMappingGuard&) = delete;
  TMappingGuard& operator=(const TMappingGuard&) = delete;
  ~TMappingGuard() { Close(); }
  void Close() {
    if (FOpen) {
      FOpen = false;
      FPlatform.CloseInstanceMapping();
    }
  }

private:
  IStartupPlatform& FPlatform;
  bool FOpen = true;
};

enum class TBlockOutcome { Continue, StopByWarning };

TBlockOutcome ApplyBlock(IStartupPlatform& platform, uint32_t type, TMemoryStream& data) {
  switch (type) {
    case btSettings: {
      const auto n = static_cast<size_t>(std::min<int64_t>(data.Size(), sizeof PlayerSettings));
      data.ReadBuffer(&PlayerSettings, static_cast<int64_t>(n));
      break;
    }
    case btIcon:
      platform.InstallIcon(data);
      break;
    case btCursor:
      UseCustomCursor = 1;
      platform.InstallCursor(data);
      break;
    case btFlashModule: {
      // A module is mapped from its headers and sections alone, so inflating stops where
      // its headers say they end (and never past the loader's limit). A block that holds
      // no PE headers is refused by the loader from its first bytes: those are enough.
      constexpr int64_t kHeadBytes = 4096;
      TMemoryStream head;
      InflateZlibPrefix(data, head, kHeadBytes);
      const auto extent = PEFileExtent(head.Memory(), static_cast<size_t>(head.Size()));
      TMemoryStream module;
      if (!extent) {
        InflateZlibPrefix(data, module, kHeadBytes);
      } else if (*extent <= uint64_t(kMaxInflatedModuleSize)) {
        // At its final size from the start, so the image is never copied while it grows;
        // headers that claim far more than the block could hold are not believed up front.
        module.SetSize(std::min(static_cast<int64_t>(*extent), 4 * data.Size()));
        InflateZlibPrefix(data, module, static_cast<int64_t>(*extent));
        module.SetSize(module.Position());  // a stream that ends early is that much shorter
      } else {
        InflateZlibStream(data, module);
      }
      module.SetPosition(0);
      StartupMark("player: component inflated");
      platform.SetFlashModule(module);
      StartupMark("player: component mapped");
      break;
    }
    case btWarning: {
      if (platform.InstalledFlashVersion() != 0)
        break;
      const std::string_view block(reinterpret_cast<const char*>(data.Memory()), static_cast<size_t>(data.Size()));
      platform.ShowMessage(BreakWarningLines(platform.AnsiToWide(std::string(LimitWarningBytes(block)))),
                           kWarningCaption, true);
      return TBlockOutcome::StopByWarning;
    }
    case btSplash:
      platform.ShowSplash(data);
      break;
    case btMovieSize:
      data.ReadBuffer(&MovieSize, sizeof MovieSize);
      break;
    default:
      break;
  }
  return TBlockOutcome::Continue;
}

}  // namespace

int RunStartup(IStartupPlatform& platform) {
  const std::wstring name = platform.ExecutableFileName();
  if (platform.CreateInstanceMapping(name)) {
    platform.ShowMessage(kSecondInstanceText, kSecondInstanceCaption, false);
    platform.CloseInstanceMapping();
    return 0;
  }
  TMappingGuard mapping(platform);

  try {
    platform.InitializeApplication();
    StartupMark("player: application initialised");
    bool stoppedByWarning = false;
    {
      std::unique_ptr<TStream> file = platform.OpenExecutable();
      UseCustomCursor = 0;
      // The walk's own reads raise; they end start-up through the handler below.
      ReadPayload(*file, [&](uint32_t type, TMemoryStream& data) {
        stoppedByWarning = ApplyBlock(platform, type, data) == TBlockOutcome::StopByWarning;
        return !stoppedByWarning;
      });
    }  // the executable file is closed here
    StartupMark("player: payload read");
    if (stoppedByWarning)
      return 0;

    platform.SetMainFormOnTaskBar(false);
    platform.SetApplicationTitle(kApplicationTitle);
    platform.CreateMainWindow();
    StartupMark("player: main window created");
    if (platform.HasSplash())
      platform.WaitAndFreeSplash();
    mapping.Close();
    StartupMark("player: message loop");
    platform.RunMessageLoop();
    return 0;
  } catch (const std::exception& e) {
    mapping.Close();
    platform.ReportError(e.what());
    return 1;
  }
}
