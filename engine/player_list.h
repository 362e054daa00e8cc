// Every player of the running game: the human players in the order they
// joined, the built-in player 0 that owns what no human player owns, the
// players by connection id and by number, the city and the difficulty. It also
// carries the byte-order hooks that every saved or sent multi-byte value passes.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <list>
#include <map>

#include "engine/byte_order.h"

class CCity;
class CPlayer;

class PlayerList {
 public:
  using Players = std::list<CPlayer*>;
  using ConnectionMap = std::map<int32_t, CPlayer*>;  // -1: the local client on the pipe link
  // Player numbers to players: a table by number (the month asks for a
  // tile's owner at every tile), with the few map operations the lists use.
  class NumberMap {
   public:
    CPlayer*& operator[](uint8_t number) {
      m_present[number] = true;
      return m_players[number];
    }
    void erase(uint8_t number) {
      m_present[number] = false;
      m_players[number] = nullptr;
    }
    size_t count(uint8_t number) const { return m_present[number] ? 1 : 0; }
    void clear() {
      m_present.fill(false);
      m_players.fill(nullptr);
    }
    CPlayer* Find(uint8_t number) const { return m_present[number] ? m_players[number] : nullptr; }

   private:
    std::array<CPlayer*, 256> m_players{};
    std::array<bool, 256> m_present{};
  };

  PlayerList();
  PlayerList(const PlayerList&) = delete;
  PlayerList& operator=(const PlayerList&) = delete;

  // Deletes every listed player and the built-in player.
  virtual ~PlayerList();
  virtual void SetCity(CCity* city);
  virtual void AddPlayer(CPlayer* player);     // appends; no test for duplicates
  virtual void RemovePlayer(CPlayer* player);  // takes out every entry of it; does not delete it
  virtual int32_t GetDifficulty();
  virtual void SetDifficulty(int32_t difficulty);
  virtual CPlayer* GetServerPlayer();
  // The list owns the built-in player it holds: the one replaced here is left
  // to the caller, and the new one must not also be a listed player.
  virtual void SetServerPlayer(CPlayer* player);
  virtual CPlayer* MapPlayerNumber(uint8_t number, CPlayer* player);  // inserts or overwrites
  virtual void UnmapPlayerNumber(uint8_t number);
  virtual CPlayer* FindPlayerByNumber(uint8_t number) final;  // null when not mapped
  virtual uint32_t GetPlayerCount();
  virtual Players& GetPlayers();
  virtual int32_t IsEmpty();
  virtual void NoOp13();
  virtual void SwapShortArray(uint16_t* values, uint32_t count);
  virtual uint16_t SwapShort(uint16_t value);
  virtual void SwapLongArray(uint32_t* values, uint32_t count);
  virtual uint32_t SwapLong(uint32_t value);
  virtual CPlayer* GetPlayerByNumber(uint8_t number) final;  // the built-in player when none is mapped
  virtual int32_t HasPlayer(uint8_t number);
  virtual CPlayer* GetTileOwner(int32_t x, int32_t y) final;  // never null
  virtual CPlayer* GetFirstPlayer();                    // null when empty
  virtual CPlayer* GetLocalPlayer();                    // first player on the pipe link, or null

  // The sender of a message: the player entered under the connection id, or null.
  CPlayer* GetPlayerByConnection(int32_t connection);
  // The login and the player removal enter, look up and erase connection ids here.
  ConnectionMap& GetConnectionMap() { return m_mapByConnection; }
  CCity* GetCity() { return m_pCity; }
  void Dump();

 protected:
  CCity* m_pCity = nullptr;
  Players m_pPlayers;
  CPlayer* m_pServerPlayer = nullptr;
  int32_t m_nDifficulty = 1;
  ConnectionMap m_mapByConnection;
  NumberMap m_mapByNumber;
};

// Asked at every tile by the month's passes: inline, and final so that a call
// binds directly.
inline CPlayer* PlayerList::FindPlayerByNumber(uint8_t number) { return m_mapByNumber.Find(number); }
inline CPlayer* PlayerList::GetPlayerByNumber(uint8_t number) {
  CPlayer* p = FindPlayerByNumber(number);
  return p ? p : m_pServerPlayer;
}

// The program's one player list; null until the game start creates it.
extern PlayerList* g_pPlayerList;

// Trace lines of the simulation; prints nothing.
void DebugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
