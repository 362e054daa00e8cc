#include "server/shell_simulator.h"

#include "engine/byte_order.h"
#include "engine/city.h"
#include "engine/newspaper.h"
#include "engine/player.h"
#include "engine/player_list.h"
#include "engine/stream.h"

ServerSimulator::ServerSimulator(CCity* city) : m_pCity(city) {}
ServerSimulator::~ServerSimulator() = default;

void ServerSimulator::SimCycle() {
  ++m_nCycle;
  if (m_nCycle % kCyclesPerMonth != 0 || m_pCity == nullptr) return;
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
    if (stream->Read(bytes, sizeof(bytes)) != sizeof(bytes)) return 0;
    m_nCycle = uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) | (uint32_t(bytes[3]) << 24);
    m_nSpare = uint32_t(bytes[4]) | (uint32_t(bytes[5]) << 8) | (uint32_t(bytes[6]) << 16) | (uint32_t(bytes[7]) << 24);
    return 1;
  }
  for (int i = 0; i < 4; ++i) {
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
