// The scripted peer of the server tests, built into this program too.
#include "tests/server/support/script_peer.cpp"
