// The main window's idle update: it watches the link (lost, a server silent
// for five minutes, a local server program that has ended), sends the
// keep-alive every minute, shows the citizens' most pressing demand in the
// status bar and keeps the window title on the city's name and date. The
// window asks for it at most every few tenths of a second, so an idle game
// costs next to nothing; everything it needs comes through IdleHost, so the
// timings are tested on a clock of the test's own.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

struct CityDate {
  int32_t month = 0;  // 0..11
  std::string city;
  int32_t year = 0;
};

class IdleHost {
 public:
  virtual ~IdleHost() = default;
  // 1. The link.
  virtual bool HasLink() = 0;    // a connection manager exists
  virtual bool LinkLost() = 0;   // its lost-link flag
  virtual int ModalCount() = 0;  // modal dialogs and message boxes open
  virtual void ConnectionLost() = 0;
  // 2, 3. The game and the silence question.
  virtual bool Connected() = 0;
  virtual bool LoggedIn() = 0;
  virtual uint32_t LastHeard() = 0;  // when the dispatcher last took a message; 0: never
  virtual bool AskSaveOnSilence() = 0;  // the question; true on Yes
  virtual void SaveCity() = 0;
  // 4, 5. The keep-alive.
  virtual bool ViewShown() = 0;
  virtual void SendPing(uint32_t now) = 0;
  // 6. The own player's demand on the mirror city; none without an own
  // player, before the client's first month, or while the mirror is busy.
  virtual std::optional<int32_t> Demand() = 0;
  virtual void SetDemandText(const std::string& text) = 0;
  // 7.
  virtual void RefreshInfoWindow() = 0;
  // 8. The mirror city's date and name; none while the mirror is busy.
  virtual std::optional<CityDate> Date() = 0;
  virtual void SetTitle(const std::string& title) = 0;
  // 9. The local server program: none (-1), running (0), ended (1).
  virtual int LocalServerState() = 0;
};

// The status bar's text for a demand index; empty for -1 and unknown indices.
std::string DemandText(int32_t demand);
// "Anytown (March 1, 1905)".
std::string GameTitle(const std::string& city, int32_t month, int32_t year);

class IdleUpdate {
 public:
  static constexpr uint32_t kSilenceMs = 300000;
  static constexpr uint32_t kPingMs = 60000;
  static constexpr uint32_t kLateDemandMs = 5000;

  explicit IdleUpdate(IdleHost& host) : m_host(host) {}
  // One idle check at time now (milliseconds).
  void Run(uint32_t now);
  // A new game: the title is written again and the demand shown afresh.
  void Reset();

  uint32_t LastPing() const { return m_lastPing; }

 private:
  IdleHost& m_host;
  // The silence is counted from the later of the last message and the last
  // question (or the first check).
  uint32_t m_heardBase = 0;
  bool m_heardTaken = false;
  uint32_t m_lastHeardSeen = 0;
  uint32_t m_lastPing = 0;
  int32_t m_lastDemand = -1;
  uint32_t m_lastDemandTime = 0;
  int32_t m_lastMonth = -1;
};
