// The desktop's sound device: SDL2_mixer, the wave effects on one channel and
// the MIDI songs through FluidSynth with a General MIDI sound font. SDL's
// driver is its own choice, or $SDL_AUDIODRIVER (the tests use "dummy" or
// "disk").
#pragma once
#include <filesystem>
#include <memory>
#include <string>

#include "platform/audio_output.h"

namespace plat {

class Profile;

// Where the General MIDI sound font is looked for: the file the profile names
// under "Paths"/"Sound Font" when it exists, else the packaged ones.
std::filesystem::path FindSoundFont(Profile& profile);
std::filesystem::path FindSoundFont(const std::string& setting);

// Opens the sound device (one per process). Null with *error when there is
// none (no audio device, or one is open already). Song notices are posted to
// loop, which must outlive the output. An empty sound font leaves songs
// unplayable (they fail to open).
std::unique_ptr<IAudioOutput> OpenSdlAudio(EventLoop& loop, const std::filesystem::path& soundFont,
                                           std::string* error);

// The device the program uses: SDL when it opens, else the silent output.
// Headless (TESSALT_HEADLESS set) it is always the silent one.
std::unique_ptr<IAudioOutput> OpenAudioOutput(EventLoop& loop, Profile& profile, std::string* why = nullptr);

}  // namespace plat
