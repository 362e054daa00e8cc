// The main window's menu commands apart from the window: saving the game,
// loading a tile set, the Options switches, the budget, Write Check, the
// disaster requests and the Cheat menu's gifts and inventions. What they need
// of the window and the application comes through CommandHost, so that the
// tests run them headless over a client core.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "client/windows/launch_dialogs.h"
#include "platform/ui/toolkit.h"

class ClientCore;
struct PaletteQuad;

struct CommandHost {
  ClientCore* core = nullptr;
  plat::ui::Toolkit* tk = nullptr;
  ModalRunner modal;  // the application's modal runner
  std::function<int(const std::string&, const std::string&, plat::ui::Buttons, plat::ui::Icon)> messageBox;
  std::function<bool()> minimised;  // the main window is minimised
  std::function<void()> endDrag;    // the left-button release at (0, 0) with Shift
  // The tile set over the tile database; true when it was read.
  std::function<bool(const std::filesystem::path& file)> loadTileSet;
  std::function<void()> redrawAll;  // the whole view drawn afresh, now
  std::function<void()> ordinances; // the Ordinances command
  std::function<void(bool on)> busyCursor;
  std::function<uint32_t()> now;    // seconds since 1970 for the save's time
  std::function<void()> beep;
  const PaletteQuad* colours = nullptr;  // the game palette, for the contracts' papers
  std::filesystem::path dataDir;
};

class MainCommands {
 public:
  explicit MainCommands(CommandHost host) : m_host(std::move(host)) {}
  // Runs one of the commands below; false for any other command.
  bool Run(int command);

  void SaveCity();
  void LoadTileSet();
  void AutoBudget();
  void AutoGoto();
  void Budget();
  void WriteCheck();
  void Disaster(uint32_t kind);
  void ProposeContract();
  void ShowContracts();
  void Ordinances();
  // Add All Gifts; with inventions also every invention available.
  void AddAll(bool inventions);

  CommandHost& Host() { return m_host; }

 private:
  int Box(const std::string& text, const std::string& caption, plat::ui::Buttons b = plat::ui::Buttons::kOk,
          plat::ui::Icon icon = plat::ui::Icon::kNone);

  CommandHost m_host;
};

// The save dialog's first name: "<name>.qvx" of the last file, else the city's name.
std::string SaveFileName(const std::string& lastFileName, const std::string& cityName);
