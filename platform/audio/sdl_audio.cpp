#include "platform/audio/sdl_audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>

#include "platform/event_loop.h"
#include "platform/profile.h"

namespace plat {

namespace fs = std::filesystem;

std::filesystem::path FindSoundFont(const std::string& setting) {
  std::error_code ec;
  // The mixer takes a list split at ';': a name with one would open other files.
  if (!setting.empty() && setting.find(';') == std::string::npos && fs::is_regular_file(setting, ec))
    return fs::absolute(setting, ec);
  // Debian's General MIDI sound fonts: the chosen default first, then the packages.
  static const char* const packaged[] = {
      "/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf3/default-GM.sf3",
      "/usr/share/sounds/sf2/TimGM6mb.sf2",   "/usr/share/sounds/sf2/FluidR3_GM.sf2",
      "/usr/share/sounds/sf3/MuseScore_General.sf3",
  };
  for (const char* p : packaged) {
    const fs::path resolved = fs::canonical(p, ec);
    if (!ec && fs::is_regular_file(resolved, ec) && resolved.string().find(';') == std::string::npos)
      return resolved;
  }
  return {};
}

std::filesystem::path FindSoundFont(Profile& profile) {
  return FindSoundFont(profile.GetString("Paths", "Sound Font", ""));
}

namespace {

class SdlAudio;
// The open device: the mixer's song-finished hook is a plain function.
std::atomic<SdlAudio*> g_open{nullptr};
std::mutex g_openMutex;  // one device at a time

constexpr int kWaveChannel = 0;
constexpr size_t kMaxCachedWaves = 64;

struct NotifyTarget {
  IAudioOutput::SongNotify notify;
  bool alive = true;  // read and written on the loop's thread only
};

class SdlAudio final : public IAudioOutput {
 public:
  explicit SdlAudio(EventLoop& loop) : m_loop(loop), m_target(std::make_shared<NotifyTarget>()) {}
  ~SdlAudio() override;

  bool Open(const fs::path& soundFont, std::string* error);

  bool PlayWave(const std::string& path) override;
  bool OpenSong(const std::string& path, uint16_t* device, std::string* error) override;
  bool PlaySong(uint16_t device, std::string* error) override;
  void CloseSong(uint16_t device) override;
  void SetSongNotify(SongNotify notify) override { m_target->notify = std::move(notify); }

  // On the audio thread (the song ended) or inside Mix_HaltMusic (closed),
  // with the mixer locked.
  static void OnMusicFinished();

 private:
  void Post(uint32_t notice, uint16_t device);
  void FreeWaves();

  EventLoop& m_loop;
  std::shared_ptr<NotifyTarget> m_target;
  bool m_sdlUp = false;
  bool m_mixerUp = false;

  std::mutex m_waveMutex;
  std::map<std::string, Mix_Chunk*> m_waves;

  Mix_Music* m_music = nullptr;
  uint16_t m_device = kNoSongDevice;   // the open song
  uint16_t m_lastDevice = 0;
  std::atomic<uint16_t> m_playing{kNoSongDevice};  // the song started and not yet reported
  std::atomic<bool> m_halting{false};
};

bool SdlAudio::Open(const fs::path& soundFont, std::string* error) {
  // The programs handle their own signals.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    if (error) *error = std::string("no audio device: ") + SDL_GetError();
    return false;
  }
  m_sdlUp = true;
  Mix_Init(MIX_INIT_MID);
  if (!soundFont.empty()) Mix_SetSoundFonts(soundFont.c_str());
  if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
    if (error) *error = std::string("cannot open the audio device: ") + Mix_GetError();
    return false;
  }
  m_mixerUp = true;
  Mix_AllocateChannels(1);
  g_open.store(this);
  Mix_HookMusicFinished(&SdlAudio::OnMusicFinished);
  return true;
}

SdlAudio::~SdlAudio() {
  m_target->alive = false;
  if (m_mixerUp) {
    // Takes the mixer's lock: no hook is running once it returns.
    Mix_HookMusicFinished(nullptr);
    Mix_HaltMusic();
    if (m_music) Mix_FreeMusic(m_music);
    FreeWaves();
    Mix_CloseAudio();
  }
  g_open.store(nullptr);
  if (m_sdlUp) {
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    if (SDL_WasInit(0) == 0) SDL_Quit();
  }
}

void SdlAudio::FreeWaves() {
  Mix_HaltChannel(-1);
  for (auto& [path, chunk] : m_waves) Mix_FreeChunk(chunk);
  m_waves.clear();
}

bool SdlAudio::PlayWave(const std::string& path) {
  std::lock_guard<std::mutex> lock(m_waveMutex);
  auto it = m_waves.find(path);
  if (it == m_waves.end()) {
    Mix_Chunk* chunk = Mix_LoadWAV(path.c_str());
    if (!chunk) return false;
    if (m_waves.size() >= kMaxCachedWaves) FreeWaves();
    it = m_waves.emplace(path, chunk).first;
  }
  // One channel: the new sound replaces whatever still plays there.
  return Mix_PlayChannel(kWaveChannel, it->second, 0) == kWaveChannel;
}

bool SdlAudio::OpenSong(const std::string& path, uint16_t* device, std::string* error) {
  if (m_music) CloseSong(m_device);
  m_music = Mix_LoadMUS(path.c_str());
  if (!m_music) {
    if (error) *error = Mix_GetError();
    return false;
  }
  m_device = m_lastDevice = NextSongDevice(m_lastDevice);
  *device = m_device;
  return true;
}

bool SdlAudio::PlaySong(uint16_t device, std::string* error) {
  if (!m_music || device != m_device) {
    if (error) *error = "no such song device";
    return false;
  }
  m_playing.store(device);
  if (Mix_PlayMusic(m_music, 0) != 0) {
    m_playing.store(kNoSongDevice);
    if (error) *error = Mix_GetError();
    return false;
  }
  return true;
}

void SdlAudio::CloseSong(uint16_t device) {
  if (!m_music || device != m_device) return;
  m_halting.store(true);
  Mix_HaltMusic();  // reports the song, if it still played, as aborted
  m_halting.store(false);
  m_playing.store(kNoSongDevice);
  Mix_FreeMusic(m_music);
  m_music = nullptr;
  m_device = kNoSongDevice;
}

void SdlAudio::OnMusicFinished() {
  SdlAudio* self = g_open.load();
  if (!self) return;
  const uint16_t device = self->m_playing.exchange(kNoSongDevice);
  if (device == kNoSongDevice) return;
  self->Post(self->m_halting.load() ? kSongAborted : kSongFinished, device);
}

void SdlAudio::Post(uint32_t notice, uint16_t device) {
  // Never call into the UI from here: the loop's thread delivers it.
  std::shared_ptr<NotifyTarget> target = m_target;
  m_loop.Post([target, notice, device] {
    if (target->alive && target->notify) target->notify(notice, device);
  });
}

}  // namespace

std::unique_ptr<IAudioOutput> OpenSdlAudio(EventLoop& loop, const fs::path& soundFont, std::string* error) {
  std::unique_lock<std::mutex> lock(g_openMutex, std::try_to_lock);
  if (!lock.owns_lock() || g_open.load()) {
    if (error) *error = "the audio device is open already";
    return nullptr;
  }
  auto audio = std::make_unique<SdlAudio>(loop);
  if (!audio->Open(soundFont, error)) return nullptr;
  return audio;
}

std::unique_ptr<IAudioOutput> OpenAudioOutput(EventLoop& loop, Profile& profile, std::string* why) {
  if (const char* h = std::getenv("TESSALT_HEADLESS"); h && *h && *h != '0') {
    if (why) *why = "headless";
    return std::make_unique<SilentAudioOutput>(loop);
  }
  std::string error;
  if (auto audio = OpenSdlAudio(loop, FindSoundFont(profile), &error)) return audio;
  if (why) *why = error;
  return std::make_unique<SilentAudioOutput>(loop);
}

}  // namespace plat
