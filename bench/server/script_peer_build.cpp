// The scripted peer of the server tests, built into the benchmarks too.
#include "tests/server/support/script_peer.cpp"
