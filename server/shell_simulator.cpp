/*
 * Runs the game's cycle count in one of two ways. ServerSimulator keeps its own counter, moves the
 * city's calendar from it and drops stories until SetNewspaper has handed it a paper.
 * EngineSimulator owns a CSimulator, ties it to the city in both directions and forwards calls to
 * it, converting the cycle number between signed and unsigned. Both save through Serialize, where
 * a nonzero first argument means load and 0 is returned on a short stream.
 */
#include "server/shell_simulator.h"

#include <algorithm>
#include <climits>

#include "engine/byte_order.h"
#include "engine/city.h"
#include "engine/newspaper.h"
#include "engine/player.h"
#include "engine/player_list.h"
#include "engine/simulator.h"
#include "engine/stream.h"

ServerSimulator::ServerSimulator(CCity* city) : m_pCity(city) {}
ServerSimulator::~ServerSimulator() = default;

void ServerSimulator::SimCycle() {
  ++m_nCycle;
  // Cycles 1 to 24 only count; cycle 25 goes on to the calendar. The counter advances even without
  // a city.
  if (m_nCycle % kCyclesPerMonth != 0 || m_pCity == nullptr) return;
  // Months run from 0 to 11, so a step from 11 gives month 0 of the next year.
  if (m_pCity->GetMonth() >= 11) {
    m_pCity->SetMonth(0);
    m_pCity->AddYearsElapsed(1);
  } else {
    m_pCity->AddMonth(1);
  }
}

int32_t ServerSimulator::Serialize(int32_t reading, DataStream* stream) {
  uint8_t bytes[kSimulatorRecordSize] = {};
  if (reading) {
    // A short read returns before either member is assigned, so the old state survives.
    if (stream->Read(bytes, sizeof(bytes)) != sizeof(bytes)) return 0;
    m_nCycle = uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) | (uint32_t(bytes[3]) << 24);
    m_nSpare = uint32_t(bytes[4]) | (uint32_t(bytes[5]) << 8) | (uint32_t(bytes[6]) << 16) | (uint32_t(bytes[7]) << 24);
    return 1;
  }
  for (int i = 0; i < 4; ++i) {
    // Lowest byte first, matching the load above: cycle 300 is stored as 44, 1, 0, 0.
    bytes[i] = uint8_t(m_nCycle >> (8 * i));
    bytes[4 + i] = uint8_t(m_nSpare >> (8 * i));
  }
  return stream->Write(bytes, sizeof(bytes)) == sizeof(bytes) ? 1 : 0;
}

NewsContext ServerSimulator::Context() {
  NewsContext context;
  if (m_pCity != nullptr && m_pCity->GetCityName() != nullptr) context.cityName = m_pCity->GetCityName();
  if (g_pPlayerList != nullptr) {
    for (CPlayer* p : g_pPlayerList->GetPlayers()) context.playerNames.emplace_back(p->GetName());
  }
  if (m_pCity != nullptr) context.month = m_pCity->GetMonth();
  return context;
}

void ServerSimulator::AddStory(std::string_view key, std::string_view p1, std::string_view o1,
                               std::string_view p2, std::string_view o2) {
  if (m_pPaper) m_pPaper->AddStory(Context(), key, p1, o1, p2, o2);
}

void ServerSimulator::PublishNewspaper() {
  if (m_pPaper) m_pPaper->PublishNewspaper(Context());
}

void ServerSimulator::SetNewspaper(std::unique_ptr<Newspaper> paper) { m_pPaper = std::move(paper); }

EngineSimulator::EngineSimulator(CCity* city, const NewspaperConfig& news)
    : m_pSim(std::make_unique<CSimulator>(news)) {
  m_pSim->m_ptheCity = city;
  if (city != nullptr) city->m_pSimulator = m_pSim.get();
}

EngineSimulator::~EngineSimulator() {
  // The city may have been given another simulator since, and that link must stay. The city is
  // dereferenced here, so it has to outlive this object unless m_ptheCity was cleared.
  if (m_pSim->m_ptheCity != nullptr && m_pSim->m_ptheCity->m_pSimulator == m_pSim.get()) {
    m_pSim->m_ptheCity->m_pSimulator = nullptr;
  }
}

void EngineSimulator::SimCycle() { m_pSim->SimCycle(); }
uint32_t EngineSimulator::GetCycle() { return uint32_t(std::max(m_pSim->GetCycle(), 0)); }
// Values above INT32_MAX would turn negative in the cast: 3000000000 is stored as 2147483647.
void EngineSimulator::SetCycle(uint32_t cycle) { m_pSim->SetCycle(int32_t(std::min<uint32_t>(cycle, INT32_MAX))); }

int32_t EngineSimulator::Serialize(int32_t reading, DataStream* stream) {
  // The record is 8 bytes: a load that cannot supply them is refused here.
  if (reading) {
    stream->SetMark();
    uint8_t probe[kSimulatorRecordSize];
    const uint32_t got = stream->Read(probe, sizeof(probe));
    // The probe consumed the record, so the stream goes back for the engine to read the same
    // bytes.
    stream->GoToMark();
    if (got != sizeof(probe)) return 0;
  }
  return m_pSim->Serialize(reading, stream);
}

void EngineSimulator::AddStory(std::string_view key, std::string_view p1, std::string_view o1, std::string_view p2,
                               std::string_view o2) {
  m_pSim->AddStory(key, p1, o1, p2, o2);
}

void EngineSimulator::PublishNewspaper() { m_pSim->PublishNewspaper(); }
