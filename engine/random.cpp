#include "engine/random.h"

namespace randomstate {
// One state per thread: a client's user-interface thread may draw while its
// update thread replays a month from the server's seed, and neither may
// disturb the other. A program with one thread sees one pair, as before.
thread_local constinit uint32_t t_rand = 0;
thread_local constinit uint32_t t_shift = 0;
}  // namespace randomstate
