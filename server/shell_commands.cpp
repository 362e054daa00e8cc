// Command execution: the players' queued commands applied to the city in
// list order, with the same ownership rules as the client's tools.
#include <algorithm>
#include <climits>
#include <cstring>

#include "engine/city_edit.h"
#include "engine/contract.h"
#include "engine/edit_price.h"
#include "engine/player.h"
#include "engine/player_list.h"
#include "net/command_bundle.h"
#include "net/containers/game_cmd.h"
#include "net/message_types.h"
#include "platform/clock.h"
#include "server/command_check.h"
#include "server/game_shell.h"
#include "server/server_player.h"
#include "server/shell_simulator.h"
#include "server/shell_tiles.h"

namespace {

const char* const kContractKindText[8] = {"Nothing", "roads", "power", "use of educational facilities",
                                          "use of fire departments", "use of police", "use of medical facilities",
                                          "financial consideration"};

// The terms of two contract records match (players, kinds, amounts).
bool SameTerms(const uint8_t* a, const uint8_t* b) {
  for (int term : {4, 12}) {
    if (a[term] != b[term] || std::memcmp(a + term + 2, b + term + 2, 6) != 0) return false;
  }
  return true;
}

bool IsEdgeCell(int16_t x, int16_t y) { return x == 0 || y == 0 || x == 127 || y == 127; }

}  // namespace

bool CGameShell::OwnsPoint(CServerPlayer* player, int16_t x, int16_t y) {
  return m_pCity->GetOwner(x, y) == player->GetNumber();
}

void CGameShell::ApplyCommands() {
  for (CServerPlayer* p : Players()) {
    if (!p->IsLoggedIn()) continue;
    for (auto& cmd : p->Commands()) {
      if (!cmd->m_bEligible || cmd->m_bDone) continue;
      if (cmd->m_nOpCode == int32_t(MSG_COMMAND_BUNDLE)) {
        ExecuteBatch(p, cmd.get());
      } else {
        ExecuteCommand(p, cmd.get());
      }
    }
  }
}

void CGameShell::ExecuteCommand(CServerPlayer* player, GameCmd* cmd) {
  m_pCity->m_pActingPlayer = player;
  if (!cmd->m_bEnabled) return;
  player->IncCounter(cmd->m_nOpCode);
  const bool ok = ExecuteOne(player, uint32_t(cmd->m_nOpCode), cmd->m_nID, cmd->Param(), uint32_t(cmd->m_nParamLen));
  m_accepted[cmd] = {ok};
  cmd->m_bDone = 1;
  m_pCity->m_pActingPlayer = nullptr;
}

void CGameShell::ExecuteBatch(CServerPlayer* player, GameCmd* cmd) {
  std::vector<BundleRecord> records;
  std::vector<bool> accepted;
  if (ParseCommandBundle(cmd->Param(), uint32_t(cmd->m_nParamLen), &records) == NET_OK) {
    for (const BundleRecord& r : records) {
      GameCmd one(int32_t(r.type), uint32_t(plat::Seconds()), r.id, int32_t(r.length), r.body, true, true);
      if (!one.Valid() || r.type == MSG_COMMAND_BUNDLE) {
        accepted.push_back(false);
        continue;
      }
      m_pCity->m_pActingPlayer = player;
      player->IncCounter(int32_t(r.type));
      accepted.push_back(ExecuteOne(player, r.type, r.id, one.Param(), uint32_t(one.m_nParamLen)));
      m_pCity->m_pActingPlayer = nullptr;
    }
  }
  m_accepted[cmd] = accepted;
  cmd->m_bDone = 1;
}

bool CGameShell::ExecuteOne(CServerPlayer* player, uint32_t type, uint32_t id, const uint8_t* body, uint32_t length) {
  // Bodies were checked on arrival; a record of a bundle is checked again here.
  if (!CheckCommand(type, body, length).Passed()) return false;
  if (!IsPricedEdit(type)) return ExecuteUnpriced(player, type, id, body, length);
  // The edit costs what this server's table says, by the rules the client's
  // cost-checked tools follow; the price the command states is not used. A
  // player who cannot pay it, or whose funds it would carry past their limit,
  // is refused; the turn's player record tells the client its real funds.
  const std::optional<int64_t> price = price::Command(*m_pCity, m_costs, type, body, length, player->GetNumber());
  if (!price) return false;
  const int64_t funds = player->GetFunds();
  if ((*price > 0 && *price > funds) || funds - *price < -kFundsLimit || funds - *price > kFundsLimit) return false;
  // The city's builders charge nothing of their own here (some charge land
  // value besides the stated cost): the funds are put back and the price taken.
  m_nLastCost = 0;
  m_pCity->m_nLastCost = 0;
  const bool ok = ExecuteUnpriced(player, type, id, body, length);
  player->SetFunds(int32_t(funds));
  if (ok) player->SetFunds(int32_t(funds - *price));
  return ok;
}

bool CGameShell::ExecuteUnpriced(CServerPlayer* player, uint32_t type, uint32_t id, const uint8_t* body,
                                 uint32_t length) {
  const uint8_t me = player->GetNumber();
  auto x = [&](int at) { return bytes::LoadLE16s(body + at); };

  switch (type) {
    case MSG_LOGOUT:
      if (bytes::LoadLE32(body) == me) RemovePlayer(me, bytes::LoadLE32(body + 4));
      return true;
    case MSG_ADD_BUILDING: {
      if (!OwnsPoint(player, x(4), x(6))) return false;
      const int32_t group = BuildingGroupOf(x(8));
      if (group < 1 || group > 6) m_pCity->AddBuildingForOwner(x(4), x(6), x(8), 0, 0);
      return true;
    }
    case MSG_BUY_LAND: {
      m_pCity->BuyLandArea(x(4), x(6), x(8), x(10), bytes::LoadLE16(body + 12));
      std::vector<uint8_t> copy(body, body + length);
      bytes::StoreLE16(copy.data() + 12, me);
      // The echo keeps the command's id: the buyer's client knows its purchase by it.
      m_lstSent.push_back(std::make_unique<GameCmd>(int32_t(type), 0, id, int32_t(copy.size()), copy.data(), true, true));
      return true;
    }
    case MSG_DEMOLISH:
    case MSG_LEVEL_LAND:
    case MSG_RAISE_LAND:
    case MSG_LOWER_LAND: {
      const int32_t n = bytes::LoadLE32s(body + 4);
      std::vector<int16_t> owned;
      for (int32_t i = 0; i < n; ++i) {
        const int16_t px = x(10 + 4 * i);
        const int16_t py = x(12 + 4 * i);
        if (!OwnsPoint(player, px, py)) continue;
        owned.push_back(px);
        owned.push_back(py);
      }
      if (n > 0 && owned.empty()) return false;
      const int32_t count = int32_t(owned.size() / 2);
      if (type == MSG_DEMOLISH) {
        // Field 8 is the client's underground flag; the demolition's mode is
        // always 0 (a disaster's modes would set fires).
        for (int32_t i = 0; i < count; ++i) m_pCity->Demolish(owned[2 * i], owned[2 * i + 1], x(8), 0);
      } else if (type == MSG_LEVEL_LAND) {
        for (int32_t i = 0; i < count; ++i) {
          const int16_t pt[2] = {owned[2 * i], owned[2 * i + 1]};
          const int height = m_pCity->GetAltitudeRows()[pt[0]][pt[1]] & kAltLandMask;
          if (height < x(8)) m_pCity->RaiseLandPoints(1, pt);
          if (height > x(8)) m_pCity->LowerLandPoints(1, pt);
        }
      } else if (count > 0) {
        if (type == MSG_RAISE_LAND) m_pCity->RaiseLandPoints(count, owned.data());
        if (type == MSG_LOWER_LAND) m_pCity->LowerLandPoints(count, owned.data());
      }
      return true;
    }
    case MSG_SELL_LAND:
      // Only the seller's own land, whatever the body names.
      m_pCity->SellLandArea(x(4), x(6), x(8), x(10), me);
      return true;
    case MSG_ADD_WATER:
    case MSG_ADD_TREES:
      if (!OwnsPoint(player, x(4), x(6))) return false;
      if (type == MSG_ADD_WATER) m_pCity->AddWater(x(4), x(6));
      if (type == MSG_ADD_TREES) m_pCity->AddTrees(x(4), x(6));
      return true;
    case MSG_ADD_PIPE:
    case MSG_ADD_ROAD:
    case MSG_ADD_RAIL:
    case MSG_ADD_SUBWAY:
    case MSG_ADD_WIRE:
    case MSG_ADD_HIWAY: {
      if (!OwnsPoint(player, x(4), x(6))) return false;
      int32_t built = 0;
      if (type == MSG_ADD_PIPE) built = m_pCity->AddPipe(x(4), x(6), x(8), x(10));
      if (type == MSG_ADD_ROAD) built = m_pCity->AddRoad(x(4), x(6), x(8), x(10));
      if (type == MSG_ADD_RAIL) built = m_pCity->AddRail(x(4), x(6), x(8), x(10));
      if (type == MSG_ADD_SUBWAY) built = m_pCity->AddSubway(x(4), x(6), x(8), x(10));
      if (type == MSG_ADD_WIRE) {
        built = m_pCity->AddWire(x(4), x(6), x(8), x(10));
        if (built && m_pCity->GetPopulation() < 50000) m_pCity->UpdatePower();
      }
      if (type == MSG_ADD_HIWAY) built = m_pCity->AddHighwayRun(x(4), x(6), x(8), x(10), me);
      const bool marks = type == MSG_ADD_ROAD || type == MSG_ADD_HIWAY || type == MSG_ADD_RAIL;
      if (marks && x(12) != 0 && IsEdgeCell(x(8), x(10)) && OwnsPoint(player, x(8), x(10))) {
        m_pCity->MarkTile(x(8), x(10), type == MSG_ADD_RAIL ? 0 : 1);
      }
      (void)built;
      return true;
    }
    case MSG_ADD_TUNNEL:
    case MSG_ADD_ON_RAMP:
      if (!OwnsPoint(player, x(4), x(6))) return false;
      // The builder with all its tests, as the clients lay the same tunnel.
      if (type == MSG_ADD_TUNNEL) m_pCity->BuildTunnel(x(4), x(6), me);
      if (type == MSG_ADD_ON_RAMP) m_pCity->AddOnRampForOwner(x(4), x(6));
      return true;
    case MSG_ADD_BRIDGE: {
      BridgeRecord sent;
      std::memcpy(&sent, body, sizeof(sent));
      // The sender must own land beside the start, as the client's tool asks.
      bool besideOwned = false;
      for (int dx = -1; dx <= 1; ++dx) {
        for (int dy = -1; dy <= 1; ++dy) {
          const int16_t bx = int16_t(sent.x + dx);
          const int16_t by = int16_t(sent.y + dy);
          if (bx >= 0 && bx < 128 && by >= 0 && by < 128 && OwnsPoint(player, bx, by)) besideOwned = true;
        }
      }
      if (!besideOwned) return false;
      // The record is measured again on this city: only a span the check
      // accepts, as sent, is built.
      const bool highway = sent.kind == kBridgeHighway || sent.kind == 64;
      if ((sent.kind & (sent.kind - 1)) != 0) return false;  // one kind of bridge
      BridgeRecord checked = sent;
      checked.kind = highway ? kBridgeHighway : 0x1F;
      const int32_t fits = highway ? m_pCity->CheckHighwayBridge(&checked) : m_pCity->CheckBridge(&checked);
      if (!fits || checked.x != sent.x || checked.y != sent.y || checked.length != sent.length) return false;
      if (!highway && (sent.kind & checked.kind) != sent.kind) return false;
      if (highway) {
        m_pCity->BuildHighwayBridge(&checked);
      } else {
        checked.kind = sent.kind;
        m_pCity->BuildBridge(&checked);
      }
      return true;
    }
    case MSG_ADD_LABEL: {
      char text[25] = {};
      std::memcpy(text, body + 8, 24);
      m_pCity->PlaceLabel(x(4), x(6), text);
      return m_pCity->m_nLastError == 0;
    }
    case MSG_ZONE_AREA:
      m_pCity->ZoneAreaForPlayer(x(4), x(6), x(8), x(10), x(12));
      return true;
    case MSG_SET_BUDGET: {
      // Bonds bring or cost 10000 each. The count rises by no more than the
      // credit rule lets this player issue in a row; new bonds carry the bank
      // rate + 1 and the others keep theirs (repaying takes the oldest), so
      // the client names only how many. A change that would carry the funds
      // past their limit refuses the whole budget.
      const int32_t old = std::clamp(player->GetBondCount(), 0, kPlayerBonds);
      const int32_t asked = std::clamp(int32_t(bytes::LoadLE32(body + 278)), 0, kPlayerBonds);
      const int32_t bonds = std::min(asked, old + price::BondsIssuable(old, price::PlayerWorth(m_costs, *player)));
      const int64_t funds = int64_t(player->GetFunds()) + int64_t(bonds - old) * price::kBondValue;
      if (funds > kFundsLimit || funds < -kFundsLimit) return false;
      const int32_t newRate = int32_t(std::min<uint32_t>(m_pCity->m_nEconomy[0], 100)) + 1;
      const int32_t repaid = std::max(0, old - bonds);
      int32_t rates[kPlayerBonds] = {};
      int64_t sum = 0;
      for (int i = 0; i < bonds; ++i) {
        rates[i] = i + repaid < old ? player->GetBond(i + repaid) : newRate;
        sum += rates[i];
      }
      for (int row = 0; row < kBudgetRows; ++row) {
        const int32_t rate = bytes::LoadLE32s(body + 4 + 16 * row);
        player->SetBudgetFieldB(row, std::clamp(rate, 0, row < 3 ? 20 : 100));
      }
      // The ordinances row has no rate of the player's; the bonds row's is
      // 10000 x the average rate of the bonds.
      player->SetBudgetFieldB(3, int32_t(DefaultBudgetRowValue(3)));
      player->SetBudgetFieldB(4, bonds > 0 ? int32_t(sum * price::kBondValue / bonds) : 0);
      BudgetTable* table = player->GetBudgetTableAddress();
      for (int i = 0; i < kBudgetRates; ++i) table->m_rates[i] = int16_t(std::clamp<int>(bytes::LoadLE16(body + 256 + 2 * i), 0, 100));
      player->SetFunds(int32_t(funds));
      player->SetBondCount(bonds);
      for (int i = 0; i < kPlayerBonds; ++i) player->SetBond(i, rates[i]);
      player->SetBondAux(int32_t(sum));
      return true;
    }
    case MSG_PROPOSE_CONTRACT: {
      if (body[4] != me) return false;
      // A few open proposals from one player to another; the rest are
      // refused and go no further.
      const auto open = std::count_if(m_proposals.begin(), m_proposals.end(), [&](const std::vector<uint8_t>& q) {
        return q[4] == body[4] && q[12] == body[12];
      });
      if (size_t(open) >= kMaxOpenProposals) return false;
      m_proposals.emplace_back(body, body + 20);
      return true;
    }
    case MSG_REFUSE_CONTRACT:
    case MSG_ACCEPT_CONTRACT: {
      // Only the addressee of a matching proposal answers it.
      if (body[12] != me) return false;
      auto it = std::find_if(m_proposals.begin(), m_proposals.end(),
                             [&](const std::vector<uint8_t>& p) { return SameTerms(p.data(), body); });
      if (it == m_proposals.end()) return false;
      m_proposals.erase(it);
      if (type == MSG_REFUSE_CONTRACT) return true;
      auto* contract = new CContract(body);
      if (!m_pCity->AddContract(contract)) delete contract;
      CPlayer* a = g_pPlayerList->GetPlayerByNumber(body[4]);
      CPlayer* b = g_pPlayerList->GetPlayerByNumber(body[12]);
      m_pSimulator->AddStory("newagree", a->GetName(), kContractKindText[bytes::LoadLE16s(body + 6)], b->GetName(),
                             kContractKindText[bytes::LoadLE16s(body + 14)]);
      return true;
    }
    case MSG_TERMINATE_CONTRACT: {
      if (body[4] != me && body[12] != me) return false;
      if (!m_pCity->RemoveContract(body)) return false;
      CPlayer* a = g_pPlayerList->GetPlayerByNumber(body[4]);
      CPlayer* b = g_pPlayerList->GetPlayerByNumber(body[12]);
      m_pSimulator->AddStory("noagree#", a->GetName(), kContractKindText[bytes::LoadLE16s(body + 6)], b->GetName(),
                             kContractKindText[bytes::LoadLE16s(body + 14)]);
      return true;
    }
    case MSG_PROPOSE_ORDINANCES:
      m_pCity->m_nProposedOrdinances |= m_pCity->m_budget.m_nOrdinances ^ bytes::LoadLE32(body);
      return true;
    case MSG_CAST_VOTE:
      // One ballot per player while the polls are open; the last one counts.
      if (!m_bPollsOpen || me < 1 || me > 4) return false;
      m_ballots[me] = bytes::LoadLE32(body);
      return true;
    case MSG_DISASTER:
      m_pCity->m_nDisastersRequested |= bytes::LoadLE32(body);
      return true;
    case MSG_TRANSFER_FUNDS: {
      // Only what the giver has, to another player who is in the game now.
      if (bytes::LoadLE32(body) != me) return false;
      const uint32_t number = bytes::LoadLE32(body + 4);
      CServerPlayer* to = nullptr;
      for (CServerPlayer* q : Players()) {
        if (q->GetNumber() == number) to = q;
      }
      if (to == nullptr || to == player || !to->IsLoggedIn() || to->GetFlag24() || to->m_bLinkDead || to->m_bLeaving)
        return false;
      const int64_t amount = bytes::LoadLE32s(body + 8);
      if (amount <= 0 || amount > player->GetFunds() || to->GetFunds() + amount > kFundsLimit) return false;
      player->SetFunds(int32_t(player->GetFunds() - amount));
      to->SetFunds(int32_t(to->GetFunds() + amount));
      return true;
    }
    default:
      return true;
  }
}

void CGameShell::BroadcastCommands() {
  while (!m_lstSent.empty()) {
    CommandBundleWriter bundle;
    while (bundle.Size() < 256 && !m_lstSent.empty()) {
      std::unique_ptr<GameCmd> cmd = std::move(m_lstSent.front());
      m_lstSent.pop_front();
      bundle.Add(uint32_t(cmd->m_nOpCode), cmd->m_nID, cmd->Param(), uint32_t(cmd->m_nParamLen));
    }
    std::vector<CServerPlayer*> sent;
    for (CServerPlayer* p : Players()) {
      if (p->IsLoggedIn() && SendToPlayer(p, MSG_COMMAND_BUNDLE, int32_t(bundle.Size()), bundle.Data())) {
        sent.push_back(p);
      }
    }
    // A client acknowledges every bundle. Left unawaited, that answer would
    // be taken for the next one awaited (the start of the month's), and each
    // later wait of the exchange would end one answer early: the month's end
    // before the client has checked its bands, the end of commands before it
    // has queued the next turn's.
    PumpMessages();
    for (CServerPlayer* p : sent) {
      if (p->IsLoggedIn()) WaitForAck(p);
    }
  }
}
