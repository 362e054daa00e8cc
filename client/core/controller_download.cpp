// The city download of a remote client, and the game's serialised form:
// the players, the mirror city and the simulator, compressed.
#include <algorithm>
#include <cstring>

#include "client/core/client_core.h"
#include "client/core/client_mgr.h"
#include "client/core/game_controller.h"
#include "client/core/main_window_port.h"
#include "engine/lzari.h"
#include "engine/simulator.h"
#include "engine/stream.h"
#include "platform/trace.h"

namespace {

constexpr const char* kDownloadFailed = "Download not completed, please abort and try again";

}  // namespace

// Zero until a chunk has arrived, which also keeps the division away from a zero count; 3 chunks
// of 12 give 0.25.
double CGameController::GetDownloadProgress() const {
  if (m_nChunksExpected <= 0 || m_nChunksReceived <= 0) return 0.0;
  return double(m_nChunksReceived) / double(m_nChunksExpected);
}

// The body's first four bytes announce the number of chunks. A shorter body is ignored and leaves
// a running download as it was.
void CGameController::OnDownloadStart(const uint8_t* body, uint32_t length) {
  if (length < 4) return;
  uint32_t n;
  std::memcpy(&n, body, 4);
  // A second start replaces the first stream.
  m_nChunksExpected = int32_t(std::min<uint32_t>(n, INT32_MAX));
  m_nChunksReceived = 0;
  m_bDownloadFailed = false;
  m_pDownload = std::make_unique<MemoryStream>(MemoryStream::kGameBlockSize);
  plat::Trace("Received LZA start\n");
}

void CGameController::OnDownloadChunk(const uint8_t* body, uint32_t length) {
  // A chunk without a started stream belongs to nothing.
  if (!m_pDownload) return;
  // Checked before writing, so the stream never grows past the limit; the 64-bit sum cannot wrap
  // for a huge length.
  if (m_pDownload->Length() + uint64_t(length) > kMaxDownloadImage) {
    plat::Trace("CGameController: the download is larger than any city\n");
    // Without a stream, later chunks are dropped at the test above, and the flag tells
    // OnDownloadEnd that this download failed rather than never started.
    m_pDownload.reset();
    m_bDownloadFailed = true;
    return;
  }
  m_pDownload->Write(body, length);
  ++m_nChunksReceived;
  plat::Trace("Received LZA chunk\n");
}

void CGameController::OnDownloadEnd() {
  client::MainWindowPort* w = m_core.Window();
  auto fail = [&] {
    // A failed download ends the join: nothing half-read is played.
    m_pDownload.reset();
    m_nChunksExpected = m_nChunksReceived = 0;
    m_bDownloadFailed = true;
    SetConnected(false);
    if (ClientMgr* mgr = m_core.ConnMgr()) mgr->MarkClosed();
    if (w) w->PostMessageBox(kDownloadFailed, "Network Error", client::kBoxExclamation);
  };
  if (!m_pDownload) {
    // An end with no start before it is ignored, but one that follows an oversized download still
    // has to end the join.
    if (m_bDownloadFailed) fail();
    return;
  }
  // The counts must agree exactly: 11 or 13 chunks where 12 were announced both fail.
  if (m_nChunksExpected != m_nChunksReceived) {
    fail();
    return;
  }
  m_pDownload->Rewind();
  if (SerializeGame(1, m_pDownload.get()) != 1) {
    fail();
    return;
  }
  {
    std::lock_guard<std::recursive_mutex> cityLock(m_core.CityLock());
    std::lock_guard<std::recursive_mutex> mirrorLock(m_core.Mirror().Mutex());
    m_core.RefreshCityFromMirror();
  }
  if (w) w->PostEffect(client::ViewEffect::kRedrawAll);
  m_pDownload.reset();
  plat::Trace("Received LZA end\n");
}

// Mode 0 writes and any other mode loads; 1 means success. Both directions keep one order: player
// count, players, mirror, simulator. A load that fails while decompressing or on the count leaves
// the game untouched, but a later failure leaves it partly replaced, which is why OnDownloadEnd
// then closes the link.
int32_t CGameController::SerializeGame(int32_t mode, DataStream* stream) {
  if (stream == nullptr) return 0;
  plat::Trace("Serializing Players\n");
  CClientGame& game = m_core.Game();
  CMirrorCity& mirror = m_core.Mirror();
  CSimulator& sim = m_core.Simulator();
  MemoryStream image(MemoryStream::kGameBlockSize);
  if (mode == 0) {
    {
      // The image is taken whole under the locks; compressing waits for nobody.
      std::lock_guard<std::recursive_mutex> mirrorLock(mirror.Mutex());
      std::lock_guard<std::recursive_mutex> aux(m_core.AuxLock());
      const uint32_t n = game.SwapLong(game.GetPlayerCount());
      if (image.Write(&n, 4) != 4) return 0;
      for (CPlayer* p : game.GetPlayers()) {
        if (!p->Serialize(0, &image)) return 0;
      }
      if (!mirror.Serialize(0, &image) || !sim.Serialize(0, &image)) return 0;
    }
    image.Rewind();
    uint32_t codeLength = 0;
    return LzariEncode(&image, stream, &codeLength) == LZARI_OK ? 1 : 0;
  }

  plat::Trace("Decompressing\n");
  if (LzariDecode(stream, &image, kMaxDownloadImage) != LZARI_OK) return 0;
  plat::Trace("Finished Decompress\n");
  image.Rewind();
  uint32_t count = 0;
  if (image.Read(&count, 4) != 4) return 0;
  count = game.SwapLong(count);
  // Player numbers run from 1 to 4 without repeats, so a larger count is refused before the roster
  // is cleared.
  if (count > 4) return 0;

  // City, then mirror, then aux: OnDownloadEnd takes the first two in the same order, and keeping
  // to it avoids a deadlock between threads.
  std::lock_guard<std::recursive_mutex> cityLock(m_core.CityLock());
  std::lock_guard<std::recursive_mutex> mirrorLock(mirror.Mutex());
  std::lock_guard<std::recursive_mutex> aux(m_core.AuxLock());
  // A second download never doubles the roster.
  game.ClearRoster(true);
  for (uint32_t i = 0; i < count; ++i) {
    auto p = std::make_unique<CClientPlayer>();
    p->SetSharedBlockTag(m_core.Config().sharedTag);
    if (!p->Serialize(1, &image)) return 0;
    const uint8_t number = p->GetNumber();
    // A number out of range or already taken ends the load; the unique_ptr still owns this player
    // and deletes it on return.
    if (number < 1 || number > 4 || game.HasPlayer(number)) return 0;
    p->Logout();
    CPlayer* player = p.release();
    // The own player is recognised by name, not by number, and joins the roster below like the
    // others.
    if (std::strcmp(player->GetName(), m_ownName.c_str()) == 0) {
      game.SetOwnPlayer(player);
      if (m_bOnPipeLink) player->SetFlagBit0();
      // The server's own bonds, as its records will carry them.
      m_agreedBonds = BondsOf(*player);
    }
    game.AddPlayer(player);
    game.MapPlayerNumber(number, player);
  }
  if (!mirror.Serialize(1, &image) || !sim.Serialize(1, &image)) return 0;
  mirror.CopyToLocal();
  m_core.City().SetCityName(mirror.GetCityName());
  return 1;
}
