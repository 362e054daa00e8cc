// Test helpers: forked children and names unique to this test process.
#pragma once
#include <sys/types.h>

#include <functional>
#include <string>

namespace testsupport {

// "<base> <pid>": objects named by a test must not meet other test processes.
std::string UniqueName(const std::string& base);

// Forks; the child runs body and ends with its result as exit status
// (without running the parent's destructors).
pid_t Fork(const std::function<int()>& body);
// Waits for the child; its exit status, or -1 when it did not exit normally.
int WaitChild(pid_t pid);
// Fork then WaitChild.
int RunChild(const std::function<int()>& body);

}  // namespace testsupport
