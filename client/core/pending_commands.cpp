/*
 * Keeps sent commands in order and settles them against the ids the server confirms. Queue
 * appends, Verify removes the match and marks older records stale, and EndOfTurn erases those
 * later. The mutex is free whenever a callback runs.
 */
#include "client/core/pending_commands.h"

#include <climits>
#include <cstring>

namespace {

int32_t LoadI32(const std::vector<uint8_t>& d, size_t at) {
  // A payload too short for the field reads as 0, so it commits no money.
  if (d.size() < at + 4) return 0;
  uint32_t v = 0;
  std::memcpy(&v, d.data() + at, 4);
  return int32_t(v);
}

constexpr int32_t kLogCategory = 4;

}  // namespace

void PendingList::Write(const std::string& line) const {
  if (m_log) m_log(line, kLogCategory);
}

void PendingList::Queue(uint16_t opcode, int32_t id, uint32_t size, const uint8_t* payload) {
  Write("Queueing " + std::to_string(id) + "\n");
  PendingCommand record;
  // A null payload gives empty data, whatever size says.
  record.data.assign(payload, payload + (payload ? size : 0));
  record.opcode = opcode;
  record.id = id;
  std::lock_guard<std::mutex> lock(m_mutex);
  m_list.push_back(std::move(record));
}

bool PendingList::Verify(int32_t id, const Apply& apply) {
  if (id == -1) return false;
  PendingCommand found;
  bool hit = false;
  std::string line;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    line = "Verifying " + std::to_string(id) + " (" + std::to_string(m_list.size()) + " remain)";
    for (auto it = m_list.begin(); it != m_list.end(); ++it) {
      if (it->id == id) {
        found = std::move(*it);
        m_list.erase(it);
        hit = true;
        break;
      }
      // With 5, 6 and 7 waiting, confirming 6 marks 5 stale and leaves 7 alone. An unknown id 9
      // marks all three.
      if (it->id < id) it->stale = 1;
    }
  }
  // Applied outside the list's lock: the application may look at the list.
  if (hit && apply) apply(found.opcode, found.data.data(), uint32_t(found.data.size()));
  Write(line + (hit ? " - found" : " - NOT found"));
  return hit;
}

int32_t PendingList::Committed(const PendingCommand& r) {
  if ((r.opcode >= 100 && r.opcode <= 119) || r.opcode == 124) return LoadI32(r.data, 0);
  if (r.opcode == 138) return LoadI32(r.data, 8);
  return 0;
}

int32_t PendingList::VerifyBatch(const int32_t* ids, uint32_t count, const Apply& apply) {
  // Null ids confirm nothing, but the sum below is still made.
  for (uint32_t i = 0; ids != nullptr && i < count; ++i) Verify(ids[i], apply);
  std::lock_guard<std::mutex> lock(m_mutex);
  // Summed in 64 bits and then clamped: two commitments of 2,000,000,000 return 2,147,483,647
  // instead of wrapping.
  int64_t sum = 0;
  for (const PendingCommand& r : m_list) {
    if (r.stale == 0) sum += Committed(r);
  }
  return int32_t(sum < INT32_MIN ? INT32_MIN : sum > INT32_MAX ? INT32_MAX : sum);
}

void PendingList::Reapply(const Apply& apply) {
  // Works on a copy, so apply may change the list without disturbing the loop.
  std::vector<PendingCommand> records = Snapshot();
  for (const PendingCommand& r : records) {
    Write("Reapplying " + std::to_string(r.id) + " ");
    if (r.opcode == 127 || r.opcode == 128 || r.opcode == 129 || r.stale) continue;
    if (apply) apply(r.opcode, r.data.data(), uint32_t(r.data.size()));
  }
}

void PendingList::EndOfTurn() {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (auto it = m_list.begin(); it != m_list.end();) {
    // The first turn end raises staleTurns from 0 to 1 and the second erases the record. Until
    // then Verify can still find and apply it.
    if (it->stale && it->staleTurns >= 1) {
      it = m_list.erase(it);
      continue;
    }
    if (it->stale) ++it->staleTurns;
    ++it;
  }
}

void PendingList::Clear() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_list.clear();
}

size_t PendingList::Count() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_list.size();
}

bool PendingList::Awaits(uint16_t opcode) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (const PendingCommand& r : m_list)
    if (r.opcode == opcode && r.stale == 0) return true;
  return false;
}

std::vector<PendingCommand> PendingList::Snapshot() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return {m_list.begin(), m_list.end()};
}
