#pragma once
#include <memory>
#include <string>

#include "server/game_host.h"
#include "server/server_options.h"

// A display is there and the headless server was not asked for.
bool DesktopWanted();
// A refusal at start-up, before any window: a message box on the desktop
// (stderr when the display cannot be had).
void ShowStartupMessage(const std::string& text, int argc, char** argv);
// Runs the server with its window until the window closes; the exit code.
int RunDesktopServer(std::unique_ptr<ServerOptions> options, HostConfig config, int argc, char** argv);
