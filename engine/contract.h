// Contracts between two players: each of the two terms says what its player
// provides. They travel and are saved as a 20-byte record.
#pragma once
#include <cstdint>

class CPlayer;
class DataStream;

constexpr uint32_t kContractRecordSize = 20;

enum ContractKind : int32_t {
  kContractNothing = 0,
  kContractRoads = 1,
  kContractPower = 2,
  kContractEducation = 3,
  kContractFire = 4,
  kContractPolice = 5,
  kContractMedical = 6,
  kContractMoney = 7,
};

class ContractTerm {
 public:
  ContractTerm(uint8_t player, int32_t kind, int32_t amount);
  int32_t IsValid();
  // The player of the number as the list holds it now (the built-in player
  // for a number not in use): a player who joins after the contract was
  // made or loaded is its party from then on, on the server and on every
  // client alike, and a player taken off the list is never reached.
  CPlayer* Player() const;

  uint8_t m_nPlayer;
  int32_t m_nKind;
  int32_t m_nAmount;  // the monthly payment of kind 7
};

class CContract {
 public:
  CContract() { Clear(); }
  // Builds both terms from a contract record.
  explicit CContract(const uint8_t* record);
  ~CContract();
  CContract(const CContract&) = delete;
  CContract& operator=(const CContract&) = delete;

  // An empty contract: no terms, not valid.
  void Clear();
  int32_t Validate();
  int32_t Execute();
  void Flatten(uint8_t* record) const;
  // reading != 0 reads, else writes the 20-byte record. 1, or 0 when the
  // stream gave out (the contract is then left empty) or refused a write.
  int32_t Serialize(int32_t reading, DataStream* stream);

  // Same players, kinds and amounts, term for term.
  bool SameTerms(const CContract& other) const;

  ContractTerm* m_pTermA = nullptr;
  ContractTerm* m_pTermB = nullptr;
  int32_t m_bValid = 0;
  int32_t m_nLocal = 0;  // the client's own mark; the engine only zeroes it
};
