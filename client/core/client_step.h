// The client simulation step of a remote client: the month the server has
// just simulated, replayed on the mirror from the server's turn value, then
// the client city refreshed and, once the server's band table has arrived,
// checked against it. Runs on the update thread.
#pragma once

class ClientCore;

// False when the run flag ended the wait for the server's band table.
bool RunClientSimulationStep(ClientCore& core);
