// The operator's side of the game: the status line, the progress of a city
// transfer, the city status and the message boxes. The server's dialog and
// the headless operator implement it; the default does nothing.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

struct CityStatus {
  std::string cityName;
  int32_t month = 0;
  int32_t year = 0;
  uint32_t population = 0;
  int32_t demand[3] = {};
  std::string address;
  std::string sizeTitle;
};

// "Village" to "Megalopolis" by the population.
const char* CitySizeTitle(uint32_t population);

class ServerOperator {
 public:
  virtual ~ServerOperator() = default;
  virtual void SetStatusText(const std::string&) {}
  virtual void SetTransmittingText(const std::string&) {}
  virtual void SetProgress(int32_t /*permille*/, bool /*shown*/) {}
  virtual void ShowCityStatus(const CityStatus&) {}
  // A message box with an OK button.
  virtual void ShowMessage(const std::string&) {}
  virtual void UpdateMenus() {}
  // The operator asked for a player of its own to join: that player's name,
  // or none (no request, or the operator cancelled). Clears the request.
  virtual std::optional<std::string> TakeJoinRequest() { return std::nullopt; }
};
