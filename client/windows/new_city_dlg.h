// The two dialogs that prepare a new city before the client starts its
// server: New City asks for the city's name, the player's name, the
// difficulty and the start year; Generate City is the map editor behind the
// start menu's "Edit New Map", a small window over the view that makes
// terrain on the client city, moves the sea level, zooms and rotates, and
// whose DONE starts the game with the edited map.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/profile.h"
#include "platform/ui/toolkit.h"

class CCity;
class CCityView;

enum : int { kDlgNewCity = 263, kDlgGenerateCity = 174 };

// A name the server's command line carries as one value: 1 to 32 printable
// characters (no control bytes), not beginning with '-' (an option).
bool IsAcceptableCityName(std::string_view name);

class CNewCityDlg : public plat::ui::DialogHandler {
 public:
  enum : int {
    kCtlCityName = 1252,
    kCtlPlayerName = 1253,
    kCtlEasy = 1254,
    kCtlMedium = 1255,
    kCtlHard = 1256,
    kCtl1900 = 1257,
    kCtl1950 = 1258,
    kCtl2000 = 1259,
    kCtl2050 = 1260,
  };
  static constexpr int kMaxChars = 30;

  // refuse shows why DONE did not close the dialog (a name the server could
  // not take); null: nothing is shown.
  CNewCityDlg(plat::Profile& profile, std::function<void(const std::string&)> refuse = nullptr)
      : m_profile(profile), m_refuse(std::move(refuse)) {}
  void OnInit(plat::ui::Dialog& d) override;
  void OnCommand(plat::ui::Dialog& d, int id, plat::ui::Notify how) override;

  std::string cityName;
  std::string playerName;
  int32_t difficulty = 0;   // 0 Easy, 1 Medium, 2 Hard
  int32_t startYear = 1900;

 private:
  void UpdateDone(plat::ui::Dialog& d);
  plat::Profile& m_profile;
  std::function<void(const std::string&)> m_refuse;
};

class CGenerateCityDlg : public plat::ui::DialogHandler {
 public:
  enum : int {
    kCtlHills = 1232,
    kCtlWater = 1233,
    kCtlTrees = 1234,
    kCtlCoast = 1236,
    kCtlRiver = 1237,
    kCtlSeaUp = 1238,
    kCtlSeaDown = 1239,
    kCtlMake = 1240,
    kCtlRotateLeft = 1242,
    kCtlZoomIn = 1243,
    kCtlRotateRight = 1244,
    kCtlZoomOut = 1245,
  };
  static constexpr int kHillsMax = 50;
  static constexpr int kWaterMax = 100;
  static constexpr int kTreesMax = 100;
  static constexpr int kSeaLevelTop = 31;

  struct Hooks {
    // The city is changed and the view drawn under this lock (the view's).
    std::function<void(const std::function<void()>&)> underCityLock;
    // DONE: the launch with the edited map; true when the game was started
    // (the dialog then closes).
    std::function<bool()> launch;
    // Cancel without a launch: back to the start menu.
    std::function<void()> backToStart;
  };

  CGenerateCityDlg(CCity& city, CCityView& view, Hooks hooks)
      : m_city(city), m_view(view), m_hooks(std::move(hooks)) {}
  void OnInit(plat::ui::Dialog& d) override;
  void OnCommand(plat::ui::Dialog& d, int id, plat::ui::Notify how) override;
  void OnClose(plat::ui::Dialog& d) override;

  bool Launched() const { return m_launched; }
  void SetLaunched() { m_launched = true; }
  bool Closed() const { return m_closed; }
  // A slider's value: its maximum less its position (the top is the largest).
  static int SliderValue(const plat::ui::Dialog& d, int id, int max);
  // How often the map was drawn (tests).
  int Redraws() const { return m_redraws; }

 private:
  void Make(plat::ui::Dialog& d);
  void Redraw();
  void Close(plat::ui::Dialog& d, int result);

  CCity& m_city;
  CCityView& m_view;
  Hooks m_hooks;
  bool m_launched = false;
  bool m_closed = false;
  int m_redraws = 0;
};
