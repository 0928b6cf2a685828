// kavrin-pack's two jobs: writing a packaged player and describing one.
#pragma once

#include "packager/PackProject.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>

// Progress of a long copy, in bytes done of total.
using TPackProgress = std::function<void(int64_t done, int64_t total)>;

// Copies the player and appends settings, icon, cursor, Flash module (deflated here),
// warning, splash, movie size and movie, in that order. Writes to a temporary name
// beside output and renames it at the end, so a failure leaves nothing behind.
void BuildPackagedPlayer(const TPackProject& project, const std::filesystem::path& player,
                         const std::filesystem::path& output, const TPackProgress& progress);

// Prints the blocks (movie first, then in walk order) and the decoded settings.
// Answers false for a file without a payload.
bool InspectPackagedPlayer(const std::filesystem::path& file, unsigned codePage, std::ostream& out);
