// Logins: each connection's handshake is a small state machine that the pump
// steps, so that logins never nest and every stage has its time limit.
#include "server/shell_login.h"

#include <cstring>

#include "engine/player_list.h"
#include "net/message_types.h"
#include "net/rle_conn_buf.h"
#include "net/server_mgr.h"
#include "platform/clock.h"
#include "platform/named_mutex.h"
#include "server/command_check.h"
#include "server/shell_simulator.h"

// Brings a connection from its first message to a seat in the game, and undoes the attempt when it
// fails. LoginNewPlayer queues a PendingLogin, StepLogins moves each queued entry on through
// StepLogin, and FinishLogin cleans up once the entry has left m_logins. A new player's record
// belongs to its entry until the Login is accepted and to the player list afterwards, which
// decides how a failure is undone. Connection -1 is the local client on the pipe link; the others
// come through the network manager. stageStart restarts with each new waiting stage, so time spent
// in one does not count against the next.
bool CGameShell::NameAcceptable(const char* name) const {
  if (name == nullptr || name[0] == 0) return false;
  for (const char* p = name; *p != 0; ++p) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed and be refused
    // as control characters.
    const auto c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\') return false;
  }
  return true;
}

int32_t CGameShell::LoginNewPlayer(int32_t connection) {
  m_pOperator->SetStatusText("Logging in new player...");
  PlayerList::ConnectionMap& map = g_pPlayerList->GetConnectionMap();
  if (connection == -1) {
    auto it = map.find(-1);
    if (it != map.end()) {
      // An earlier local player keeps its record under a key of its own.
      auto* old = static_cast<CServerPlayer*>(it->second);
      // Number 2 moves to key -3, for instance. Seats 1 to 4 give -2 to -5, so these keys never
      // clash with each other or with -1, which the new local login needs.
      const int32_t key = -1 - int32_t(old->GetNumber());
      map.erase(it);
      map[key] = old;
      old->m_idConnection = key;
    }
  }
  // One address may keep only a few connections waiting for their Login:
  // idle connections must not crowd out the players.
  if (connection != -1 && m_pNetMgr != nullptr) {
    const uint32_t address = m_pNetMgr->PeerAddress(uint32_t(connection));
    size_t waiting = 0;
    for (auto& other : m_logins) {
      // Only logins still in their greeting count against the limit; one that waits for its ack
      // has already sent a valid Login.
      if (other->connection != -1 && other->stage == PendingLogin::Stage::kGreeting && other->address == address) {
        ++waiting;
      }
    }
    if (waiting >= kMaxPendingLoginsPerAddress) {
      m_pOperator->SetStatusText("");
      m_pNetMgr->RemovePlayer(uint32_t(connection));
      return 0;
    }
  }
  auto login = std::make_unique<PendingLogin>();
  login->connection = connection;
  if (connection != -1 && m_pNetMgr != nullptr) login->address = m_pNetMgr->PeerAddress(uint32_t(connection));
  // No seat yet: the number is taken when the Login is accepted.
  login->owned = std::make_unique<CServerPlayer>(this, connection, m_nBonusFunds, false);
  // This plain pointer stays valid when the player list later takes the record over from owned.
  login->player = login->owned.get();
  login->player->SetSharedBlockTag(m_sharedTag);
  if (connection == -1) login->player->SetFlagBit0();
  login->player->Logout();
  // Logged out but flagged is how a record looks while its login is under way. Once it is listed,
  // StepLogin refuses its name to others on the strength of this flag.
  login->player->SetFlag24();
  login->player->m_bLeaving = 0;
  login->stageStart = plat::MilliClock();
  // The local client program is there once its process mutex is.
  if (connection == -1) login->stage = PendingLogin::Stage::kClientProcess;
  m_logins.push_back(std::move(login));
  return 1;
}

void CGameShell::JoinLocalPlayer(const std::string& name) {
  if (!m_bNoLocalClient || m_pPipeLink != nullptr || !m_startLocalClient) return;
  bool known = false;
  int32_t count = 0;
  for (CServerPlayer* p : Players()) {
    ++count;
    // A known name returns to its own seat, so it may join even when all four are taken.
    known = known || name == p->GetName();
  }
  if (count >= 4 && !known) {
    m_pOperator->ShowMessage("Sorry, this game is full, login not accepted.");
    return;
  }
  ServerMgr* link = m_startLocalClient(name);
  if (link == nullptr) return;
  // The link must be in place before the login is stepped, because StepLogin answers connection -1
  // through m_pPipeLink.
  m_pPipeLink = link;
  m_bNoLocalClient = false;
  m_pOperator->UpdateMenus();
  LoginNewPlayer(-1);
  for (auto& login : m_logins) {
    // The mark makes FinishLogin drop the pipe link and tell the operator if this login fails.
    if (login->connection == -1) login->joined = true;
  }
}

void CGameShell::StepLogins() {
  for (auto it = m_logins.begin(); it != m_logins.end();) {
    PendingLogin& login = **it;
    if (StepLogin(login)) {
      // The entry leaves the list before it is finished and lives on in done until the cleanup is
      // over. FinishLogin must not add or remove logins, because the iterator is held across the
      // call.
      auto done = std::move(*it);
      it = m_logins.erase(it);
      FinishLogin(*done, done->stage == PendingLogin::Stage::kDone);
    } else {
      ++it;
    }
  }
}

bool CGameShell::StepLogin(PendingLogin& login) {
  if (login.linkGone) {
    login.stage = PendingLogin::Stage::kFailed;
    return true;
  }
  // Unsigned subtraction survives a clock wrap: a start of 0xFFFFFFF0 and a present time of 0x10
  // give 32 ms.
  const bool timedOut = plat::MilliClock() - login.stageStart >= m_timings.loginStageMs;
  CServerPlayer* p = login.player;
  ServerMgr* link = login.connection == -1 ? m_pPipeLink : m_pNetMgr;

  if (login.stage == PendingLogin::Stage::kClientProcess) {
    // The mutex is tried again on each step. Once it opens, the greeting stage begins with a fresh
    // time limit; until then localClientMs bounds the wait.
    m_pClientProcessMutex = plat::NamedMutex::Open(m_clientProcessMutexName);
    if (m_pClientProcessMutex) {
      login.stage = PendingLogin::Stage::kGreeting;
      login.stageStart = plat::MilliClock();
      return false;
    }
    if (plat::MilliClock() - login.stageStart >= m_timings.localClientMs) {
      login.stage = PendingLogin::Stage::kFailed;
      return true;
    }
    return false;
  }
  if (login.stage == PendingLogin::Stage::kAck) {
    // The ack is looked for before the time limit is applied, so one that is already in still
    // counts when the limit has just passed.
    if (p->TakeMessage200Count()) {
      login.stage = PendingLogin::Stage::kDone;
      return true;
    }
    if (timedOut) login.stage = PendingLogin::Stage::kFailed;
    return timedOut;
  }

  // Greeting: the first message must be a whole Login, soon. A malformed one
  // (or anything else first) is answered at once and the connection ends.
  if (login.malformed) {
    SendNotice(link, login.connection, 0, kLogoutPlain);
    login.stage = PendingLogin::Stage::kFailed;
    return true;
  }
  GameCmd* first = p->PeekCommand();
  if (first == nullptr) {
    // Network connections get their own greeting limit, while the local client has the ordinary
    // stage limit.
    const uint32_t limit = login.connection == -1 ? m_timings.loginStageMs : m_timings.greetingMs;
    const bool late = plat::MilliClock() - login.stageStart >= limit;
    if (late) login.stage = PendingLogin::Stage::kFailed;
    return late;
  }
  if (first->m_nOpCode != int32_t(MSG_LOGIN)) {
    SendNotice(link, login.connection, 0, kLogoutPlain);
    login.stage = PendingLogin::Stage::kFailed;
    return true;
  }
  const uint8_t* body = first->Param();
  char name[kLoginNameRoom] = {};
  // One byte less than the room is copied into a zeroed buffer, so the name always ends in a zero
  // even if the client sent none.
  std::memcpy(name, body, kLoginNameRoom - 1);
  uint32_t flags = bytes::LoadLE32(body + kLoginNameRoom);
  // The server decides bit 0 from the connection itself: set for the local client, cleared for a
  // network one, whatever the client claimed.
  flags = login.connection == -1 ? (flags | 1u) : (flags & ~1u);
  // The command goes only now, since body points into it and both name and flags had to be copied
  // out first.
  p->PopCommand();
  m_pOperator->SetStatusText("");

  auto refuse = [&](uint32_t number, uint32_t reason) {
    SendNotice(link, login.connection, number, reason);
    login.stage = PendingLogin::Stage::kFailed;
    return true;
  };
  // A name or address that timed out lately waits its turn.
  if (BackedOff(std::string("n") + name) || (login.address != 0 && BackedOff("a" + std::to_string(login.address)))) {
    // The prefixes keep the two kinds of key apart: a player named "123" does not share an entry
    // with address 123.
    return refuse(0, kLogoutPlain);
  }
  // A name longer than a record keeps would be stored cut, and its player
  // could never find the seat again: refused, as an empty or unsafe name is.
  if (!NameAcceptable(name) || std::strlen(name) > size_t(kPlayerNameMax)) return refuse(0, kLogoutPlain);
  for (auto& other : m_logins) {
    if (other.get() != &login && other->stage == PendingLogin::Stage::kAck &&
        std::strcmp(other->player->GetName(), name) == 0) {
      return refuse(0, kLogoutNameInUse);
    }
  }

  CServerPlayer* returning = nullptr;
  for (CServerPlayer* q : Players()) {
    if (std::strcmp(q->GetName(), name) == 0) {
      returning = q;
      break;
    }
  }
  if (returning != nullptr) {
    // A seat can be resumed only when it is idle: not in play, not in another login, and not about
    // to be deleted.
    if (returning->IsLoggedIn() || returning->GetFlag24() || returning->m_bLeaving || returning->m_bDiscard) {
      return refuse(0, kLogoutNameInUse);
    }
    // A seat last used on the pipe link is never taken over the network.
    if (returning->m_bLastOnPipe && login.connection != -1) return refuse(0, kLogoutNameInUse);
    login.owned.reset();  // the new record goes; its number is free again
    PlayerList::ConnectionMap& map = g_pPlayerList->GetConnectionMap();
    for (auto it = map.begin(); it != map.end();) {
      // Old keys are removed so that the resumed record ends up under its new connection alone.
      it = it->second == returning ? map.erase(it) : std::next(it);
    }
    p = login.player = returning;
    login.returning = true;
    p->m_idConnection = login.connection;
    p->Logout();
    p->SetFlag24();
    p->m_bLeaving = 0;
    p->m_bLinkDead = 0;
    // Commands left over from the earlier session must not run in the new one.
    p->PurgeCommands();
  } else {
    // A new player gets its number here, after the checks on its name, so a refused login never
    // uses up a seat.
    if (!p->TakeSeat()) return refuse(0, kLogoutGameFull);
    p->SetName(name);
    p->MapSharedBlock();
    p->PublishSharedBlock();
  }
  p->SetFlags(flags);
  if (login.connection == -1) {
    p->SetFlagBit0();
  } else {
    p->ClearFlagBit0();
  }
  p->m_tLogin = std::time(nullptr);
  p->m_nAddress = login.address;
  p->m_bLastOnPipe = login.connection == -1;
  if (!login.returning) {
    // The player list owns the record from here on. With owned empty, FinishLogin can no longer
    // just free it and marks it for discard instead.
    g_pPlayerList->AddPlayer(login.owned.release());
    g_pPlayerList->MapPlayerNumber(p->GetNumber(), p);
    if (g_bStartWithBond) {
      p->SetBondAux(int32_t(m_pCity->m_nEconomy[0]));
      p->SetBondCount(1);
      p->SetBond(p->GetBondCount(), 3);
      p->SetBudgetFieldA(4, p->GetBondCount());
      // The rate is 10000 times the average per bond. With a BondAux of 6 and one bond it is
      // 60000, which makes field C 60000 and field D twelve times that, 720000.
      const int32_t rate = p->GetBondAux() * 10000 / p->GetBondCount();
      p->SetBudgetFieldB(4, rate);
      p->SetBudgetMonthA(4, 0, 1);
      p->SetBudgetMonthB(4, 0, rate);
      p->SetBudgetFieldC(4, rate * p->GetBudgetFieldA(4));
      p->SetBudgetFieldD(4, rate * p->GetBudgetFieldA(4) * 12);
    }
  }
  g_pPlayerList->GetConnectionMap()[login.connection] = p;

  // Bytes 28 to 31 and 40 to 43 are not filled in below and go out as zero.
  uint8_t reply[kLoginReplySize] = {};
  bytes::StoreLE32(reply, uint32_t(p->GetFunds()));
  bytes::StoreLE16(reply + 4, p->GetNumber());
  bytes::StoreLE16(reply + 6, m_pCity->GetMonth());
  bytes::StoreLE16(reply + 8, m_pCity->GetYearsElapsed());
  bytes::StoreLE16(reply + 10, uint16_t(kGameVersion));
  for (int i = 0; i < 3; ++i) bytes::StoreLE32(reply + 12 + 4 * i, m_pCity->m_nGrowthFactor[i]);
  bytes::StoreLE32(reply + 24, uint32_t(m_nCyclesPerTurn));
  // The two link counts are sent in reverse order, index 1 before index 0.
  bytes::StoreLE32(reply + 32, m_pCity->m_nEdgeLinkCount[1]);
  bytes::StoreLE32(reply + 36, m_pCity->m_nEdgeLinkCount[0]);
  for (int i = 0; i < 4; ++i) std::memcpy(reply + 44 + 32 * i, m_pCity->GetNeighbourName(i), 32);
  // Drops acks counted before the reply, so that only a later one can complete the kAck stage.
  p->TakeMessage200Count();
  // If there is no link or no message buffer, nothing is sent; the login still enters kAck and
  // ends there by its time limit.
  if (link != nullptr) {
    RLEConnBuf* msg = m_pMsgFactory->NewMessage(kLoginReplySize);
    if (msg != nullptr) {
      msg->m_nType = MSG_LOGIN;
      msg->Append(reply, kLoginReplySize);
      link->SendMsg(uint32_t(login.connection), msg);
    }
  }
  m_pOperator->SetStatusText("Awaiting Player's Ack of Login Packet");
  login.stage = PendingLogin::Stage::kAck;
  login.stageStart = plat::MilliClock();
  return false;
}

void CGameShell::FinishLogin(PendingLogin& login, bool ok) {
  m_pOperator->SetStatusText("");
  if (ok) return;
  CServerPlayer* p = login.player;
  if (login.owned) {
    // Never listed: nothing refers to it but this login.
    login.owned.reset();
  } else if (login.returning) {
    // A returning player keeps its record and seat. Clearing the flag and the connection key puts
    // the seat back to idle, so the player can try again.
    p->Logout();
    p->ClearFlag24();
    g_pPlayerList->GetConnectionMap().erase(login.connection);
  } else if (p != nullptr) {
    // Listed already: dropped, unannounced, at the next player check.
    p->Logout();
    // DropLeavingPlayers deletes the record when it sees this mark.
    p->m_bDiscard = true;
    g_pPlayerList->GetConnectionMap().erase(login.connection);
  }
  if (login.connection == -1) {
    if (login.joined) {
      m_pPipeLink = nullptr;
      m_pOperator->ShowMessage("Failed to login local player");
    }
    // JoinLocalPlayer requires this flag, so setting it again lets the operator make another
    // attempt.
    m_bNoLocalClient = true;
    m_pOperator->UpdateMenus();
  } else if (m_pNetMgr != nullptr && !login.linkGone) {
    // When linkGone is set the connection has already ended, and there is nothing left to close.
    m_pNetMgr->RemovePlayer(uint32_t(login.connection));
  }
}
