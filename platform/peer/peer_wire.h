// What the peer-session layer puts on the wire between a joiner and its host,
// and the system messages it queues for its own players. Every field read
// from outside is bounds-checked here; a decoder that returns false has
// found a malformed frame.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/peer/peer_types.h"

namespace plat::peer {

// Link frames: u32 length (little-endian) of what follows, a kind byte, the
// payload. A length of 0 or above kMaxFrame ends the link.
constexpr uint32_t kMaxFrame = kMaxDatagram + 64;

enum class FrameKind : uint8_t {
  EnumRequest = 1,    // joiner: guid application
  EnumReply = 2,      // host: u32 count, then count session records
  JoinRequest = 3,    // joiner: guid application, u32 session id
  JoinReply = 4,      // host: u32 status, session record, u32 n, n player records
  CreatePlayer = 5,   // joiner: u32 tag, name friendly, name formal
  PlayerCreated = 6,  // host: u32 tag, u32 status, u32 id
  DestroyPlayer = 7,  // joiner: u32 id
  Data = 8,           // either: u32 from, u32 to, u32 flags, bytes
  PlayerAdded = 9,    // host: player record
  PlayerDeleted = 10, // host: u32 id
};

// Splits a byte stream into frames; the state carries over between pushes.
class FrameReader {
 public:
  // False once a frame length is out of range (the link must end).
  bool Push(const uint8_t* data, size_t n);
  // The next whole frame, if any.
  bool Next(uint8_t* kind, std::vector<uint8_t>* payload);
  bool Broken() const { return m_broken; }

 private:
  std::vector<uint8_t> m_buf;
  size_t m_pos = 0;
  bool m_broken = false;
};

// A frame ready to write: length, kind, payload.
std::vector<uint8_t> EncodeFrame(FrameKind kind, const std::vector<uint8_t>& payload);

struct SessionRecord {
  Guid application;
  uint32_t sessionId = 0;
  uint32_t maxPlayers = 0;
  uint32_t currentPlayers = 0;
  std::string name;  // at most kNameMax characters
};

struct PlayerRecord {
  PlayerId id = 0;
  std::string friendlyName;
  std::string formalName;
};

struct DataFrame {
  PlayerId from = 0;
  PlayerId to = 0;
  uint32_t flags = 0;
  std::vector<uint8_t> bytes;
};

struct JoinReply {
  uint32_t status = 0;
  SessionRecord session;
  std::vector<PlayerRecord> players;
};

std::vector<uint8_t> EncodeEnumRequest(const Guid& application);
std::vector<uint8_t> EncodeEnumReply(const std::vector<SessionRecord>& sessions);
std::vector<uint8_t> EncodeJoinRequest(const Guid& application, uint32_t sessionId);
std::vector<uint8_t> EncodeJoinReply(const JoinReply& reply);
std::vector<uint8_t> EncodeCreatePlayer(uint32_t tag, const std::string& friendlyName,
                                        const std::string& formalName);
std::vector<uint8_t> EncodePlayerCreated(uint32_t tag, uint32_t status, PlayerId id);
std::vector<uint8_t> EncodeId(PlayerId id);  // DestroyPlayer, PlayerDeleted
std::vector<uint8_t> EncodeData(PlayerId from, PlayerId to, uint32_t flags, const void* data,
                                uint32_t size);
std::vector<uint8_t> EncodePlayer(const PlayerRecord& player);  // PlayerAdded

bool DecodeEnumRequest(const std::vector<uint8_t>& p, Guid* application);
bool DecodeEnumReply(const std::vector<uint8_t>& p, std::vector<SessionRecord>* sessions);
bool DecodeJoinRequest(const std::vector<uint8_t>& p, Guid* application, uint32_t* sessionId);
bool DecodeJoinReply(const std::vector<uint8_t>& p, JoinReply* reply);
bool DecodeCreatePlayer(const std::vector<uint8_t>& p, uint32_t* tag, std::string* friendlyName,
                        std::string* formalName);
bool DecodePlayerCreated(const std::vector<uint8_t>& p, uint32_t* tag, uint32_t* status, PlayerId* id);
bool DecodeId(const std::vector<uint8_t>& p, PlayerId* id);
bool DecodeData(const std::vector<uint8_t>& p, DataFrame* frame);
bool DecodePlayer(const std::vector<uint8_t>& p, PlayerRecord* player);

// System messages, as Receive hands them out with sender kSystemPlayer
// (little-endian u32 fields):
//   player added:   type 3, u32 kind (1 player, 0 group), u32 id,
//                   name friendly, name formal                (76 bytes)
//   player deleted: type 5, u32 id                            (8 bytes)
//   session lost:   type 0x31                                 (4 bytes)
// A name field is kNameField bytes, zero-terminated within the field.
constexpr uint32_t kSysPlayerAdded = 3;
constexpr uint32_t kSysPlayerDeleted = 5;
constexpr uint32_t kSysSessionLost = 0x31;
constexpr uint32_t kAddedMessageSize = 12 + 2 * kNameField;

std::vector<uint8_t> EncodeAddedMessage(const PlayerRecord& player);
std::vector<uint8_t> EncodeDeletedMessage(PlayerId id);
std::vector<uint8_t> EncodeLostMessage();

// A system message as read back. Fields beyond the size given stay unset
// (has* false), so callers act only on what the message really holds.
struct SystemMessage {
  uint32_t type = 0;
  bool hasKind = false;
  uint32_t kind = 0;
  bool hasPlayer = false;
  PlayerId player = 0;
};
// False when not even the type fits.
bool ReadSystemMessage(const void* data, uint32_t size, SystemMessage* out);

}  // namespace plat::peer
