#include "client/app/idle_update.h"

#include <array>
#include <cstdio>

namespace {

constexpr std::array<const char*, 13> kDemands = {
    "Commerce Needs Connections",    "Industry Needs Connections", "People Demand Schools",
    "Water Shortage Reported",       "People Demand Fire Protection", "People Demand Police Protection",
    "Roads Needed",                  "Power Plant Needed",         "People Demand Hospitals",
    "People Demand Marina",          "People Demand Stadium",      "People Demand Zoo",
    "People Demand Parks",
};

constexpr std::array<const char*, 12> kMonths = {"January 1", "February 1", "March 1",     "April 1",
                                                 "May 1",     "June 1",     "July 1",      "August 1",
                                                 "September 1", "October 1", "November 1", "December 1"};

}  // namespace

std::string DemandText(int32_t demand) {
  if (demand < 0 || demand >= int32_t(kDemands.size())) return {};
  return kDemands[size_t(demand)];
}

std::string GameTitle(const std::string& city, int32_t month, int32_t year) {
  const char* name = (month >= 0 && month < 12) ? kMonths[size_t(month)] : "";
  char text[260];
  std::snprintf(text, sizeof text, "%s (%s, %d)", city.c_str(), name, int(year));
  return text;
}

void IdleUpdate::Reset() {
  m_heardBase = 0;
  m_heardTaken = false;
  m_lastHeardSeen = 0;
  m_lastPing = 0;
  m_lastDemand = -1;
  m_lastDemandTime = 0;
  m_lastMonth = -1;
}

void IdleUpdate::Run(uint32_t now) {
  // 1. A lost link ends the program once no dialog is open.
  if (m_host.HasLink() && m_host.LinkLost() && m_host.ModalCount() == 0) m_host.ConnectionLost();
  // 2.
  if (!m_host.Connected()) return;
  // 3. The silence watchdog.
  const uint32_t heard = m_host.LastHeard();
  if (heard != 0 && heard != m_lastHeardSeen) {
    m_lastHeardSeen = heard;
    m_heardBase = heard;
    m_heardTaken = true;
  }
  if (!m_heardTaken) {
    m_heardTaken = true;
    if (m_lastHeardSeen == 0) m_heardBase = now;
  }
  const uint32_t silence = now - m_heardBase;
  // "Before now": a stamp taken after this check's clock reading is no silence.
  if (silence != 0 && silence < 0x80000000u && m_host.LoggedIn() && m_host.ModalCount() == 0 && silence > kSilenceMs) {
    if (m_host.AskSaveOnSilence()) m_host.SaveCity();
    // Asked again only after another five silent minutes.
    m_heardBase = now;
  }
  // 4.
  if (!m_host.ViewShown()) return;
  // 5. The keep-alive.
  if (now - m_lastPing > kPingMs) {
    m_lastPing = now;
    m_host.SendPing(now);
  }
  // 6. The demand in pane 1.
  if (const std::optional<int32_t> demand = m_host.Demand()) {
    if (*demand != m_lastDemand) {
      m_lastDemand = *demand;
      if (*demand < 0) {
        m_host.SetDemandText("");
      } else if (*demand <= 8) {
        m_lastDemandTime = now;
        m_host.SetDemandText(DemandText(*demand));
      } else if (now - m_lastDemandTime > kLateDemandMs) {
        // The lesser wishes wait five seconds after a pressing one; one that
        // came too soon waits for another demand in between.
        m_lastDemandTime = now;
        m_host.SetDemandText(DemandText(*demand));
      }
    }
  }
  // 7.
  m_host.RefreshInfoWindow();
  // 8. The title.
  if (const std::optional<CityDate> date = m_host.Date(); date && date->month != m_lastMonth) {
    m_lastMonth = date->month;
    m_host.SetTitle(GameTitle(date->city, date->month, date->year));
  }
  // 9. The local server program has ended.
  if (m_host.LocalServerState() == 1 && m_host.ModalCount() == 0) m_host.ConnectionLost();
}
