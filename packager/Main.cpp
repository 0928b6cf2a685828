// kavrin-pack: makes a packaged player from a project file, and describes one.
#include "packager/Packager.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>

#ifdef _WIN32
#include "base/ModuleFileName.h"
#else
#include <unistd.h>
#endif

namespace {

constexpr int kExitError = 2;
constexpr int64_t kProgressThreshold = 16 * 1024 * 1024;

std::filesystem::path DefaultPlayer() {
#ifdef _WIN32
  return std::filesystem::path(ModuleFileName()).parent_path() / "orvinta.exe";
#else
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / "orvinta.exe";
#endif
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"kavrin-pack: turns a Flash movie into a Windows program"};
  app.require_subcommand(1);

  std::string projectFile, outputFile, playerFile;
  unsigned codePage = 1252;
  auto* build = app.add_subcommand("build", "package a project into a player executable");
  build->add_option("project", projectFile, "the project file (JSON)")->required();
  build->add_option("-o,--output", outputFile, "the executable to write")->required();
  build->add_option("--player", playerFile, "the player to copy (default: orvinta.exe beside kavrin-pack)");
  build->add_option("--codepage", codePage, "ANSI code page of the payload's texts")->capture_default_str();

  std::string inspectFile;
  unsigned inspectCodePage = 1252;
  auto* inspect = app.add_subcommand("inspect", "list the payload of a packaged player");
  inspect->add_option("file", inspectFile, "the packaged player")->required();
  inspect->add_option("--codepage", inspectCodePage, "ANSI code page of the payload's texts")->capture_default_str();

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int rc = app.exit(e);
    return rc == 0 ? 0 : kExitError;
  }

  try {
    if (*build) {
      const auto project = LoadPackProject(PathFromUtf8(projectFile), codePage);
      const auto player = playerFile.empty() ? DefaultPlayer() : PathFromUtf8(playerFile);
      int lastPercent = -1;
      BuildPackagedPlayer(project, player, PathFromUtf8(outputFile), [&](int64_t done, int64_t total) {
        if (total <= kProgressThreshold)
          return;
        const int percent = int(done * 100 / total);
        if (percent != lastPercent) {
          lastPercent = percent;
          std::fprintf(stderr, "\rcopying movie: %3d%%%s", percent, done == total ? "\n" : "");
        }
      });
      return 0;
    }
    if (!InspectPackagedPlayer(PathFromUtf8(inspectFile), inspectCodePage, std::cout)) {
      std::fprintf(stderr, "kavrin-pack: \"%s\" has no payload\n", inspectFile.c_str());
      return kExitError;
    }
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kavrin-pack: error: %s\n", e.what());
    return kExitError;
  }
}
