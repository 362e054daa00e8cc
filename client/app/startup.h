// The small rules of the client's start-up: its command line, the main
// window's place on the screen, the colour depth it reports, its data files.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "client/view/surface.h"
#include "platform/ui/toolkit.h"

// The command line the server writes when it starts a client:
// -E <fd> -D <fd> -W <fd> -P <pid> -U <player name>.
struct ClientCommandLine {
  static constexpr size_t kNameMax = 31;
  bool given = false;       // any argument at all: join the local server at once
  int linkE = 0;            // the pipe ends the pipe link adopts (0: none)
  int linkD = 0;
  int serverNotice = 0;     // -W: the descriptor of the server's notices (0: none)
  std::string playerName;   // -U, at most kNameMax bytes
};

// An open pipe or socket of this process.
bool IsPipeOrSocket(int fd);
// -E, -D and -W are adopted only when isLink says they are open pipes or
// sockets; -P and anything else are ignored.
ClientCommandLine ParseClientCommandLine(const std::vector<std::string>& args,
                                         const std::function<bool(int)>& isLink = IsPipeOrSocket);

// At most 800 x 600, centred on the screen.
plat::ui::Rect MainWindowRect(int screenWidth, int screenHeight);

// The depth the view is presented at: a true-colour screen shows every
// palette colour exactly, as a 256-colour screen does; a screen of 15 or 16
// bits cannot, and below 8 bits nothing can be shown.
int PresentedDepth(int screenDepth);

// The palette file: exactly 256 entries of blue, green, red and a byte not read.
constexpr uintmax_t kPaletteFileSize = 1024;
std::optional<std::array<PaletteQuad, 256>> ReadPaletteFile(const std::filesystem::path& file, std::string* error);
