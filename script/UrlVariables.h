// Variables written as a URL's query ("a=1&b=two%20words"), as FlashVars and a movie
// URL's "?..." part give them to the main timeline before its first frame runs.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace script {

// Name and value pairs in their order, unescaped; pairs without a name are skipped.
std::vector<std::pair<std::string, std::string>> ParseUrlVariables(std::string_view text);

}  // namespace script
