#include "script/UrlVariables.h"

#include "script/BuiltinSupport.h"

namespace script {

std::vector<std::pair<std::string, std::string>> ParseUrlVariables(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> vars;
  size_t start = 0;
  while (start < text.size()) {
    size_t amp = text.find('&', start);
    if (amp == std::string_view::npos) amp = text.size();
    const std::string_view pair = text.substr(start, amp - start);
    start = amp + 1;
    const size_t eq = pair.find('=');
    std::string name = UrlUnescape(pair.substr(0, eq));
    if (name.empty()) continue;
    vars.emplace_back(std::move(name), eq == std::string_view::npos ? std::string() : UrlUnescape(pair.substr(eq + 1)));
  }
  return vars;
}

}  // namespace script
