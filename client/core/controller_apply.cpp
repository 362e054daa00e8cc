// The replay of a command the server confirmed, or of a pending one, on a
// city: the tool actions without messages, sounds or sending. A command's
// cells and rectangles are checked whole before anything is changed.
#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "client/core/client_core.h"
#include "client/core/game_controller.h"
#include "client/core/main_window_port.h"
#include "client/core/picture_number.h"
#include "engine/city_edit.h"
#include "engine/contract.h"
#include "engine/tile_info.h"
#include "net/message_types.h"

namespace {

int16_t I16(const uint8_t* p) {
  int16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
uint16_t U16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
int32_t I32(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

bool Cell(const uint8_t* body, uint32_t at) { return IsOnMap(I16(body + at), I16(body + at + 2)); }

// The smallest body each replayed type needs.
uint32_t MinimumLength(uint32_t type) {
  switch (type) {
    case 100: case 101: case 106: case 109: case 110: case 111: case 112: case 115: case 116: case 118: case 124:
      return 14;
    case 102: case 103: case 104: case 105: return 10;
    case 107: case 108: case 113: case 114: return 8;
    case 119: return 32;
    case 127: case 128: case 129: case 140: return 20;
    case 138: return 12;
    default: return 0;
  }
}

}  // namespace

bool CGameController::ApplyCommand(uint32_t type, const uint8_t* body, uint32_t length, uint8_t player,
                                   CClientCity* city) {
  if (city == nullptr || body == nullptr) return false;
  const uint32_t minimum = MinimumLength(type);
  if (minimum == 0 || length < minimum || !city->HasLayers()) return false;
  CMirrorCity& mirror = m_core.Mirror();
  const bool onMirror = city == &mirror;
  // On the server's machine the server has changed its city already: only
  // the client's own copy and the contracts follow.
  const bool exempt = type == 127 || type == 128 || type == 129 || type == 140;
  if (!exempt && onMirror && (m_bOnPipeLink || mirror.SharesServerCity())) return false;

  std::lock_guard<std::recursive_mutex> mirrorLock(mirror.Mutex());
  switch (type) {
    case MSG_ADD_BUILDING: {
      const int32_t building = U16(body + 8);
      if (!Cell(body, 4) || building > 255) return false;
      // The server accepts the zones' own buildings and builds nothing.
      const int32_t group = GetBuildingTableValue(building);
      if (group >= 1 && group <= 6) return true;
      if (city->PlaceBuilding(I16(body + 4), I16(body + 6), building, player, 0) == 0) return false;
      if (building == 208) m_presence[1] = 1;
      if (building == 219) m_presence[2] = 1;
      if (building == 255) m_presence[4] = 1;
      AddInventions();
      return true;
    }
    case MSG_BUY_LAND: {
      if (!Cell(body, 4) || !Cell(body, 8)) return false;
      const uint16_t buyer = U16(body + 12);
      if (buyer > 4 && buyer != 255) return false;
      return city->BuyLand(I16(body + 4), I16(body + 6), I16(body + 8), I16(body + 10),
                           uint8_t(buyer == 0 ? 255 : buyer), 0) != 0;
    }
    case MSG_DEMOLISH:
    case MSG_LEVEL_LAND:
    case MSG_RAISE_LAND:
    case MSG_LOWER_LAND: {
      const int32_t n = I32(body + 4);
      if (n < 0 || uint32_t(n) > (length - 10) / 4) return false;
      for (int32_t i = 0; i < n; ++i) {
        if (!Cell(body, 10 + 4 * uint32_t(i))) return false;
      }
      const int16_t field = I16(body + 8);
      if (type == MSG_LEVEL_LAND && (field < 0 || field > 31)) return false;
      for (int32_t i = 0; i < n; ++i) {
        const int16_t x = I16(body + 10 + 4 * i), y = I16(body + 12 + 4 * i);
        if (type == MSG_DEMOLISH) {
          const bool something = city->GetTile(x, y) != 0 || field != 0 || city->GetTextIndex(x, y) != 0 ||
                                 city->IsWater(x, y) != 0;
          if (something) city->Demolish(x, y, player, field, 0);
        } else if (type == MSG_RAISE_LAND) {
          city->RaiseLand(x, y, player, 0);
        } else if (type == MSG_LOWER_LAND) {
          city->LowerLand(x, y, player, 0);
        } else {
          const int height = city->GetAltitudeRows()[x][y] & kAltLandMask;
          if (field < height) city->LowerLand(x, y, player, 0);
          if (field > height) city->RaiseLand(x, y, player, 0);
        }
      }
      return true;
    }
    case MSG_SELL_LAND:
      if (!Cell(body, 4) || !Cell(body, 8)) return false;
      return city->SellLand(I16(body + 4), I16(body + 6), I16(body + 8), I16(body + 10), player, 0) != 0;
    case MSG_ADD_WATER:
    case MSG_ADD_TREES:
      if (!Cell(body, 4)) return false;
      return (type == MSG_ADD_WATER ? city->AddWater(I16(body + 4), I16(body + 6), player, 0)
                                    : city->AddTrees(I16(body + 4), I16(body + 6), player, 0)) != 0;
    case MSG_ADD_PIPE: case MSG_ADD_ROAD: case MSG_ADD_HIWAY: case MSG_ADD_RAIL: case MSG_ADD_SUBWAY:
    case MSG_ADD_WIRE:
      if (!Cell(body, 4) || !Cell(body, 8)) return false;
      ReplayNetwork(type, body, player, city);
      return true;
    case MSG_ADD_BRIDGE: {
      BridgeRecord sent;
      std::memcpy(&sent, body, sizeof sent);
      if (!IsOnMap(sent.x, sent.y) || sent.direction > 3 || sent.kind == 0 || (sent.kind & (sent.kind - 1)) != 0)
        return false;
      // The player owns land beside the start, as the server asks.
      bool besideOwned = false;
      for (int dx = -1; dx <= 1; ++dx) {
        for (int dy = -1; dy <= 1; ++dy) {
          const int bx = sent.x + dx, by = sent.y + dy;
          if (IsOnMap(bx, by) && city->GetOwner(int16_t(bx), int16_t(by)) == player) besideOwned = true;
        }
      }
      if (!besideOwned) return false;
      // Built as the server builds it: the span measured again on this city.
      const bool highway = sent.kind == kBridgeHighway || sent.kind == 64;
      BridgeRecord checked = sent;
      checked.kind = highway ? kBridgeHighway : 0x1F;
      const int32_t fits = highway ? city->CheckHighwayBridge(&checked) : city->CheckBridge(&checked);
      if (!fits || checked.x != sent.x || checked.y != sent.y || checked.length != sent.length) return false;
      if (highway) return city->BuildHighwayBridge(&checked) != 0;
      if ((sent.kind & checked.kind) != sent.kind) return false;
      checked.kind = sent.kind;
      return city->BuildBridge(&checked) != 0;
    }
    case MSG_ADD_TUNNEL:
      if (!Cell(body, 4)) return false;
      return city->BuildTunnel(I16(body + 4), I16(body + 6), player, 0) != 0;
    case MSG_ADD_ON_RAMP:
      if (!Cell(body, 4)) return false;
      return city->AddOnRamp(I16(body + 4), I16(body + 6), player, 0) != 0;
    case MSG_ADD_LABEL: {
      if (!Cell(body, 4)) return false;
      char text[25] = {};
      std::memcpy(text, body + 8, 24);
      // Into the given city only: the client city takes the mirror's labels at
      // its next refresh, under its own lock.
      city->PlaceLabel(I16(body + 4), I16(body + 6), text);
      return true;
    }
    case MSG_ZONE_AREA:
      if (!Cell(body, 4) || !Cell(body, 8)) return false;
      return city->ZoneArea(I16(body + 4), I16(body + 6), I16(body + 8), I16(body + 10), int32_t(U16(body + 12)),
                            player, 0) != 0;
    case MSG_PROPOSE_CONTRACT:
      OnContractOffer(body);
      return true;
    case MSG_ACCEPT_CONTRACT:
      OnContractChange(body);
      if (uint8_t(I16(body + 4)) == m_core.PlayerNumber() && m_bLoggedIn && m_core.Window()) {
        client::ContractRecord record;
        std::memcpy(record.data(), body, record.size());
        m_core.Window()->PostNetNotice({client::kNoticeContractAccepted, record});
      }
      return true;
    case MSG_TERMINATE_CONTRACT:
      return city->RemoveContract(body) != 0;
    case MSG_TRANSFER_FUNDS:
      // Told once, when the grant is confirmed on the mirror.
      if (onMirror) OnGrant(body);
      return onMirror;
    case MSG_REFUSE_CONTRACT:
      if (uint8_t(I16(body + 4)) == m_core.PlayerNumber() && m_core.Window()) {
        client::ContractRecord record;
        std::memcpy(record.data(), body, record.size());
        m_core.Window()->PostNetNotice({client::kNoticeContractRefused, record});
      }
      return true;
    default:
      return false;
  }
}

void CGameController::ReplayNetwork(uint32_t type, const uint8_t* body, uint8_t player, CClientCity* city) {
  const int16_t x1 = I16(body + 4), y1 = I16(body + 6), x2 = I16(body + 8), y2 = I16(body + 10);
  int32_t kind = kNetRoad;
  switch (type) {
    case MSG_ADD_PIPE: kind = kNetPipe; break;
    case MSG_ADD_HIWAY: kind = kNetHighway; break;
    case MSG_ADD_RAIL: kind = kNetRail; break;
    case MSG_ADD_SUBWAY: kind = kNetSubway; break;
    case MSG_ADD_WIRE: kind = kNetWire; break;
    default: break;
  }
  // Every line of a player starts on its land, as the server asks; subways
  // and pipes then belong to nobody.
  if (player != 0 && city->GetOwner(x1, y1) != player) return;
  const uint8_t owner = (kind == kNetPipe || kind == kNetSubway) ? 0 : player;
  if (kind == kNetHighway) {
    city->BuildHighway(x1, y1, x2, y2, owner, 0);
  } else {
    const int32_t built = city->BuildNetworkLine(x1, y1, x2, y2, kind, owner, 0);
    // A new line is powered at once while the city is small, as on the
    // server. The prediction waits for the confirmed city: the pass sets the
    // players' power figures, which belong to the mirror's month.
    CMirrorCity& mirror = m_core.Mirror();
    if (kind == kNetWire && built && city == &mirror && mirror.GetPopulation() < 50000) mirror.UpdatePower();
  }
  const bool marks = type == MSG_ADD_ROAD || type == MSG_ADD_HIWAY || type == MSG_ADD_RAIL;
  // A connection to a neighbour city: the edge cell of the line, on the player's land.
  if (marks && U16(body + 12) != 0 && CCity::IsEdgeCell(x2, y2) && city->GetOwner(x2, y2) == player) {
    city->MarkTile(x2, y2, type == MSG_ADD_RAIL ? 0 : 1);
  }
}

void CGameController::OnGrant(const uint8_t* record) {
  const uint32_t giver = uint32_t(I32(record));
  const uint32_t receiver = uint32_t(I32(record + 4));
  const int32_t amount = I32(record + 8);
  if (giver < 1 || giver > 4 || receiver < 1 || receiver > 4 || amount <= 0) return;
  std::string giverName;
  {
    // No money moves here: the turn's records of both players, which came
    // before the relayed commands, hold their funds after the grant.
    std::lock_guard<std::recursive_mutex> aux(m_core.AuxLock());
    CClientGame& game = m_core.Game();
    if (!game.HasPlayer(uint8_t(giver)) || !game.HasPlayer(uint8_t(receiver))) return;
    giverName = game.GetPlayerByNumber(uint8_t(giver))->GetName();
  }
  if (uint8_t(receiver) == m_core.PlayerNumber() && m_core.Window()) {
    m_core.Window()->PostMessageBox(giverName + " sent you a grant of " + FormatMoney(amount), "$$$",
                                    client::kBoxInformation);
  }
}

void CGameController::OnContractChange(const uint8_t* record) {
  auto* contract = new CContract(record);
  if (!m_core.City().AddContract(contract)) delete contract;
}

void CGameController::OnContractOffer(const uint8_t* record) {
  // Only this player as the addressee of someone else's offer answers it.
  const uint16_t own = m_core.PlayerNumber();
  if (U16(record + 12) != own || U16(record + 4) == own || m_core.Window() == nullptr) return;
  client::ContractRecord copy;
  std::memcpy(copy.data(), record, copy.size());
  m_core.Window()->PostNetNotice({client::kNoticeContractOffer, copy});
}

void CGameController::ContractStory(const char* key, const uint8_t* record) {
  static const char* const kItems[8] = {"Nothing", "roads", "power", "use of educational facilities",
                                        "use of fire departments", "use of police", "use of medical facilities",
                                        "financial consideration"};
  auto item = [](int16_t i) { return std::string(i >= 0 && i < 8 ? kItems[i] : kItems[0]); };
  const std::string a = PlayerNameOf(uint8_t(I16(record + 4)));
  const std::string b = PlayerNameOf(uint8_t(I16(record + 12)));
  QueueStory(key, a, item(I16(record + 6)), b, item(I16(record + 14)));
}
