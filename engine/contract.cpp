/*
 * Holds a two-sided deal in which each side is a term naming a player, a kind and an amount. Terms
 * arrive from a fixed-size little-endian record, through the constructor or Serialize, and belong
 * to the contract. Validate checks that the terms are acceptable and can currently be met, and
 * stores the answer; Execute then moves the money. Player numbers are resolved through the global
 * player list at each use, so a term holds no player pointer.
 */
#include "engine/contract.h"

#include <cstring>

#include "engine/byte_order.h"
#include "engine/player.h"
#include "engine/player_list.h"
#include "engine/stream.h"
#include "platform/byte_io.h"

namespace {

CPlayer* LookUpPlayer(uint8_t number) { return g_pPlayerList ? g_pPlayerList->GetPlayerByNumber(number) : nullptr; }


// A side takes eight bytes: 16-bit player, 16-bit kind, 32-bit amount. Only the player's low byte
// is kept, and the kind is sign-extended, so 0xFFFF reads as -1. The caller owns the result.
ContractTerm* TermFromRecord(const uint8_t* side) {
  const uint8_t player = static_cast<uint8_t>(bytes::LoadLE16(side) & 0xFF);
  const int32_t kind = static_cast<int16_t>(bytes::LoadLE16(side + 2));
  const int32_t amount = static_cast<int32_t>(bytes::LoadLE32(side + 4));
  return new ContractTerm(player, kind, amount);
}

}  // namespace

ContractTerm::ContractTerm(uint8_t player, int32_t kind, int32_t amount)
    : m_nPlayer(player), m_nKind(kind), m_nAmount(amount) {}

CPlayer* ContractTerm::Player() const { return LookUpPlayer(m_nPlayer); }

// Judges the present state: owning one suitable building is enough, and a money term needs funds
// of at least the amount. The answer can change between calls.
int32_t ContractTerm::IsValid() {
  CPlayer* player = Player();
  if (!player) return 0;
  auto owns = [player](int32_t tile) { return player->GetBuildingCount(tile) > 0; };
  switch (m_nKind) {
    case kContractPower:
      for (int32_t tile = 198; tile <= 207; ++tile)
        if (owns(tile)) return 1;
      return 0;
    case kContractEducation:
      return owns(217) || owns(214) ? 1 : 0;
    case kContractFire:
      return owns(211) ? 1 : 0;
    case kContractPolice:
      return owns(210) ? 1 : 0;
    case kContractMedical:
      return owns(209) ? 1 : 0;
    case kContractMoney:
      return player->GetFunds() >= m_nAmount ? 1 : 0;
    default:
      return 0;
  }
}

CContract::CContract(const uint8_t* record) {
  m_pTermA = TermFromRecord(record + 4);
  m_pTermB = TermFromRecord(record + 12);
}

CContract::~CContract() {
  delete m_pTermA;
  delete m_pTermB;
}

// Drops the pointers without deleting the terms, so the caller must release them first, as
// Serialize does.
void CContract::Clear() {
  m_pTermA = nullptr;
  m_pTermB = nullptr;
  m_bValid = 0;
  m_nLocal = 0;
}

namespace {
// A term from a peer must name a real player, a kind that can be met and an
// amount that cannot turn a payment around.
bool AcceptableTerm(const ContractTerm* term) {
  if (!term) return true;
  // The range test relies on kContractPower and kContractMoney being the lowest and highest kinds.
  if (term->m_nKind < kContractPower || term->m_nKind > kContractMoney || term->m_nAmount < 0) return false;
  return g_pPlayerList && g_pPlayerList->FindPlayerByNumber(term->m_nPlayer) != nullptr;
}
}  // namespace

int32_t CContract::Validate() {
  if (!AcceptableTerm(m_pTermA) || !AcceptableTerm(m_pTermB) ||
      (m_pTermA && m_pTermB && m_pTermA->m_nPlayer == m_pTermB->m_nPlayer)) {
    m_bValid = 0;
    return 0;
  }
  // A missing term counts as met.
  int32_t valid = m_pTermA ? m_pTermA->IsValid() : 1;
  if (m_pTermB) valid = valid && m_pTermB->IsValid();
  m_bValid = valid ? 1 : 0;
  return m_bValid;
}

// Does not consult m_bValid, so Validate has to come first where the check matters. If A owes 500
// and B owes 200, A ends 300 down and B 300 up. Terms other than money move nothing.
int32_t CContract::Execute() {
  auto pay = [](ContractTerm* from, ContractTerm* to) {
    if (!from || !to || from->m_nKind != kContractMoney) return;
    if (CPlayer* p = to->Player()) p->AddFunds(from->m_nAmount);
    if (CPlayer* p = from->Player()) p->AddFunds(-from->m_nAmount);
  };
  pay(m_pTermA, m_pTermB);
  pay(m_pTermB, m_pTermA);
  return 1;
}

void CContract::Flatten(uint8_t* record) const {
  // Zeroing first gives the four leading bytes and any missing side a defined value.
  std::memset(record, 0, kContractRecordSize);
  auto side = [](uint8_t* p, const ContractTerm* term) {
    if (!term) return;
    bytes::StoreLE16(p, term->m_nPlayer);
    bytes::StoreLE16(p + 2, static_cast<uint16_t>(term->m_nKind));
    bytes::StoreLE32(p + 4, static_cast<uint32_t>(term->m_nAmount));
  };
  side(record + 4, m_pTermA);
  side(record + 12, m_pTermB);
}

int32_t CContract::Serialize(int32_t reading, DataStream* stream) {
  uint8_t record[kContractRecordSize];
  if (!reading) {
    Flatten(record);
    return stream->Write(record, kContractRecordSize) == kContractRecordSize ? 1 : 0;
  }
  // The old terms go before the read, so a short read returns 0 and leaves an empty contract, not
  // a mixture.
  delete m_pTermA;
  delete m_pTermB;
  Clear();
  if (stream->Read(record, kContractRecordSize) != kContractRecordSize) return 0;
  m_pTermA = TermFromRecord(record + 4);
  m_pTermB = TermFromRecord(record + 12);
  return 1;
}

// Compares by position, so the same terms with A and B swapped are different. Two missing terms
// are equal, and m_bValid and m_nLocal are ignored.
bool CContract::SameTerms(const CContract& other) const {
  auto same = [](const ContractTerm* a, const ContractTerm* b) {
    if (!a || !b) return a == b;
    return a->m_nPlayer == b->m_nPlayer && a->m_nKind == b->m_nKind && a->m_nAmount == b->m_nAmount;
  };
  return same(m_pTermA, other.m_pTermA) && same(m_pTermB, other.m_pTermB);
}
