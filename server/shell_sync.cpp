// Bringing players up to date: the new player's set-up and city transfer, and
// the end-of-turn exchange of applied commands, seed and band checksums.
#include <algorithm>
#include <cstring>

#include "engine/contract.h"
#include "engine/lzari.h"
#include "engine/player_list.h"
#include "engine/stream.h"
#include "net/command_bundle.h"
#include "net/containers/game_cmd.h"
#include "net/message_types.h"
#include "net/server_mgr.h"
#include "platform/clock.h"
#include "server/command_check.h"
#include "server/game_shell.h"
#include "server/shell_login.h"
#include "server/server_player.h"

namespace {

uint32_t RecordCount(const GameCmd& cmd) {
  // A single command, or a bundle too short for a 4-byte header, counts as one; a bundle that
  // fails to parse counts as 0.
  if (cmd.m_nOpCode != int32_t(MSG_COMMAND_BUNDLE) || cmd.m_nParamLen < 4) return 1;
  std::vector<BundleRecord> records;
  return ParseCommandBundle(cmd.Param(), uint32_t(cmd.m_nParamLen), &records) == NET_OK ? uint32_t(records.size()) : 0;
}

}  // namespace

bool CGameShell::AppliedThisTurn(CServerPlayer* q) const {
  // One command that is both done and listed in m_accepted is enough. ChecksumUpdate uses this to
  // keep relaying for a player who has logged out.
  for (auto& c : q->Commands()) {
    if (c->m_bDone && m_accepted.count(c.get()) != 0) return true;
  }
  return false;
}

// Sends p the turn in a fixed order: the other players' accepted commands, the expected count, the
// ids of p's own commands, the seed, the band table and the mask of connected players. Returns 0
// when a bundle is not acknowledged or the closing message cannot be sent.
int32_t CGameShell::ChecksumUpdate(CServerPlayer* p) {
  uint32_t listSize = 0;
  for (auto& c : p->Commands()) listSize += RecordCount(*c);
  std::vector<uint32_t> ids;
  uint32_t sent = 0;
  for (CServerPlayer* q : Players()) {
    // A player whose link ended after its commands were applied this turn
    // (in its own exchange, say): they are in the city and its table, so the
    // others replay them all the same.
    if (!q->IsLoggedIn() && !AppliedThisTurn(q)) continue;
    const uint8_t number = q->GetNumber();
    // The number goes ahead of the commands because the command messages below do not name their
    // player.
    SendToPlayer(p, MSG_PLAYER_NUMBER, 1, &number);
    for (auto& c : q->Commands()) {
      if (!c->m_bDone || !IsRelayedCommandType(uint32_t(c->m_nOpCode))) continue;
      const auto found = m_accepted.find(c.get());
      const std::vector<bool> accepted = found != m_accepted.end() ? found->second : std::vector<bool>{};
      // The player's own commands are not sent back; their ids are collected for
      // MSG_VERIFY_COMMANDS, one for each record of a bundle.
      if (q == p) {
        if (c->m_nOpCode == int32_t(MSG_COMMAND_BUNDLE)) {
          std::vector<BundleRecord> records;
          ParseCommandBundle(c->Param(), uint32_t(c->m_nParamLen), &records);
          for (const BundleRecord& r : records) ids.push_back(r.id);
        } else {
          ids.push_back(c->m_nID);
        }
        continue;
      }
      // Only what the server accepted is passed on.
      std::vector<uint8_t> body(c->Param(), c->Param() + c->m_nParamLen);
      if (c->m_nOpCode == int32_t(MSG_COMMAND_BUNDLE)) {
        std::vector<BundleRecord> records;
        ParseCommandBundle(c->Param(), uint32_t(c->m_nParamLen), &records);
        CommandBundleWriter kept;
        for (size_t i = 0; i < records.size(); ++i) {
          // The flags in accepted run parallel to the records: true, false, true keeps the first
          // and third, if their types are relayed. A command without an entry in m_accepted has no
          // flags, so nothing of it passes.
          if (i < accepted.size() && accepted[i] && IsRelayedCommandType(records[i].type)) {
            kept.Add(records[i].type, records[i].id, records[i].body, records[i].length);
          }
        }
        // A bundle with no record left is not sent at all, so it costs no acknowledgement and is
        // not counted.
        if (kept.Count() == 0) continue;
        body.assign(kept.Data(), kept.Data() + kept.Size());
      } else if (accepted.empty() || !accepted[0]) {
        continue;
      }
      if (!SendToPlayer(p, uint32_t(c->m_nOpCode), int32_t(body.size()), body.data())) continue;
      PumpMessages();
      // The client acknowledges a bundle, not a single command: waiting for
      // an answer that never comes would cost the limit and the player.
      if (c->m_nOpCode == int32_t(MSG_COMMAND_BUNDLE) && !WaitForAck(p)) return 0;
      ++sent;
    }
  }
  uint8_t value[4];
  // Own records and relayed messages are added up, and a relayed bundle counts once. With 4
  // records of p's own and 2 bundles from others the value is 6.
  bytes::StoreLE32(value, listSize + sent);
  SendToPlayer(p, MSG_END_RESEND, 4, value);
  if (!ids.empty()) {
    std::vector<uint8_t> body(ids.size() * 4);
    for (size_t i = 0; i < ids.size(); ++i) bytes::StoreLE32(body.data() + 4 * i, ids[i]);
    SendToPlayer(p, MSG_VERIFY_COMMANDS, int32_t(body.size()), body.data());
  }
  bytes::StoreLE32(value, m_nTurnSeed);
  SendToPlayer(p, MSG_SIMULATE_STEP, 4, value);
  SendToPlayer(p, MSG_CITY_CHECK, kBandTableSize, m_pCity->GetChecksumTable());
  bytes::StoreLE32(value, ConnectedPlayersMask());
  if (!SendToPlayer(p, MSG_END_EOM_UPDATE, 4, value)) return 0;
  // The result of this last wait is not used: once the closing message is sent, the exchange
  // returns 1.
  if (p->IsLoggedIn()) WaitForAck(p);
  return 1;
}

void CGameShell::CheckForNewPlayers() {
  // Taken before the loop, so that a player added by the join can be handled in the same pass.
  if (std::optional<std::string> name = m_pOperator->TakeJoinRequest()) JoinLocalPlayer(*name);
  for (CServerPlayer* p : Players()) {
    if (!p->GetFlag24()) continue;
    // A login that has not finished is announced once it has.
    bool pending = false;
    for (auto& login : m_logins) pending = pending || login->player == p;
    if (pending) continue;
    p->Login();
    uint8_t record[kPlayerRecordSize];
    BuildPlayerRecord(p, record);
    for (CServerPlayer* q : Players()) {
      // Other newcomers are left out, as are players with the same name, which is compared besides
      // the pointer.
      if (q != p && q->IsLoggedIn() && !q->GetFlag24() && std::strcmp(q->GetName(), p->GetName()) != 0) {
        SendToPlayer(q, MSG_PLAYER_JOINED, kPlayerRecordSize, record);
      }
    }
    // This player is told of the others whether or not they are logged in. The record buffer is
    // reused, which is possible because the announcement above is finished.
    if (p->TestFlagBit0()) {
      for (CServerPlayer* q : Players()) {
        if (std::strcmp(q->GetName(), p->GetName()) == 0) continue;
        BuildPlayerRecord(q, record);
        SendToPlayer(p, MSG_PLAYER_JOINED, kPlayerRecordSize, record);
      }
    }
    SendInitialData(p);
    p->ClearFlag24();
    p->m_bLeaving = 0;
    if (!p->m_bAckTimedOut && !p->m_bLinkDead) p->Login();
  }
}

// Chooses between two set-ups. A player with flag bit 0 gets player and contract records and no
// download; for the rest the city layers are marked as changed and the whole game is sent.
void CGameShell::SendInitialData(CServerPlayer* p) {
  p->PublishSharedBlock();
  m_pCity->SyncSharedCity();
  if (p->TestFlagBit0()) {
    uint8_t record[kPlayerRecordSize];
    for (CServerPlayer* q : Players()) {
      BuildPlayerRecord(q, record);
      SendToPlayer(p, MSG_PLAYER_INFO, kPlayerRecordSize, record);
    }
    if (m_pCity->GetContracts() != nullptr) {
      for (CContract* c : *m_pCity->GetContracts()) {
        uint8_t body[kContractRecordSize];
        c->Flatten(body);
        // Must follow Flatten, which would otherwise overwrite the zero in the first four bytes.
        bytes::StoreLE32(body, 0);
        SendToPlayer(p, MSG_ACCEPT_CONTRACT, kContractRecordSize, body);
      }
    }
    return;
  }
  m_pCity->SetTrafficChanged();
  m_pCity->SetPollutionChanged();
  m_pCity->SetLandValueChanged();
  m_pCity->SetCrimeChanged();
  m_pCity->SetPoliceChanged();
  m_pCity->SetFireChanged();
  m_pCity->SetPopDensityChanged();
  m_pCity->SetGrowthChanged();
  m_pCity->SetBitsChanged();
  m_pCity->SetTileChanged();
  m_pCity->SetOwnerChanged();
  m_pCity->SetZoneByteChanged();
  m_pCity->SetTerrainChanged();
  m_pCity->SetUnderChanged();
  m_pCity->SetTextIndexChanged();
  m_pCity->SetAltitudeChanged();
  if (!SendCityToPlayer(p)) {
    // Needed although the transfer may have logged the player out itself: a failed compression or
    // an unanswered final message returns 0 without doing so.
    p->Logout();
    // An unanswered acknowledgement has told the others already.
    if (!p->m_bAckTimedOut) NoticeToAll(p->GetNumber(), kLogoutPlain);
  }
}

// Serializes and compresses the game in memory, sends it in chunks through a sliding window, then
// closes with pending commands and the mask of connected players. Returns 1 only after the closing
// message was sent and, for a player still logged in, acknowledged.
int32_t CGameShell::SendCityToPlayer(CServerPlayer* p) {
  m_pOperator->SetStatusText("Preparing City Data for New Player...");
  std::vector<uint8_t> buffer;
  {
    // Both streams live in this inner block, so their memory is freed before the slow transfer and
    // only the compressed buffer remains.
    MemoryStream image;
    MemoryStream packed;
    SerializeGame(0, &image);
    image.Rewind();
    uint32_t length = 0;
    if (LzariEncode(&image, &packed, &length) != LZARI_OK) return 0;
    buffer.resize(packed.Length());
    packed.Rewind();
    packed.Read(buffer.data(), uint32_t(buffer.size()));
  }
  const uint32_t n = uint32_t(buffer.size());
  // Rounds up: if a chunk held 1000 bytes, 2500 bytes would make 3 chunks, the last with 500.
  const uint32_t chunks = n / kChunkSize + (n % kChunkSize != 0 ? 1 : 0);
  m_pOperator->SetStatusText("Sending City Data...");
  m_pOperator->SetProgress(0, true);
  uint8_t value[4];
  bytes::StoreLE32(value, chunks);
  SendToPlayer(p, MSG_CITY_DOWNLOAD_START, 4, value);
  // Several chunks in flight, each acknowledged; a transfer that stops
  // moving fails after a short while, and its name (and an address that
  // keeps failing) waits before it may come back.
  p->TakeAckCount();
  uint32_t sent = 0, acked = 0;
  uint32_t moved = plat::MilliClock();
  while (acked < chunks) {
    while (sent < chunks && sent - acked < kTransferWindow) {
      const uint32_t size = std::min(kChunkSize, n - sent * kChunkSize);
      // A failed send leaves sent unchanged, so the same chunk is tried again on the next pass of
      // the outer loop.
      if (!SendToPlayer(p, MSG_CITY_DOWNLOAD_CHUNK, int32_t(size), buffer.data() + sent * kChunkSize)) break;
      ++sent;
    }
    FlushToPlayer(p);
    // Capped at the chunks in flight. Otherwise acked could pass sent, and the unsigned difference
    // in the window test would wrap to a huge number.
    const uint32_t got = std::min<uint32_t>(uint32_t(p->TakeAckCount()), sent - acked);
    if (got > 0) {
      acked += got;
      moved = plat::MilliClock();
      // The integer step loses the remainder, so the end is set outright: 3 chunks show 333, 666
      // and then 1000.
      m_pOperator->SetProgress(acked == chunks ? 1000 : int32_t(acked * (1000 / chunks)), true);
    }
    const uint32_t idle = plat::MilliClock() - moved;
    // Waits only when nothing arrived. The idle test also keeps the subtraction below from going
    // under zero.
    if (got == 0 && acked < chunks && idle < m_timings.transferStallMs) {
      PumpMessages(m_timings.transferStallMs - idle);  // until the next acknowledgement
    }
    // The clock is read again because the pump may have used up the remaining time.
    const bool stalled = plat::MilliClock() - moved >= m_timings.transferStallMs;
    if (!p->IsLoggedIn() || p->m_bLinkDead || stalled) {
      m_pOperator->SetProgress(0, false);
      // Only a stall leads to the waiting period; a logout or dead link ends the transfer without
      // it.
      if (stalled) BackOff(p);
      p->Logout();
      if (m_pNetMgr != nullptr && !p->TestFlagBit0()) m_pNetMgr->RemoveConnection(uint32_t(p->m_idConnection));
      return 0;
    }
  }
  m_pOperator->SetProgress(0, false);
  m_pOperator->SetStatusText("");
  // Here value still holds the chunk count, so the start and end messages carry the same number.
  SendToPlayer(p, MSG_CITY_DOWNLOAD_END, 4, value);

  if (!p->Commands().empty()) {
    std::vector<uint32_t> ids;
    for (CServerPlayer* q : Players()) {
      if (!q->IsLoggedIn() || q->Commands().empty()) continue;
      for (auto& c : q->Commands()) {
        if (!c->m_bDone) continue;
        // As in the turn exchange, p's own finished commands return as ids and the others' as
        // messages.
        if (q->GetNumber() == p->GetNumber()) {
          ids.push_back(c->m_nID);
        } else if (IsRelayedCommandType(uint32_t(c->m_nOpCode))) {
          SendToPlayer(p, uint32_t(c->m_nOpCode), c->m_nParamLen, c->Param());
        }
      }
    }
    if (!ids.empty()) {
      std::vector<uint8_t> body(ids.size() * 4);
      for (size_t i = 0; i < ids.size(); ++i) bytes::StoreLE32(body.data() + 4 * i, ids[i]);
      SendToPlayer(p, MSG_VERIFY_COMMANDS, int32_t(body.size()), body.data());
    }
  }
  bytes::StoreLE32(value, ConnectedPlayersMask());
  if (!SendToPlayer(p, MSG_END_EOM_UPDATE, 4, value)) return 0;
  FlushToPlayer(p);
  if (p->IsLoggedIn() && !WaitForAck(p)) return 0;
  for (int i = 0; i < 50; ++i) PumpMessages();
  return 1;
}
