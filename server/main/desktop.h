#pragma once
#include <memory>

#include "server/game_host.h"
#include "server/server_options.h"

// A display is there and the headless server was not asked for.
bool DesktopWanted();
// Runs the server with its window until the window closes; the exit code.
int RunDesktopServer(std::unique_ptr<ServerOptions> options, HostConfig config, int argc, char** argv);
