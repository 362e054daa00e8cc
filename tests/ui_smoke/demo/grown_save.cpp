// Writes a network save of a grown city (two players' districts after two and
// a half years, a contract between them) for the programs to load:
//   grown_save FILE [CITY-NAME]
#include <cstdio>
#include <string>
#include <vector>

#include "engine/lzari.h"
#include "engine/save_file.h"
#include "engine/stream.h"
#include "platform/atomic_file.h"
#include "tests/support/grown_city.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: grown_save FILE [CITY-NAME]\n");
    return 2;
  }
  simtest::Game game;
  game.Player(1)->SetName("Alice");
  game.Player(2)->SetName("Bob");
  simtest::GrowCity(game, 30);
  game.m_city.SetCityName(argc > 2 ? argv[2] : "Saltmere");
  // The game as the server saves it: the players, the city, the simulator.
  MemoryStream image;
  const uint32_t count = 2;
  image.Write(&count, 4);
  for (int n = 1; n <= 2; ++n) game.Player(n)->Serialize(0, &image);
  if (!game.m_city.Serialize(0, &image) || !game.m_sim.Serialize(0, &image)) return 1;
  image.Rewind();
  MemoryStream packed;
  uint32_t length = 0;
  if (LzariEncode(&image, &packed, &length) != LZARI_OK) return 1;
  const auto header = SaveFileHeader(0);
  std::vector<uint8_t> bytes(header.begin(), header.end());
  bytes.resize(header.size() + packed.Length());
  packed.Rewind();
  packed.Read(bytes.data() + header.size(), packed.Length());
  std::string error;
  if (!plat::WriteFileAtomic(argv[1], bytes.data(), bytes.size(), &error)) {
    std::fprintf(stderr, "grown_save: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
