// A client without a window that plays a scripted game against the real
// server, in a process of its own (the engine's process-wide values belong
// to one client per process): the test program started again with
// kBotFlag. It reports every turn to a file the test reads.
#pragma once
#include <sys/types.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace coretest {

constexpr const char* kBotFlag = "--core-bot";

struct BotOptions {
  std::string link = "tcp";  // tcp, peer or pipe (the bot starts the server)
  uint16_t port = 0;         // of the server (tcp, peer)
  std::string name = "Ann";
  int turns = 5;             // ends of commands to play
  int quietTurns = 2;        // the last turns send nothing, so that all is confirmed
  int corruptAtTurn = -1;    // damages a band of its mirror at that turn's start of month
  int dieAtTurn = -1;        // kills itself in the middle of that turn
  int dieAsNumber = 0;       // ... only while it holds this player number (0: any)
  // "every": land at the first turn, then one command of every kind that
  // changes the city, a budget and a grant in the second; "whole": a player
  // of a long game (whole_script.h); "money": player 1 supplies power to
  // player 2 for kMoneyContractAmount a month, player 2 then gives most of
  // his money away and changes his budget (MoneyTurn in bot.cpp); else the
  // nine-turn round of tool commands.
  std::string script;
  bool corruptEachTurn = false;  // from corruptAtTurn on, a band every turn
  bool dieInDownload = false;    // kills itself while the city comes down
  int stopReadingAtTurn = -1;    // from that turn's start of month on reads and answers nothing
  int killServerAtTurn = -1;     // kills the server (serverPid) in the middle of that turn
  int floodAtTurn = -1;          // asks for a flood with that turn's commands (the calendar stands still while it runs)
  pid_t serverPid = 0;           // of a server to watch: its resident size is reported
  std::filesystem::path report;
  std::filesystem::path serverProgram;  // pipe: the server to start
  std::filesystem::path saveAs;         // after the last turn: the game saved there
};

// One line per turn of the report.
struct TurnReport {
  int turn = 0;
  int month = 0;
  int year = 0;
  bool mirrorEqualsServer = false;   // at the end of commands, after any repair
  int clientEqualsMirror = -1;       // at the end of the month; -1 when commands were pending
  size_t pendingAtEndOfMonth = 0;
  uint32_t bandsRepaired = 0;        // since the session began
  uint32_t tableHash = 0;            // of the server's band table of the turn
  // The server's seed of that turn: one value for every player in one turn.
  // A month can take several turns (the calendar stands still while a
  // disaster runs), so the turns of two copies are matched by it.
  uint32_t turnSeed = 0;
  // Of the mirror's police and fire maps, which no band covers (the month
  // makes them, and they are never sent again).
  uint32_t serviceMapsHash = 0;
  int players = 0;                   // in the roster
  size_t maxPending = 0;             // most commands pending or queued at once during the turn
  size_t chatLines = 0;              // chat lines shown since the session began
  long residentKb = 0;               // of the bot's process
  long heapBytes = 0;                // in use by the bot's process (-1: not known)
  long serverResidentKb = 0;         // of the watched server (0: none)
};

// What a copy of the game holds of one player after a month's step.
struct PlayerView {
  int months = 0;  // years elapsed x 12 + month, after the step
  uint32_t turnSeed = 0;  // of the turn (TurnReport::turnSeed)
  int number = 0;
  bool own = false;  // the copy's own player
  int32_t funds = 0;
  std::array<int32_t, 16> rows{};  // the budget rows' field B
  std::array<int32_t, 11> rates{};
  int32_t bonds = 0;
};
// ... and of the contracts: "a/kind/amount b/kind/amount valid" each, sorted.
struct ContractView {
  int months = 0;
  uint32_t turnSeed = 0;
  std::vector<std::string> contracts;
};
std::string ContractText(int a, int kindA, int32_t amountA, int b, int kindB, int32_t amountB, bool valid);

constexpr int32_t kMoneyContractAmount = 2000;

struct BotResult {
  int exitStatus = -1;  // of the process; 0 when it played every turn
  std::vector<TurnReport> turns;
  std::vector<PlayerView> players;      // scripts "money" and "whole": after every step
  std::vector<ContractView> contracts;  // scripts "money" and "whole": after every step
  std::string log;
};

// Runs in the bot's process: 0 when every turn was played.
int RunBot(const std::vector<std::string>& args);
// Starts a bot process with options; its pid.
pid_t StartBot(const BotOptions& options);
// Waits (bounded) for the bot to end and reads its report.
BotResult FinishBot(pid_t pid, const BotOptions& options, int timeoutSeconds = 240);
// Waits (bounded) until the bot's report holds that many turns; false when it
// ended or the time ran out first.
bool WaitForTurns(pid_t pid, const BotOptions& options, int turns, int timeoutSeconds = 120);
// A free loopback port (for a server told to listen on it).
uint16_t FreeLoopbackPort();

}  // namespace coretest
