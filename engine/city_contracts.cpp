// The city's contract list.
#include <cstring>

#include "engine/city.h"
#include "engine/contract.h"

// Keeps a list of contract pointers that the removal methods delete. After AddContract returns
// true the list therefore owns the contract; on false, for a missing list, a null contract or
// equal terms, it was not stored. HasValidContract only reads the list, and RemoveContract also
// runs UpdateMonthly after a removal.
bool CCity::AddContract(CContract* contract) {
  if (!m_pContracts || !contract) return false;
  for (const CContract* listed : *m_pContracts)
    if (listed->SameTerms(*contract)) return false;
  m_pContracts->push_back(contract);
  return true;
}

void CCity::RemovePlayerContracts(uint8_t player) {
  if (!m_pContracts) return;
  for (auto it = m_pContracts->begin(); it != m_pContracts->end();) {
    const CContract* c = *it;
    const bool party = (c->m_pTermA && c->m_pTermA->m_nPlayer == player) ||
                       (c->m_pTermB && c->m_pTermB->m_nPlayer == player);
    if (party) {
      delete c;
      // Erasing returns the next position, so the loop steps forward itself only when it keeps an
      // entry.
      it = m_pContracts->erase(it);
    } else {
      ++it;
    }
  }
}

int32_t CCity::HasValidContract(uint8_t supplier, uint8_t receiver, int32_t kind) {
  if (!m_pContracts) return 0;
  for (const CContract* c : *m_pContracts) {
    if (!c->m_bValid || !c->m_pTermA || !c->m_pTermB) continue;
    const ContractTerm& a = *c->m_pTermA;
    const ContractTerm& b = *c->m_pTermB;
    // Either term may be the supplier's, so both orders are tried. Only the supplier's kind has to
    // match.
    if ((a.m_nPlayer == supplier && a.m_nKind == kind && b.m_nPlayer == receiver) ||
        (b.m_nPlayer == supplier && b.m_nKind == kind && a.m_nPlayer == receiver))
      return 1;
  }
  return 0;
}

int32_t CCity::RemoveContract(const uint8_t* record) {
  if (!m_pContracts) return 0;
  CContract offered(record);
  // A missing term on either side never matches, not even another missing one.
  auto matches = [](const ContractTerm* term, const ContractTerm* side) {
    return term && side && term->m_nPlayer == side->m_nPlayer && term->m_nKind == side->m_nKind &&
           term->m_nAmount == side->m_nAmount;
  };
  for (auto it = m_pContracts->begin(); it != m_pContracts->end(); ++it) {
    const CContract* c = *it;
    if ((matches(c->m_pTermA, offered.m_pTermA) && matches(c->m_pTermB, offered.m_pTermB)) ||
        (matches(c->m_pTermB, offered.m_pTermA) && matches(c->m_pTermA, offered.m_pTermB))) {
      delete c;
      m_pContracts->erase(it);
      // Only the first match is removed, and the loop must end here because its iterator no longer
      // points to an entry.
      UpdateMonthly();
      return 1;
    }
  }
  return 0;
}
