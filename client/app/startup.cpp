/*
 * Turns the client's start-up inputs into values the program can use: the command line, the
 * screen's size and depth, and the palette file. A refused link descriptor becomes 0 and an
 * unusable palette file an empty result, so the caller decides how to go on.
 */
#include "client/app/startup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <system_error>

bool IsPipeOrSocket(int fd) {
  // Descriptors 0 to 2 are the standard streams and are not taken as links; F_GETFD fails for a
  // number that is not open.
  if (fd < 3 || fcntl(fd, F_GETFD) < 0) return false;
  struct stat st {};
  if (fstat(fd, &st) != 0) return false;
  return S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
}

namespace {

std::optional<int> Number(const std::string& s) {
  int v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole text must be one number that fits an int: "12x" stops before the x and is refused,
  // as is an empty text.
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

// Cut to n bytes without splitting a UTF-8 character.
std::string CutUtf8(std::string s, size_t n) {
  if (s.size() <= n) return s;
  // s[end] is the first byte dropped. With n = 31 and a two-byte character at bytes 30 and 31, the
  // cut moves back to 30.
  size_t end = n;
  while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
  s.resize(end);
  return s;
}

}  // namespace

ClientCommandLine ParseClientCommandLine(const std::vector<std::string>& args, const std::function<bool(int)>& isLink) {
  ClientCommandLine cl;
  cl.given = !args.empty();
  auto link = [&](size_t i) {
    if (i >= args.size()) return 0;
    auto v = Number(args[i]);
    return v && isLink(*v) ? *v : 0;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "-E") {
      // The value is consumed even when it is refused, so it is not read as an option next.
      cl.linkE = link(++i);
    } else if (a == "-D") {
      cl.linkD = link(++i);
    } else if (a == "-W") {
      cl.serverNotice = link(++i);
    } else if (a == "-P") {
      ++i;
    } else if (a == "-U" && i + 1 < args.size()) {
      std::string name = args[++i];
      // A name written between quotes keeps what is inside them.
      if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
      name = name.substr(0, name.find('\0'));
      cl.playerName = CutUtf8(name, ClientCommandLine::kNameMax);
    }
  }
  return cl;
}

plat::ui::Rect MainWindowRect(int screenWidth, int screenHeight) {
  // A 1024 x 768 screen gives left 112, top 84, right 912 and bottom 684.
  const int w = std::min(screenWidth, 800), h = std::min(screenHeight, 600);
  const int left = (screenWidth - w) / 2, top = (screenHeight - h) / 2;
  return plat::ui::Rect{left, top, left + w, top + h};
}

int PresentedDepth(int screenDepth) { return screenDepth >= 24 ? 8 : screenDepth; }

std::optional<std::array<PaletteQuad, 256>> ReadPaletteFile(const std::filesystem::path& file, std::string* error) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(file, ec);
  if (ec || size != kPaletteFileSize) {
    if (error)
      *error = ec ? "The palette file " + file.string() + " cannot be read."
                  : "The palette file " + file.string() + " is damaged: it must hold exactly 1024 bytes.";
    return std::nullopt;
  }
  std::ifstream in(file, std::ios::binary);
  std::array<PaletteQuad, 256> q{};
  if (!in.read(reinterpret_cast<char*>(q.data()), sizeof q)) {
    if (error) *error = "The palette file " + file.string() + " cannot be read.";
    return std::nullopt;
  }
  return q;
}
