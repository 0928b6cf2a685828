#include "tools/swfplay/StreamFiles.h"

#include "tools/ToolMain.h"

#include <fstream>
#include <iterator>
#include <vector>

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && HexDigit(s[i + 1]) >= 0 && HexDigit(s[i + 2]) >= 0) {
      out += char(HexDigit(s[i + 1]) * 16 + HexDigit(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

class TDone final : public video::IUrlFetch {
 public:
  explicit TDone(uint64_t size) : FSize(size) {}
  uint64_t Size() const override { return FSize; }

 private:
  uint64_t FSize;
};

}  // namespace

std::optional<std::filesystem::path> StreamFileFor(const std::filesystem::path& folder, const std::string& url) {
  std::string name = url;
  if (name.rfind("file://", 0) == 0) {
    name = Unescape(name.substr(7));
    if (name.size() > 2 && name[0] == '/' && name[2] == ':')
      name.erase(0, 1);  // file:///C:/...
  } else if (const size_t colon = name.find(':'); colon != std::string::npos && colon > 1) {
    return std::nullopt;  // a scheme other than file:
  }
  if (name.empty())
    return std::nullopt;
  const std::filesystem::path base = folder.lexically_normal();
  std::filesystem::path p = Utf8Path(name);
  p = (p.is_absolute() ? p : base / p).lexically_normal();
  // Inside the folder: every part of the folder's path starts the file's.
  auto b = base.begin(), f = p.begin();
  for (; b != base.end() && !b->empty(); ++b, ++f)
    if (f == p.end() || *b != *f)
      return std::nullopt;
  for (; f != p.end(); ++f)
    if (*f == "..")
      return std::nullopt;
  return p;
}

video::TFetchUrl StreamFileFetch(std::filesystem::path folder) {
  return [folder = std::move(folder)](const std::string& url,
                                      video::IUrlBytes& receiver) -> std::unique_ptr<video::IUrlFetch> {
    const auto path = StreamFileFor(folder, url);
    if (!path)
      return nullptr;
    std::ifstream in(*path, std::ios::binary);
    if (!in)
      return nullptr;
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    receiver.Data(bytes.data(), bytes.size());
    receiver.End(true);
    return std::make_unique<TDone>(bytes.size());
  };
}
