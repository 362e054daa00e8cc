// Polls, disasters, removals and the newspaper of the turn.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "engine/player_list.h"
#include "engine/random.h"
#include "net/message_types.h"
#include "net/server_mgr.h"
#include "platform/clock.h"
#include "platform/crt_rand.h"
#include "server/command_check.h"
#include "server/game_shell.h"
#include "server/shell_login.h"
#include "platform/atomic_file.h"
#include "server/server_player.h"
#include "server/shell_simulator.h"

// ---- Polls ----

void CGameShell::OpenPolls() {
  // With nothing proposed the polls stay shut, and ClosePolls then has nothing to count.
  if (m_pCity->m_nProposedOrdinances == 0) return;
  m_pOperator->SetStatusText("The polls are now open");
  uint8_t body[8];
  bytes::StoreLE32(body, m_pCity->m_nProposedOrdinances);
  bytes::StoreLE16(body + 4, 10);
  bytes::StoreLE16(body + 6, m_pCity->GetYearsElapsed());
  for (CServerPlayer* p : Players()) SendToPlayer(p, MSG_OPEN_POLLS, 8, body);
  m_pOperator->SetStatusText("The polls are now open, go out and vote");
  // -1 marks a slot with no ballot. The slots are wider than 32 bits, so a full 32-bit ballot
  // still reads as non-negative.
  for (int64_t& b : m_ballots) b = -1;
  m_bPollsOpen = true;
  const uint32_t start = plat::MilliClock();
  // The unsigned subtraction stays correct when the millisecond clock wraps. The loop condition
  // keeps pollsMs - waited above zero, and m_bClosing ends the wait early.
  for (uint32_t waited = 0; waited < m_timings.pollsMs && !m_bClosing; waited = plat::MilliClock() - start) {
    PumpMessages(m_timings.pollsMs - waited);
  }
  m_pOperator->SetStatusText("");
}

void CGameShell::ClosePolls() {
  if (!m_bPollsOpen) return;
  m_bPollsOpen = false;
  CServerCity& c = *m_pCity;
  // Each player's last ballot counts once.
  for (int n = 1; n <= 4; ++n) {
    if (m_ballots[n] < 0) continue;
    const uint32_t ballot = uint32_t(m_ballots[n]);
    for (int b = 0; b <= 30; ++b) {
      const uint32_t bit = 1u << b;
      if (!(c.m_nProposedOrdinances & bit)) continue;
      // A ballot holds the wanted state of each ordinance, not a yes or no. A bit equal to the one
      // in force votes to leave it (-1), a different bit votes to change it (+1). If bit 2 is off
      // and a ballot has it on, m_nVotes[3] gains 1.
      c.m_nVotes[b + 1] += ((ballot & bit) == (c.m_budget.m_nOrdinances & bit)) ? -1 : 1;
    }
  }
  for (int64_t& b : m_ballots) b = -1;
  if (c.m_nProposedOrdinances == 0) return;
  for (int b = 0; b <= 30; ++b) {
    // The XOR enacts an ordinance that is off and repeals one that is on. It takes a strict
    // majority of the ballots cast: 3 to 1 sums to +2 and flips the bit, 2 to 2 sums to 0 and
    // leaves it.
    if ((c.m_nProposedOrdinances & (1u << b)) && c.m_nVotes[b + 1] > 0) c.m_budget.m_nOrdinances ^= 1u << b;
  }
  c.m_nProposedOrdinances = 0;
  // The tally above adds to these counters, so votes left here would carry over into the next
  // poll.
  std::fill(std::begin(c.m_nVotes), std::end(c.m_nVotes), 0);
  uint8_t body[4];
  bytes::StoreLE32(body, c.m_budget.m_nOrdinances);
  for (CServerPlayer* p : Players()) SendToPlayer(p, MSG_VOTE_RESULTS, 4, body);
}

// ---- Disasters ----

void CGameShell::TriggerRandomDisasters() {
  CServerCity& c = *m_pCity;
  if (!c.m_bDisastersEnabled) return;
  static const int32_t kThreshold[4] = {0, 100, 60, 30};
  const int32_t months = int32_t(m_pSimulator->GetCycle() / kCyclesPerMonth);
  const int32_t t = kThreshold[std::clamp(m_nDifficulty, 0, 3)];
  // The lowest difficulty has threshold 0 and gets no random disasters. The others start only
  // after that many months: 100, 60 or 30.
  if (t == 0 || months < t) return;
  // For draws from 0 to 32767, r runs from 0 to t, and a smaller t makes 0 likelier. With t = 100,
  // draws up to 327 give 0, about 1 in 100; with t = 30, draws up to 1092 do, about 1 in 30.
  const int32_t r = (t * plat::CrtRand()) / 32767;
  // This test comes before the r != 0 exit, so a coastal city with risk 10 has a much higher
  // chance: about 15% at t = 100 and half at t = 30.
  if (c.m_nDisasterRiskB == 10 && g_bCoast && r < 15) {
    c.m_nDisastersRequested |= 8;
    return;
  }
  if (r != 0) return;
  // k falls in 0 to 19, and only four of those values can request a disaster, so most draws that
  // get this far still end quietly.
  const int32_t k = (plat::CrtRand() * 19) / 32767;
  switch (k) {
    case 1: {
      // v lies between 127 and 255, so a risk below 127 never requests this disaster and one of
      // 255 always does once k is 1.
      const int32_t v = (plat::CrtRand() * 128) / 32767 + 127;
      if (v <= int32_t(c.m_nDisasterRiskA)) c.m_nDisastersRequested |= 2;
      break;
    }
    case 2:
      if ((g_bRiver || g_bCoast) && c.m_nDisasterRiskB >= 3) c.m_nDisastersRequested |= 4;
      break;
    case 6:
      c.m_nDisastersRequested |= 1;
      break;
    case 16:
      if (c.m_nDisasterRiskB >= 8 && g_bCoast) c.m_nDisastersRequested |= 8;
      break;
    default:
      break;
  }
}

void CGameShell::BroadcastDisasters() {
  CServerCity& c = *m_pCity;
  // The modulo keeps the spot within 0 to 125 on both axes. It is drawn on each call, even when no
  // disaster was requested.
  c.m_nDisasterX = uint32_t(Rand(126) % 126);
  c.m_nDisasterY = uint32_t(Rand(126) % 126);
  uint32_t kind = 0;
  // One disaster runs per call, and the lowest bit wins. If 1 and 8 are both requested, the
  // earthquake starts and the hurricane is dropped, because the end of the method clears all four
  // bits.
  for (uint32_t bit : {1u, 2u, 4u, 8u}) {
    if (c.m_nDisastersRequested & bit) {
      kind = bit;
      break;
    }
  }
  if (kind != 0) {
    int32_t started = 0;
    if (kind == 1) started = c.Earthquake();
    if (kind == 2) started = c.StartFire();
    if (kind == 4) started = c.StartFlood();
    if (kind == 8) started = c.StartHurricane();
    if (started) c.m_nDisastersStarted |= kind;
    uint8_t body[16] = {};
    bytes::StoreLE32(body, kind);
    bytes::StoreLE32(body + 4, c.m_nDisasterX);
    bytes::StoreLE32(body + 8, c.m_nDisasterY);
    for (CServerPlayer* p : Players()) {
      if (!p->IsLoggedIn()) continue;
      SendToPlayer(p, MSG_DISASTER, 16, body);
      if (kind == 4) c.m_nDisastersStarted |= 4;
    }
  }
  c.m_nDisastersRequested &= ~0x0Fu;
}

// ---- Removal ----

int32_t CGameShell::EjectPlayer(CServerPlayer* player, uint32_t reason) {
  return RemovePlayer(player->GetNumber(), reason);
}

int32_t CGameShell::RemovePlayer(uint32_t number, uint32_t reason) {
  CPlayer* found = g_pPlayerList->FindPlayerByNumber(uint8_t(number));
  // The lookup narrows the number to a byte, so the range test is needed as well: 257 would find
  // player 1.
  if (found == nullptr || number < 1 || number > 4) {
    m_bRemoving = false;
    return 1;
  }
  auto* p = static_cast<CServerPlayer*>(found);
  // A call that arrives while a removal is running only replaces the reason. The outer call reads
  // m_nPendingReason after the queued commands have run, so it acts on the latest one.
  if (m_bRemoving) {
    m_nPendingReason = reason;
    return 1;
  }
  m_bRemoving = true;
  m_nPendingReason = reason;
  // The player's last actions take effect: only what has not run yet.
  for (auto& cmd : p->Commands()) {
    if (cmd->m_bDone) continue;
    if (cmd->m_nOpCode == int32_t(144)) {
      ExecuteBatch(p, cmd.get());
    } else {
      ExecuteCommand(p, cmd.get());
    }
  }
  // A login still under way ends here: the next player check must not log
  // the player in again behind the operator's back.
  std::erase_if(m_logins, [&](const std::unique_ptr<PendingLogin>& login) { return login->player == p; });
  // StepLogin refuses a returning name while this flag is set, so a leftover flag would lock the
  // player out of its seat.
  p->ClearFlag24();
  const uint32_t pending = m_nPendingReason;
  // With a reason the player leaves for good: it is only marked here, and DropLeavingPlayers
  // deletes the record later. With reason 0 the record stays listed, so the same name can log in
  // again and get its seat back.
  if (pending != 0) {
    p->m_bLeaving = 1;
    p->m_nLeaveReason = pending;
    p->Logout();
  } else {
    // The player hears it first, then it is logged out and its link closed.
    uint8_t body[8];
    bytes::StoreLE32(body, number);
    bytes::StoreLE32(body + 4, 0);
    for (CServerPlayer* q : Players()) {
      if (q->IsLoggedIn()) SendToPlayer(q, MSG_LOGOUT, 8, body);
    }
    const bool local = p->TestFlagBit0() != 0;
    p->Logout();
    if (local) {
      DetachLocalClient();
    } else if (m_pNetMgr != nullptr) {
      m_pNetMgr->RemovePlayer(uint32_t(p->m_idConnection));
    }
  }
  m_bRemoving = false;
  return 1;
}

void CGameShell::DropLeavingPlayers() {
  PlayerList::ConnectionMap& map = g_pPlayerList->GetConnectionMap();
  auto forget = [&](CServerPlayer* p) {
    // One record may sit under several connection keys, so the whole map is searched. No map or
    // list may still point to the record when it is deleted.
    for (auto it = map.begin(); it != map.end();) it = it->second == p ? map.erase(it) : std::next(it);
    g_pPlayerList->UnmapPlayerNumber(p->GetNumber());
    g_pPlayerList->RemovePlayer(p);
    delete p;
  };
  for (CServerPlayer* p : Players()) {
    // FinishLogin sets this on a new player whose login failed after it was listed. It has already
    // dealt with the link, so only the record goes.
    if (p->m_bDiscard) {
      forget(p);
      continue;
    }
    if (!p->m_bLeaving) continue;
    // These values are copied first because forget() deletes the record, while the code below
    // still needs them.
    const bool local = p->TestFlagBit0() != 0;
    p->m_bLeaving = 0;
    const uint32_t number = p->GetNumber();
    const uint32_t reason = p->m_nLeaveReason;
    const int32_t connection = p->m_idConnection;
    uint8_t body[8];
    bytes::StoreLE32(body, number);
    bytes::StoreLE32(body + 4, reason);
    bool deleted = false;
    if (reason != 0) {
      m_pCity->SellLandArea(0, 0, 127, 127, uint8_t(number));
      m_pCity->RemovePlayerContracts(uint8_t(number));
      // Its proposals, made or received, go with it: whoever takes its
      // number next must not inherit them.
      m_proposals.remove_if([&](const std::vector<uint8_t>& q) { return q[4] == number || q[12] == number; });
      // The notice reaches the player itself before its link closes.
      ServerMgr* link = LinkOf(p);
      SendNotice(link, connection, number, reason);
      forget(p);
      deleted = true;
    }
    if (local) {
      DetachLocalClient();
    } else if (m_pNetMgr != nullptr) {
      m_pNetMgr->RemovePlayer(uint32_t(connection));
    }
    (void)deleted;
    for (CServerPlayer* q : Players()) {
      if (q->IsLoggedIn()) SendToPlayer(q, MSG_LOGOUT, 8, body);
    }
    UpdateCityStatus();
  }
}

// ---- Newspaper ----

void CGameShell::GenerateNewspaper() {
  if (m_pSimulator->GetCycle() < 125 || m_bNoLocalClient) return;
  CPlayer* local = g_pPlayerList->GetLocalPlayer();
  if (local == nullptr) return;
  // The index is the citizen demand, and the null entries yield no story. Story keys are eight
  // characters long, padded with '#': demand 7 gives "lowpower", demand 11 "zoo#####".
  static const char* const kAdvice[13] = {nullptr,    nullptr,    "noschool", "nowater#", "nofireco",
                                          "nocops##", "notrans#", "lowpower", "nohosp##", "marina##",
                                          "stadium#", "zoo#####", "park####"};
  const int32_t want = local->GetCitizenDemand(m_pCity);
  if (want >= 0 && want < 13 && kAdvice[want] != nullptr) m_pSimulator->AddStory(kAdvice[want], local->GetName(), "", "", "");
  for (int i = 0; i < 6; ++i) m_pSimulator->AddStory("generic1", "generic", "", "", "");
  m_pSimulator->PublishNewspaper();
}

std::string CGameShell::UrlToLocalPath(const std::string& url) const {
  size_t slashes = 0;
  size_t at = std::string::npos;
  for (size_t i = 0; i < url.size(); ++i) {
    // Two slashes follow the scheme and the third ends the host name, so what comes after it is
    // the path below the web folder, such as "news/front.html".
    if (url[i] == '/' && ++slashes == 3) {
      at = i + 1;
      break;
    }
  }
  if (at == std::string::npos || m_szWebFolder.empty()) return "";
  const std::filesystem::path rest(url.substr(at));
  for (const auto& part : rest) {
    if (part == ".." || part == "." || part.string().find('\\') != std::string::npos) return "";
  }
  // Joining an absolute path would replace the web folder instead of extending it. An address that
  // ends at the third slash names no file and is refused too.
  if (rest.empty() || rest.is_absolute()) return "";
  const std::string out = (std::filesystem::path(m_szWebFolder) / rest).string();
  // An overlong path gives an empty result, not a cut one that would name another file.
  return out.size() <= 263 ? out : "";
}

void CGameShell::WriteNewspaperIndex() {
  const std::string path = UrlToLocalPath(m_szFrontPageUrl);
  if (path.empty()) return;
  std::error_code ec;
  // The error code form does not throw. If the folder cannot be made, the write below fails and
  // the page is skipped.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  // The city counts months from 0, the page from 1; the day is always printed as 1.
  const int month = m_pCity->GetMonth() + 1;
  const int year = int(int16_t(m_pCity->GetStartYear())) + int(int16_t(m_pCity->GetYearsElapsed()));
  char head[256];
  char title[256];
  std::snprintf(head, sizeof(head), "<head>The Daily Z'oduvoda on %02d/%02d/%02d", month, 1, year);
  std::snprintf(title, sizeof(title), "<title>The Daily Z'oduvoda on %02d/%02d/%02d</title>", month, 1, year);
  const std::string page = std::string("<html>") + head + title + "</head><body>All K'vetching, All the time</body></html>";
  plat::WriteFileAtomic(path, page);  // a page that cannot be written is skipped
}
