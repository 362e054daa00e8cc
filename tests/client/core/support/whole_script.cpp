/*
 * Plays one player from a fixed building plan and a seeded generator. The constructor lays out the
 * whole plan; Candidates hands out at most one work of it a turn and adds periodic extras, and
 * Turn passes on what the funds cover and postpones the rest, grants excepted, for Candidates to
 * offer again. Accepted stores contracts that Candidates later ends. Nearly all choices draw on
 * the one m_state, so a run repeats only if the methods are called in the same order on the same
 * city states.
 */
#include "tests/client/core/support/whole_script.h"

#include <algorithm>
#include <cstring>

#include "client/core/client_city.h"
#include "net/message_types.h"
#include "tests/server/support/command_bodies.h"
#include "tests/support/contract_record.h"

namespace coretest {

namespace {

using hosttest::Body;

constexpr int kBlock = 20;  // the quarter is two by two blocks of this edge

// The leading zero is the price the sender fills in. extra carries the zone kind for MSG_ZONE_AREA
// and the player's number for MSG_SELL_LAND.
std::vector<uint8_t> Rect(int x1, int y1, int x2, int y2, int extra = 0) {
  return Body().I32(0).I16(int16_t(x1)).I16(int16_t(y1)).I16(int16_t(x2)).I16(int16_t(y2)).I16(int16_t(extra));
}
std::vector<uint8_t> Cell(int x, int y) { return Body().I32(0).I16(int16_t(x)).I16(int16_t(y)); }
std::vector<uint8_t> Point(int16_t field, int x, int y) {
  return Body().I32(0).I32(1).I16(field).I16(int16_t(x)).I16(int16_t(y));
}
// cost 0; the proposer gives money, the other a service.
client::ContractRecord Offer(uint8_t me, uint8_t other, int16_t service, int32_t amount) {
  return testsupport::ContractRecord(me, kContractMoney, amount, other, service, 0);
}

}  // namespace

// Quarters are 40 cells wide and start 64 apart: player 2 gets (72, 8), player 3 (8, 72), so they
// never overlap. me runs from 1 to 4; a 5 would start at row 136, past the last row, 127.
WholeGameScript::WholeGameScript(uint8_t me, std::string name)
    : m_me(me),
      m_name(std::move(name)),
      m_ox(8 + 64 * ((me - 1) % 2)),
      m_oy(8 + 64 * ((me - 1) / 2)),
      m_state(0x9E3779B97F4A7C15ull * me + 1) {
  // The works, block by block: the land, two roads, zones, power, wires, a rail.
  for (int b = 0; b < 4; ++b) {
    const int x = m_ox + kBlock * (b % 2), y = m_oy + kBlock * (b / 2);
    m_plan.push_back({MSG_BUY_LAND, Rect(x, y, x + kBlock - 1, y + kBlock - 1)});
    m_plan.push_back({MSG_ADD_ROAD, Rect(x, y + 9, x + kBlock - 1, y + 9)});
    m_plan.push_back({MSG_ADD_ROAD, Rect(x + 9, y, x + 9, y + kBlock - 1)});
    m_plan.push_back({MSG_ZONE_AREA, Rect(x + 1, y, x + 8, y + 8, 1)});
    if (b == 0) {
      m_plan.push_back({MSG_ADD_BUILDING, Body().I32(0).I16(int16_t(x + 14)).I16(int16_t(y + 14)).I16(201).I16(3).I16(0)});
    } else {
      m_plan.push_back({MSG_ZONE_AREA, Rect(x + 10, y + 10, x + 18, y + 18, 5)});
    }
    m_plan.push_back({MSG_ADD_WIRE, Rect(x, y + 19, x + kBlock - 1, y + 19)});
    // Ends at y + 18 because the wire along y + 19 already covers the corner. The zones keep off
    // column x, which the rail takes.
    m_plan.push_back({MSG_ADD_WIRE, Rect(x + 19, y, x + 19, y + 18)});
    m_plan.push_back({MSG_ZONE_AREA, Rect(x + 10, y, x + 18, y + 8, 3)});
    m_plan.push_back({MSG_ZONE_AREA, Rect(x + 1, y + 10, x + 8, y + 18, 2)});
    m_plan.push_back({MSG_ADD_RAIL, Rect(x, y, x, y + 18)});
  }
  // Candidates takes works from the back, so the reversal makes block 0's land the first. With ten
  // works a block and one a turn at most, the 40 works need at least 40 turns.
  std::reverse(m_plan.begin(), m_plan.end());
}

// Each call moves m_state on, so a draw added or left out shifts every choice after it.
uint32_t WholeGameScript::Next() {
  // splitmix64: the script's own generator, apart from the game's.
  uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return uint32_t((z ^ (z >> 31)) >> 16);
}

// Samples at random instead of searching, so nullopt does not prove that the quarter is full. Each
// try costs two draws, which makes the generator's course depend on the city.
std::optional<std::pair<int, int>> WholeGameScript::FreeCell(CClientCity& city, int tries) {
  for (int i = 0; i < tries; ++i) {
    const int x = m_ox + int(Next() % (2 * kBlock)), y = m_oy + int(Next() % (2 * kBlock));
    if (city.GetOwner(int16_t(x), int16_t(y)) == m_me && city.GetTileId(int16_t(x), int16_t(y)) == 0 &&
        city.GetZone(int16_t(x), int16_t(y)) == 0)
      return std::make_pair(x, y);
  }
  return std::nullopt;
}

void WholeGameScript::Postpone(const ScriptCommand& c) {
  // Holds eight commands at most; a ninth is dropped for good.
  if (m_later.size() < 8) m_later.push_back(c);
}

std::vector<ScriptCommand> WholeGameScript::Candidates(int turn, CClientCity& city, const std::vector<uint8_t>& others) {
  std::vector<ScriptCommand> out;
  out.insert(out.end(), m_rebuild.begin(), m_rebuild.end());
  // Cleared before the steps below add to it, so what they knock down or sell is restored next
  // turn, not in this one.
  m_rebuild.clear();
  // What the funds did not allow before comes first; then the next work.
  std::vector<ScriptCommand> later;
  // Emptied here because Turn refills m_later through Postpone while it goes over the returned
  // list.
  later.swap(m_later);
  out.insert(out.end(), later.begin(), later.end());
  // No new work is drawn while postponed commands wait, so a road cannot overtake the land it lies
  // on.
  if (!m_plan.empty() && later.empty()) {
    out.push_back(m_plan.back());
    m_plan.pop_back();
  }
  // Staggers the players: the phase 14 demolition falls on turn 13 for player 1 and on turn 12 for
  // player 2.
  const int phase = turn + m_me;
  if (Next() % 10 < 3) {
    if (auto c = FreeCell(city, 20)) out.push_back({MSG_ADD_TREES, Cell(c->first, c->second)});
  }
  if (phase % 7 == 0 && turn > 8) {
    // A stretch of road knocked down, and built again the next turn.
    const int x = m_ox + 10 + int(Next() % 8), y = m_oy + 9;
    // x lies between m_ox + 10 and m_ox + 17, on block 0's road along y + 9 but clear of its
    // crossing at x + 9.
    if (city.GetOwner(int16_t(x), int16_t(y)) == m_me) {
      out.push_back({MSG_DEMOLISH, Point(0, x, y)});
      m_rebuild.push_back({MSG_ADD_ROAD, Rect(x, y, x, y)});
    }
  }
  if (phase % 11 == 0) {
    if (auto c = FreeCell(city, 20)) {
      // Alternates by elevens of turns: player 1 raises on turn 10, lowers on turn 21 and raises
      // again on turn 32.
      out.push_back({(turn / 11) % 2 ? MSG_LOWER_LAND : MSG_RAISE_LAND, Point(0, c->first, c->second)});
    }
  }
  if (phase % 25 == 0) {
    if (auto c = FreeCell(city, 20)) {
      out.push_back({MSG_ADD_LABEL, Body().I32(0).I16(int16_t(c->first)).I16(int16_t(c->second)).Text(
                                        m_name + " " + std::to_string(turn), 24)});
    }
  }
  if (phase % 30 == 0 && turn > 40) {
    // A corner sold, and bought back.
    const int x = m_ox + 2 * kBlock - 1, y = m_oy + 2 * kBlock - 1;
    if (city.GetOwner(int16_t(x), int16_t(y)) == m_me) {
      out.push_back({MSG_SELL_LAND, Rect(x, y, x, y, m_me)});
      m_rebuild.push_back({MSG_BUY_LAND, Rect(x, y, x, y)});
    }
  }
  if (!others.empty()) {
    const uint8_t other = others[Next() % others.size()];
    if (phase % 10 == 0) out.push_back({kGrantType, Body().U32(m_me).U32(other).I32(100)});
    if (phase % 12 == 0) {
      // The service is 2 to 6 and the amount 10 to 49.
      const client::ContractRecord r = Offer(m_me, other, int16_t(2 + Next() % 5), int32_t(10 + Next() % 40));
      out.push_back({MSG_PROPOSE_CONTRACT, std::vector<uint8_t>(r.begin(), r.end())});
    }
  }
  for (auto it = m_contracts.begin(); it != m_contracts.end();) {
    if (it->first > turn) {
      ++it;
      continue;
    }
    out.push_back({MSG_TERMINATE_CONTRACT, std::vector<uint8_t>(it->second.begin(), it->second.end())});
    it = m_contracts.erase(it);
  }
  // Ordinances are proposed in the first year only: while the polls are open
  // the server waits 45 seconds for the ballots, which a long game would feel
  // every year.
  if (phase % 12 == 5 && turn < 10) out.push_back({MSG_PROPOSE_ORDINANCES, Body().U32(1u << (Next() % 20))});
  return out;
}

std::optional<int32_t> WholeGameScript::TaxRate(int turn) {
  if ((turn + m_me) % 6 != 0) return std::nullopt;
  return int32_t(5 + Next() % 5);
}

std::vector<std::pair<int32_t, std::string>> WholeGameScript::Chat(int turn, const std::vector<uint8_t>& others) {
  if ((turn + m_me) % 3 != 0 || others.empty()) return {};
  const bool all = Next() % 2 == 0;
  // The empty check above keeps this remainder from dividing by zero.
  const int32_t to = all ? -1 : others[Next() % others.size()];
  return {{to, m_name + " at turn " + std::to_string(turn) + (all ? ", to everybody" : "")}};
}

uint32_t WholeGameScript::AnswerOffer(const client::ContractRecord&) {
  return Next() % 3 == 0 ? MSG_REFUSE_CONTRACT : MSG_ACCEPT_CONTRACT;
}

void WholeGameScript::Accepted(const client::ContractRecord& contract, int turn) {
  // An offer accepted on turn 12 is ended on turn 20. While four are stored, a further one is not
  // noted and the script never ends it.
  if (m_contracts.size() < 4) m_contracts.emplace_back(turn + 8, contract);
}

// Flips a random choice of value's bits in mask: mask 6, value 6 and a draw of 3 give 6 ^ 2 = 4. A
// value of 0 returns mask unchanged.
uint32_t WholeGameScript::Vote(const client::Ballot& ballot) { return ballot.mask ^ (ballot.value & Next()); }

}  // namespace coretest
