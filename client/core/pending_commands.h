// The commands the client has applied to its predicted city and sent, until
// the server confirms them: confirmed ones are applied to the mirror and
// dropped; the rest are applied again after every refresh of the client city;
// what they still commit is held back from the funds the server reported.
// The list has its own lock, taken after the mirror's lock.
#pragma once
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <vector>

struct PendingCommand {
  std::vector<uint8_t> data;  // a private copy of the payload
  uint16_t opcode = 0;
  int32_t id = 0;             // never -1
  uint32_t stale = 0;         // 1 once a later command of this client was confirmed first
  uint32_t staleTurns = 0;    // ends of turn seen while stale
};

class PendingList {
 public:
  // Applies one command: opcode, payload, its length.
  using Apply = std::function<void(uint16_t opcode, const uint8_t* data, uint32_t size)>;
  // The debug window's print operation (category 4 for these lines).
  using Log = std::function<void(const std::string& line, int32_t category)>;

  void SetLog(Log log) { m_log = std::move(log); }

  void Queue(uint16_t opcode, int32_t id, uint32_t size, const uint8_t* payload);
  // Confirms one command: applies it (to the mirror) and drops it; earlier
  // commands still waiting become stale. -1 does nothing. True when found.
  bool Verify(int32_t id, const Apply& apply);
  // Verify for each id in order, then the money the fresh records still
  // commit: a tool command's cost (its first u32), a grant's amount (its
  // third u32); stale records commit nothing.
  int32_t VerifyBatch(const int32_t* ids, uint32_t count, const Apply& apply);
  // Applies every fresh record in sending order (to the client city), except
  // contract proposals, acceptances and terminations.
  void Reapply(const Apply& apply);
  // At the end of a turn: a record stale since the end of the previous turn
  // will never be confirmed (the server skipped it) and is dropped.
  void EndOfTurn();
  // The session ended: nothing pending is confirmed any more.
  void Clear();

  size_t Count() const;
  // A command of this type still waits for the server (stale ones do not:
  // the server skipped them).
  bool Awaits(uint16_t opcode) const;
  std::vector<PendingCommand> Snapshot() const;

  // The money a record commits.
  static int32_t Committed(const PendingCommand& record);

 private:
  void Write(const std::string& line) const;

  mutable std::mutex m_mutex;
  std::list<PendingCommand> m_list;
  Log m_log;
};
