// What the City Info tests share: the game palette as a colour table, a
// checksum of a picture's pixels, a place to write pictures for the eye, and
// a grown city of two players.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "client/view/surface.h"
#include "tests/support/grown_city.h"

namespace infotest {

std::vector<PaletteQuad> GameColours();
uint32_t Fnv1a(const CSurface& s);
// Writes build*/info_window/<name>.png, twice enlarged.
void WritePicture(const CSurface& s, const std::string& name);
std::filesystem::path DataDir();

// A city grown for some months, with its neighbours' names, two players and
// a simulator; the engine's globals point at it while it lives.
struct GrownGame {
  explicit GrownGame(int months = 30);
  simtest::Game game;
  CCity& city() { return game.m_city; }
};

}  // namespace infotest
