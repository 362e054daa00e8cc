// A player of a long game: it buys its quarter of the map a block at a
// time, lays roads, zones, a power plant, wires and rails there, plants,
// shapes and labels its land, knocks down and rebuilds, changes its taxes,
// proposes, answers and ends contracts, gives money, chats and votes, as far
// as its funds allow. Its choices come from a generator of its own, seeded by
// its player number, so a run can be repeated.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/core/main_window_port.h"

class CClientCity;

namespace coretest {

struct ScriptCommand {
  uint32_t type;
  std::vector<uint8_t> body;  // a tool command's first u32 is its price, filled by the sender
};

class WholeGameScript {
 public:
  WholeGameScript(uint8_t me, std::string name);

  // The first cell of this player's quarter.
  int OriginX() const { return m_ox; }
  int OriginY() const { return m_oy; }

  // The commands of one turn, chosen on the client city (under its lock) with
  // the funds the player has; others: the other players in the game now.
  // price gives the client city's price of a command (nullopt: none).
  template <typename Price>
  std::vector<ScriptCommand> Turn(int turn, CClientCity& city, int64_t funds, const std::vector<uint8_t>& others,
                                  Price price) {
    std::vector<ScriptCommand> out;
    for (ScriptCommand& c : Candidates(turn, city, others)) {
      const int64_t cost = std::max<int64_t>(price(c).value_or(0), 0);
      // A player keeps a reserve, as a person would.
      if (cost > 0 && cost + kReserve > funds) {
        if (c.type != kGrantType) Postpone(c);
        continue;
      }
      funds -= cost;
      out.push_back(std::move(c));
    }
    return out;
  }

  // Tax rate of the residential, commercial and industrial rows this turn, if it changes.
  std::optional<int32_t> TaxRate(int turn);
  // Chat lines of the turn: addressee (-1 everybody) and text.
  std::vector<std::pair<int32_t, std::string>> Chat(int turn, const std::vector<uint8_t>& others);
  // The answer to an offer addressed to this player: accept (128) or refuse (140).
  uint32_t AnswerOffer(const client::ContractRecord& offer);
  // An offer of this player's was accepted: it is ended some turns later.
  void Accepted(const client::ContractRecord& contract, int turn);
  // The ballot for the open polls: the ordinances this player wants.
  uint32_t Vote(const client::Ballot& ballot);

 private:
  static constexpr int64_t kReserve = 3000;
  static constexpr uint32_t kGrantType = 138;

  std::vector<ScriptCommand> Candidates(int turn, CClientCity& city, const std::vector<uint8_t>& others);
  void Postpone(const ScriptCommand& c);
  uint32_t Next();
  // A cell of the player's land holding nothing, if one is found.
  std::optional<std::pair<int, int>> FreeCell(CClientCity& city, int tries);

  uint8_t m_me;
  std::string m_name;
  int m_ox;
  int m_oy;
  uint64_t m_state;
  std::vector<ScriptCommand> m_plan;     // works still to be built, in order
  std::vector<ScriptCommand> m_later;    // what the funds did not allow, tried again
  std::vector<ScriptCommand> m_rebuild;  // what was knocked down, built again next turn
  std::vector<std::pair<int, client::ContractRecord>> m_contracts;  // accepted: the turn to end it
};

}  // namespace coretest
