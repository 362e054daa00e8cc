// The game's records: the login reply, the players' coming and going, their
// funds and budgets, the city record of each turn and the rewards.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "client/core/client_core.h"
#include "client/core/client_mgr.h"
#include "client/core/game_controller.h"
#include "client/core/main_window_port.h"
#include "engine/player.h"
#include "engine/simulator.h"
#include "net/message_types.h"

// Unpacks the byte records that arrive from the server and writes their values into the client
// city, the mirror city and the player roster. Login replies, city records and player records are
// checked for length before the first field is read. Where locks are nested, the city lock comes
// first, then the mirror's, then the aux lock, and notices and stories go out after those locks
// are released. The gift flags and invention years that a city record leaves behind feed
// AddInventions, which asks the window to show rewards when something has changed. Bond and budget
// figures of the own player are reconciled with local changes, while those of the other players
// are simply overwritten.
static_assert(std::tuple_size_v<decltype(CGameController::OwnRecordBudget::rows)> == kBudgetRows);
// OnPlayerJoined fills both arrays by index up to these constants, so a size that drifted from
// them would leave entries unfilled or write past the end.
static_assert(std::tuple_size_v<decltype(CGameController::OwnRecordBudget::rates)> == kBudgetRates);

namespace {

// Copies the bytes because fields sit at offsets such as 326 that are no multiple of four, where
// reading through a cast pointer would be undefined. The value is taken in the machine's own byte
// order.
int32_t LoadI32(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
uint16_t LoadU16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
// The conversion keeps the bit pattern, so a field that reads as 65535 comes back as -1.
int16_t LoadI16(const uint8_t* p) { return int16_t(LoadU16(p)); }

// The bonds of a player record: the count, then one rate byte each.
BondList RecordBonds(const uint8_t* record) {
  BondList l;
  // The count comes from the wire and bounds the loop below. A negative one becomes 0 and a large
  // one kPlayerBonds, so the copy stays inside the rates array.
  l.count = std::clamp(LoadI32(record + 326), 0, kPlayerBonds);
  for (int i = 0; i < l.count; ++i) l.rates[i] = record[330 + i];
  return l;
}

// Writes every slot, not just the first count ones, so a repaid bond leaves no old rate behind.
// The sum of the rates goes with them: two bonds at 5 and 7 give the slots 5, 7, 0 and so on, and
// a sum of 12.
void TakeBonds(CPlayer& p, const BondList& l) {
  int32_t sum = 0;
  for (int i = 0; i < kPlayerBonds; ++i) {
    const int32_t rate = i < l.count ? l.rates[i] : 0;
    p.SetBond(i, rate);
    sum += rate;
  }
  p.SetBondCount(l.count);
  p.SetBondAux(sum);
}

// A text field of the wire, ended within the field whatever it holds.
std::string FieldText(const uint8_t* p, size_t field) {
  const auto* c = reinterpret_cast<const char*>(p);
  return std::string(c, strnlen(c, field));
}

constexpr const char* kIncompatible =
    "The host you have attempted to contact is not compatible with the client you are running.\n"
    "Please check version numbers.";

// The invention stories, in invention order.
std::string InventionKey(int i) {
  // Keys are exactly eight characters, padded with '#'. Index 0 gives "invent1#" and index 11
  // gives "invent12".
  std::string key = "invent" + std::to_string(i + 1);
  key.resize(8, '#');
  return key;
}

}  // namespace

// The player's counterpart of RecordBonds. It clamps the count the same way and narrows each rate
// to a byte, so that OnPlayerJoined can compare the result directly with the list last agreed with
// the server.
BondList BondsOf(CPlayer& p) {
  static_assert(std::tuple_size_v<decltype(BondList::rates)> == kPlayerBonds);
  BondList l;
  l.count = std::clamp(p.GetBondCount(), 0, kPlayerBonds);
  for (int i = 0; i < l.count; ++i) l.rates[i] = uint8_t(p.GetBond(i));
  return l;
}

// Without a window the notice is dropped; nothing is queued for later.
void CGameController::Notice(uint32_t code, const std::string& text) {
  if (client::MainWindowPort* w = m_core.Window()) w->PostNetNotice({code, text});
}

// Builds the string while the aux lock is held, so the caller gets a name that no longer depends
// on the player object. A number without a player gives an empty string.
std::string CGameController::PlayerNameOf(uint8_t number) {
  std::lock_guard<std::recursive_mutex> aux(m_core.AuxLock());
  CClientGame& game = m_core.Game();
  if (!game.HasPlayer(number)) return {};
  return game.GetPlayerByNumber(number)->GetName();
}

void CGameController::QueueStory(const char* key, const std::string& a, const std::string& b, const std::string& c,
                                 const std::string& d) {
  m_core.Simulator().AddStory(key, a, b, c, d);
}

// Takes the client's number, the growth factors, the neighbours and the opening funds from the
// reply. A short body is ignored without a notice. The version and number are judged last, after
// the fields have been stored.
void CGameController::OnLoginReply(const uint8_t* body, uint32_t length) {
  if (length < kLoginReplySize) return;
  const uint16_t number = LoadU16(body + 4);
  CClientCity& city = m_core.City();
  CMirrorCity& mirror = m_core.Mirror();
  {
    std::lock_guard<std::recursive_mutex> cityLock(m_core.CityLock());
    std::lock_guard<std::recursive_mutex> mirrorLock(mirror.Mutex());
    // The own number changes only for 1 to 4. Any other value leaves it as it was and leads to the
    // notice at the end.
    if (number >= 1 && number <= 4) m_core.SetPlayerNumber(uint8_t(number));
    for (int i = 0; i < 3; ++i) {
      city.m_nGrowthFactor[i] = uint32_t(LoadI32(body + 12 + 4 * i));
      mirror.m_nGrowthFactor[i] = city.m_nGrowthFactor[i];
    }
    // Both counts in both cities: the mirror simulates with them.
    for (CClientCity* c : {&city, static_cast<CClientCity*>(&mirror)}) {
      // The two counts are stored crosswise: the field at 32 goes to index 1 and the field at 36
      // to index 0.
      c->m_nEdgeLinkCount[1] = uint32_t(LoadI32(body + 32));
      c->m_nEdgeLinkCount[0] = uint32_t(LoadI32(body + 36));
      // Names lie in 32-byte fields from offset 44, so neighbour 2 starts at 108.
      for (int i = 0; i < kNeighbours; ++i) c->SetNeighbourName(i, FieldText(body + 44 + 32 * i, 32).c_str());
    }
    // Held between 1 and 250, so a zero or negative count from the wire becomes 1.
    m_nCyclesPerTurn = std::clamp(LoadI32(body + 24), 1, 250);
    m_nConfirmedFunds = LoadI32(body);
  }
  if (LoadI16(body + 10) != kFileVersion || number < 1 || number > 4) {
    SetConnected(false);
    Notice(client::kNoticeLoggedOut, kIncompatible);
  }
}

// Logs the player out, and for a final reason also releases the land, takes the player off the
// roster and drops the contracts. The object is used for the name and the own-player test along
// the way, so it may be freed only at the very end.
void CGameController::OnPlayerStatus(uint32_t number, uint32_t reason) {
  CClientGame& game = m_core.Game();
  // Reasons 4 and 6 turn down a login, so no roster player is looked up: the number goes unchecked
  // and p stays null, which skips the removal steps.
  const bool refusal = reason == 4 || reason == 6;
  if (!refusal && (number < 1 || number > 4)) return;
  CPlayer* p = nullptr;
  bool wasLoggedIn = true;
  {
    std::lock_guard<std::recursive_mutex> aux(m_core.AuxLock());
    if (!refusal) {
      if (!game.HasPlayer(uint8_t(number))) return;
      p = game.GetPlayerByNumber(uint8_t(number));
      // Noted before Logout changes it. A player who was already out leaves without another
      // message below.
      wasLoggedIn = p->IsLoggedIn() != 0;
      p->Logout();
    }
  }
  static const char* const kReasons[7] = {"temporarily left the game.",
                                          "left the game for good.",
                                          "been ejected from the game.",
                                          "been ejected from the game due to lack of funds.",
                                          "Too many players in game",
                                          "temporarily left the game.",
                                          "This player is already logged in."};
  // A reason above 6 borrows the text of reason 0. It is not final either, so the player stays on
  // the roster.
  const char* text = reason <= 6 ? kReasons[reason] : kReasons[0];
  const bool final = reason == 1 || reason == 2 || reason == 3 || reason == 4 || reason == 6;
  const bool own = p != nullptr && p == game.OwnPlayer();
  const std::string name = p ? p->GetName() : "";

  if (final && p != nullptr) {
    // Its land is free again. On the server's machine the server's own city
    // is the mirror and the server releases it there.
    if (!m_core.Mirror().SharesServerCity()) {
      // This lock ends with its block, before the city lock is taken. Holding the mirror while
      // waiting for the city would reverse the order used elsewhere and could deadlock.
      std::lock_guard<std::recursive_mutex> mirrorLock(m_core.Mirror().Mutex());
      m_core.Mirror().SellLand(0, 0, 127, 127, uint8_t(number), 0);
    }
    {
      std::lock_guard<std::recursive_mutex> cityLock(m_core.CityLock());
      m_core.City().SellLand(0, 0, 127, 127, uint8_t(number), 0);
    }
    std::lock_guard<std::recursive_mutex> mirrorLock(m_core.Mirror().Mutex());
    std::lock_guard<std::recursive_mutex> aux(m_core.AuxLock());
    game.RemovePlayer(p);
    game.UnmapPlayerNumber(uint8_t(number));
  }

  std::string subject;
  if (p != nullptr) {
    // The texts for reasons 0 and 1 carry their own past tense, the others need an auxiliary verb:
    // "You left the game for good." but "You have been ejected from the game."
    const bool plain = reason == 0 || reason == 1;
    if (own) {
      subject = plain ? "You" : "You have";
    } else {
      subject = plain ? name : name + " has";
    }
  }
  const std::string message = subject + " " + text;
  if (own || refusal) {
    SetConnected(false);
    Notice(client::kNoticeLoggedOut, message);
  } else if (wasLoggedIn) {
    Notice(client::kNoticeNetworkMessage, message);
  }

  if (final && p != nullptr) {
    std::lock_guard<std::recursive_mutex> mirrorLock(m_core.Mirror().Mutex());
    m_core.City().RemovePlayerContracts(uint8_t(number));
    m_core.Mirror().RemovePlayerContracts(uint8_t(number));
    // The last use of the pointer. The own player's object stays alive here although it has left
    // the roster.
    if (!own) delete p;
  }
}

// Serves both a player's joining record and the records of each turn. An unknown number creates a
// player. After that the own player keeps local budget entries and perhaps local bonds, while
// another player takes everything from the record.
void CGameController::OnPlayerJoined(const uint8_t* record, uint32_t length, bool announce) {
  if (length < kPlayerRecordBytes) return;
  const uint32_t number = uint32_t(LoadI32(record));
  if (number < 1 || number > 4) return;
  // The server keeps 31 characters of a name: the field ends with a zero.
  const std::string name = FieldText(record + 8, 31);
  const bool loggedIn = LoadI32(record + 40) != 0;
  const int32_t funds = LoadI32(record + 44);
  // Clamped as in RecordBonds, so the funds sum further down counts the same number of bonds as
  // the list does.
  const int32_t bonds = std::clamp(LoadI32(record + 326), 0, kPlayerBonds);
  CClientGame& game = m_core.Game();
  CMirrorCity& mirror = m_core.Mirror();
  m_nPlayerRecordMonth = mirror.GetMonth();

  // Each row is 16 bytes from offset 48, holding fields A, B, C and D, so row 2 starts at 80. With
  // all false, field B keeps its local value, which the own player's refresh relies on.
  auto setRows = [&](CPlayer* p, bool all) {
    for (int r = 0; r < kBudgetRows; ++r) {
      p->SetBudgetFieldA(r, LoadI32(record + 48 + 16 * r));
      if (all) p->SetBudgetFieldB(r, LoadI32(record + 52 + 16 * r));
      p->SetBudgetFieldC(r, LoadI32(record + 56 + 16 * r));
      p->SetBudgetFieldD(r, LoadI32(record + 60 + 16 * r));
    }
  };
  auto setRates = [&](CPlayer* p) {
    BudgetTable* t = p->GetBudgetTableAddress();
    for (int i = 0; i < kBudgetRates; ++i) t->m_rates[i] = int16_t(LoadU16(record + 304 + 2 * i));
  };

  std::string notice;
  CPlayer* p = nullptr;
  bool isNew = false;
  const bool own = uint8_t(number) == m_core.PlayerNumber();
  {
    std::lock_guard<std::recursive_mutex> mirrorLock(mirror.Mutex());
    std::lock_guard<std::recursive_mutex> aux(m_core.AuxLock());
    if (!game.HasPlayer(uint8_t(number))) {
      isNew = true;
      auto* fresh = new CClientPlayer;
      fresh->SetSharedBlockTag(m_core.Config().sharedTag);
      fresh->SetNumber(uint8_t(number));
      fresh->SetName(name.c_str());
      // Only the count is set here. The rates follow through TakeBonds below, which a new player
      // reaches in either branch.
      fresh->SetBondCount(bonds);
      setRows(fresh, true);
      setRates(fresh);
      if (m_bOnPipeLink) fresh->MapSharedBlock();
      p = fresh;
      // The own player joins the roster too, at the place the server lists it.
      game.AddPlayer(p);
      game.MapPlayerNumber(uint8_t(number), p);
      if (own) {
        game.SetOwnPlayer(p);
        if (m_bOnPipeLink) p->SetFlagBit0();
      } else {
        if (loggedIn) {
          p->Login();
        } else {
          p->Logout();
        }
        // OnEndOfMonth sets m_bLoggedIn, so players who arrive with the first roster raise no
        // message.
        if (announce && loggedIn && m_bLoggedIn) notice = name + " is logging in.";
      }
    } else {
      p = game.GetPlayerByNumber(uint8_t(number));
      // A player whose login was under way when this client joined is in the
      // downloaded roster, logged out: it is not coming back. A return is
      // announced by its joining record; the turn's records only say how
      // things stand.
      if (announce && !own && !p->IsLoggedIn() && loggedIn) {
        notice = name + (SeenInGame(p) ? " is returning to the game." : " is logging in.");
      }
    }
    if (own) {
      setRows(p, false);
      p->Login();
      // The server's bonds count once it has answered every bond change of
      // ours: it may grant fewer than we issued, and its rates are the ones
      // it charges. Until then the bonds we issued or repaid stand and their
      // money is counted below.
      if (isNew || (BondsOf(*p) == m_agreedBonds && !m_core.Pending().Awaits(MSG_SET_BUDGET))) {
        m_agreedBonds = RecordBonds(record);
        TakeBonds(*p, m_agreedBonds);
        // Row 4's field B travels with the bonds. For an own player already on the roster it is
        // the one B value that a record replaces.
        p->SetBudgetFieldB(4, LoadI32(record + 52 + 16 * 4));
      }
      m_ownRecordFunds = funds;
      // The budget as the server holds it, kept apart from the player's own table, which may hold
      // edits the record does not show.
      OwnRecordBudget budget;
      for (int r = 0; r < kBudgetRows; ++r) budget.rows[size_t(r)] = LoadI32(record + 52 + 16 * r);
      for (int i = 0; i < kBudgetRates; ++i) budget.rates[size_t(i)] = int16_t(LoadU16(record + 304 + 2 * i));
      m_ownRecordBudget = budget;
      // Each bond the record does not count yet is worth 10000. With funds of 50000, three bonds
      // here and two in the record give 60000, and one here against two give 40000. The sum is
      // made in 64 bits and clamped, as it could overflow 32.
      m_nConfirmedFunds = int32_t(std::clamp<int64_t>(
          int64_t(funds) + int64_t(p->GetBondCount() - bonds) * 10000, INT32_MIN, INT32_MAX));
    } else {
      // As the server's month will use them: the record follows the turn's
      // commands (its grants, bonds and budget among them).
      p->SetFunds(funds);
      if (loggedIn) {
        p->Login();
        NoteSeenInGame(p);
      } else {
        p->Logout();
      }
      setRows(p, true);
      setRates(p);
      TakeBonds(*p, RecordBonds(record));
    }
  }
  if (!notice.empty()) Notice(client::kNoticeNetworkMessage, notice);
  if (isNew) QueueStory("playerin", name);
}

// Copies the record into both cities, then looks for standing gifts and due inventions in the
// result. AddInventions comes last because it compares the flags and years set here.
void CGameController::OnCityInfo(const uint8_t* record, uint32_t length) {
  if (length < kCityRecordBytes) return;
  CClientCity& city = m_core.City();
  CMirrorCity& mirror = m_core.Mirror();
  // Months run from 0 to 11, and a larger value is held at 11.
  const uint16_t month = std::min<uint16_t>(LoadU16(record + 6), 11);
  const uint16_t years = LoadU16(record + 8);
  const std::string name = FieldText(record + 150, 32);
  std::vector<int> invented;
  {
    std::lock_guard<std::recursive_mutex> cityLock(m_core.CityLock());
    std::lock_guard<std::recursive_mutex> mirrorLock(mirror.Mutex());
    for (CClientCity* c : {&city, static_cast<CClientCity*>(&mirror)}) {
      c->SetMonth(month);
      c->SetYearsElapsed(years);
      c->SetPopulation(uint32_t(LoadI32(record + 10)));
      c->SetStartYear(uint16_t(LoadI32(record + 146)));
      // The server's own city keeps its name block on this machine.
      if (!(c == &mirror && mirror.SharesServerCity())) c->SetCityName(name.c_str());
      for (int i = 0; i < 3; ++i) c->m_nSavedValue[i] = uint32_t(LoadI32(record + 30 + 4 * i));
      c->m_bWaterTreated = uint32_t(LoadI32(record + 42));
      c->m_bDisastersEnabled = uint32_t(int32_t(LoadI16(record + 182)));
      c->SetDemands(LoadI16(record), LoadI16(record + 2), LoadI16(record + 4));
    }
    // A month is 25 cycles: two years and three months are 27 months, hence cycle 675.
    m_core.Simulator().SetCycle(25 * (12 * int32_t(city.GetYearsElapsed()) + int32_t(city.GetMonth())));

    // Which gifts already stand.
    m_presence.fill(0);
    const uint8_t me = m_core.PlayerNumber();
    for (int x = 0; x < kMapSize; ++x) {
      for (int y = 0; y < kMapSize; ++y) {
        const uint8_t t = city.GetTile(int16_t(x), int16_t(y));
        // This gift counts only on the own player's land; the others count whoever owns them.
        if (t == 243 && city.GetOwner(int16_t(x), int16_t(y)) == me) m_presence[0] = 1;
        if (t == 208) m_presence[1] = 1;
        if (t == 219) m_presence[2] = 1;
        if (t == 255) m_presence[4] = 1;
      }
    }
    m_presence[3] = 1;
    const int32_t year = int32_t(mirror.GetYearsElapsed()) + int32_t(mirror.GetStartYear());
    for (int i = 0; i < kInventions; ++i) {
      const uint16_t date = mirror.GetInventionYear(i);
      // A year of 0 means the invention has been made. Setting it to 0 here keeps later records
      // from queueing the story again.
      if (date != 0 && year >= date) {
        mirror.SetInventionYear(i, 0);
        invented.push_back(i);
      }
    }
  }
  for (int i : invented) QueueStory(InventionKey(i).c_str());
  {
    std::lock_guard<std::recursive_mutex> aux(m_core.AuxLock());
    CClientGame& game = m_core.Game();
    for (uint8_t n = 1; n <= 4; ++n) {
      // Funds are four bytes each from offset 184, so player 3 is read at 192.
      if (game.HasPlayer(n)) game.GetPlayerByNumber(n)->SetFunds(LoadI32(record + 184 + 4 * (n - 1)));
    }
  }
  AddInventions();
}

// Compares inventions and gifts with what has been announced or offered so far, and posts a single
// effect however many changed. Calling it again with nothing new does nothing.
void CGameController::AddInventions() {
  if (m_core.Game().OwnPlayer() == nullptr) return;
  CMirrorCity& mirror = m_core.Mirror();
  bool changed = false;
  for (int i = 0; i < kInventions; ++i) {
    if (mirror.GetInventionYear(i) != 0 || m_announced[size_t(i)]) continue;
    m_announced[size_t(i)] = 1;
    // The arcologies wait for a city that has grown enough.
    if (mirror.GetGrowthLevel() < 6 && i >= 12) {
      // Takes the mark back, so a later call tries again once the growth level reaches 6.
      m_announced[size_t(i)] = 0;
      continue;
    }
    // Inventions from index 16 on are marked as announced but do not call up the rewards.
    if (i < 16) changed = true;
  }
  for (int k = 0; k < 5; ++k) {
    if (k == 3) continue;
    const bool present = m_presence[size_t(k)] != 0;
    // Gift k needs a growth level above k, so gift 2 is offered from level 3. A standing gift
    // withdraws its offer in the branch below, and one that is torn down can be offered again.
    if (!m_offered[size_t(k)] && !present && mirror.GetGrowthLevel() > k) {
      m_offered[size_t(k)] = 1;
      changed = true;
    } else if (m_offered[size_t(k)] && present) {
      m_offered[size_t(k)] = 0;
      changed = true;
    }
  }
  if (changed) {
    if (client::MainWindowPort* w = m_core.Window()) w->PostEffect(client::ViewEffect::kRewards);
  }
}

// Writes one figure to the city, the own player and the window so that the three agree. The locks
// are taken one after the other, never nested.
void CGameController::RefreshFunds(int32_t funds) {
  {
    std::lock_guard<std::recursive_mutex> cityLock(m_core.CityLock());
    m_core.City().SetFunds(funds);
  }
  if (IsConnected()) {
    std::lock_guard<std::recursive_mutex> aux(m_core.AuxLock());
    if (CPlayer* own = m_core.Game().OwnPlayer()) own->SetFunds(funds);
  }
  if (client::MainWindowPort* w = m_core.Window()) {
    w->ShowFunds(funds);
    w->PostEffect(client::ViewEffect::kRedrawAll);
  }
}
