/*
 * Tells the message types that travel from client to server apart from the rest.
 */
#include "net/message_types.h"

// Returns false for a type it doesn't know, so a new client message stays excluded until it is
// listed here or falls in the range at the end.
bool IsClientToServerType(uint32_t type) {
  switch (type) {
    case MSG_LOGIN:
    case MSG_LOGOUT:
    case MSG_VALIDATION_DATA:
    case MSG_SET_BUDGET:
    case MSG_ZONE_AREA:
    case MSG_PROPOSE_CONTRACT:
    case MSG_ACCEPT_CONTRACT:
    case MSG_TERMINATE_CONTRACT:
    case MSG_PROPOSE_ORDINANCES:
    case MSG_CAST_VOTE:
    case MSG_DISASTER:
    case MSG_TRANSFER_FUNDS:
    case MSG_CHAT_LINE:
    case MSG_REFUSE_CONTRACT:
    case MSG_END_OF_COMMANDS:
    case MSG_PING:
    case MSG_COMMAND_BUNDLE:
    case MSG_ACK:
      return true;
    default:
      // The tool commands: 100 to 116, 118 and 119.
      return (type >= MSG_ADD_BUILDING && type <= MSG_ADD_SUBWAY) || type == MSG_ADD_WIRE ||
             type == MSG_ADD_LABEL;
  }
}
