// The server's half of the agreement tests: a real game host with its shell
// and city, players logged in without a link, and the shell's own command
// execution. Apart from the client's headers (the two programs name some
// constants alike).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CServerCity;
class PlayerList;

namespace coretest {

class ShellSide {
 public:
  // A game with players 1 ("Ann") and 2 ("Bob"), each with funds.
  ShellSide();
  ~ShellSide();
  ShellSide(const ShellSide&) = delete;
  ShellSide& operator=(const ShellSide&) = delete;

  bool Ready() const { return m_error.empty(); }
  const std::string& Error() const { return m_error; }
  CServerCity& City();
  PlayerList* Players();

  // The shell executes one command of a player as a bundle of one record,
  // as clients send them; true when it accepted it.
  bool Execute(uint8_t player, uint32_t type, uint32_t id, const std::vector<uint8_t>& body);
  int32_t Funds(uint8_t player);
  // The building-table group of a tile id, as the shell reads it.
  static int32_t BuildingGroup(int32_t id);

 private:
  struct Impl;
  std::unique_ptr<Impl> m;
  std::string m_error;
};

}  // namespace coretest
