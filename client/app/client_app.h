// The client program's application object: it refuses a second client and a
// client started by hand beside a running server, checks the display, makes
// the long-lived objects (the two cities, the simulator, the game object,
// the tile database, the main window, the hidden debug window), reads the
// command line the server writes, and at exit keeps the sound and music
// choices in the profile. Dialogs and message boxes go through it, so that
// nothing is shown once the main window is gone or the connection was lost.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "client/app/startup.h"
#include "client/windows/launch_dialogs.h"
#include "engine/newspaper.h"
#include "platform/audio_output.h"
#include "platform/named_mutex.h"
#include "platform/profile.h"
#include "platform/ui/toolkit.h"

class CCity;
class CSimulator;
class PlayerList;
class ClientCore;
class CClientCity;
class CMirrorCity;
class CGameController;
class MapThingKinds;
class CTileShapes;
class CMainWindow;
class CDebugWindow;
class CPalette;
class GameAudio;
class MediaTables;

// The message-box caption of the client's own texts.
inline constexpr const char* kClientTitle = "Tessalt Network Edition";
// The application's name: the caption of boxes that name none.
inline constexpr const char* kAppName = "Client";

// Where the client finds its files and settings.
struct ClientConfig {
  std::filesystem::path programFolder;  // its own folder: the help viewer and the server program
  std::filesystem::path dataFolder;     // tiles.db, tsal.pal, pictures, cursors, sounds, ui
  std::filesystem::path introClip;      // empty: the data folder's "intro.avi"
  plat::Profile* profile = nullptr;
  NewspaperConfig news;
  std::function<uint32_t()> clock;      // milliseconds
  // The sound device (the desktop's, or a silent one).
  std::function<std::unique_ptr<plat::IAudioOutput>(plat::EventLoop&, plat::Profile&)> audioOutput;
  // The installed defaults: the program's own folders, the user's profile.
  static ClientConfig Installed();
};

class CClientApp {
 public:
  explicit CClientApp(ClientConfig config);
  ~CClientApp();
  CClientApp(const CClientApp&) = delete;
  CClientApp& operator=(const CClientApp&) = delete;

  // The start-up; false when the program is to end now with ExitCode ().
  bool InitInstance(plat::ui::Toolkit& tk, const std::vector<std::string>& args);
  int ExitCode() const { return m_exitCode; }
  // The message loop, until the main window has closed.
  int Run();

  // --- dialogs through the application ----------------------------------
  // 0 and nothing shown once the main window is gone or the link was lost.
  int DoModal(int templateId, plat::ui::DialogHandler& dialog);
  int MessageBox(const std::string& text, const std::string& caption, plat::ui::Buttons buttons,
                 plat::ui::Icon icon = plat::ui::Icon::kNone);
  ModalRunner Modal() {
    return [this](int id, plat::ui::DialogHandler& d) { return DoModal(id, d); };
  }
  int ModalCount() const { return m_modalCount; }
  bool Running() const { return m_running; }
  void OnConnectionLost();

  // --- locks (the client core's) ------------------------------------------
  int LockCity();
  void UnlockCity();
  int LockAux();
  void UnlockAux();

  uint16_t GetPlayerNumber() const;
  void SetPlayerNumber(uint16_t n);

  // --- the objects it owns ----------------------------------------------
  // The game without its windows: the two cities, the simulator, the
  // roster, the game controller's network half, the link while a game runs.
  ClientCore& Core() const { return *m_core; }
  CGameController& Controller() const;
  CCity* GetClientCity() const;
  CCity* GetMirrorCity() const;
  CSimulator* Simulator() const;
  PlayerList* Game() const;
  CTileShapes* TileDatabase() const { return m_tiles.get(); }
  CMainWindow* MainWindow() const { return m_mainWindow.get(); }
  CDebugWindow* DebugWindow() const { return m_debugWindow.get(); }
  const CPalette* GetViewPalette() const;
  // The game object's sound and music, and its pictures and sound files.
  GameAudio& Audio() const { return *m_audio; }
  MediaTables* Media() const { return m_media.get(); }
  plat::ui::Toolkit* Tk() const { return m_tk; }

  const ClientConfig& Config() const { return m_config; }
  plat::Profile& Profile() const { return *m_config.profile; }
  const ClientCommandLine& CommandLine() const { return m_commandLine; }
  const std::filesystem::path& NewspaperFolder() const { return m_newspaperFolder; }
  uint32_t Now() const { return m_config.clock(); }

 private:
  bool Refuse(const std::string& text, const std::string& caption);
  class WindowRelay;

  ClientConfig m_config;
  plat::ui::Toolkit* m_tk = nullptr;
  int m_modalCount = 0;
  bool m_running = true;
  bool m_mainWindowCreated = false;
  bool m_connectionLostShown = false;
  int m_exitCode = 0;
  std::unique_ptr<plat::NamedMutex> m_singleton;
  std::filesystem::path m_newspaperFolder;
  ClientCommandLine m_commandLine;
  // What the core shows goes to the main window once it exists.
  std::unique_ptr<WindowRelay> m_relay;
  std::unique_ptr<ClientCore> m_core;
  std::unique_ptr<CTileShapes> m_tiles;
  std::unique_ptr<MediaTables> m_media;
  std::unique_ptr<GameAudio> m_audio;
  std::unique_ptr<MapThingKinds> m_thingKinds;
  std::unique_ptr<CMainWindow> m_mainWindow;
  std::unique_ptr<CDebugWindow> m_debugWindow;
};

// The one application of the process (null outside InitInstance's reach).
CClientApp* ApplicationPointer();

// Wrappers for code that does not know the application class.
int AppLockCity();
void AppUnlockCity();
int AppLockAux();
void AppUnlockAux();
uint16_t AppGetPlayerNumber();
void AppSetPlayerNumber(uint16_t n);
int AppMessageBox(const std::string& text, const std::string& caption, plat::ui::Buttons buttons,
                  plat::ui::Icon icon = plat::ui::Icon::kNone);
// The cursor resource with that id becomes the main window's cursor.
void AppSetCursor(uint32_t id);
