// When the test program is started as "<exe> --fd-probe FD... -- ARG...", it
// does not run the tests: for every FD given it writes to that descriptor
// "FD:" then the open descriptors above 2, then "|" and the ARGs joined by
// "\x1f", and exits. Process tests start the test program itself this way.
// With the first ARG "hold=N" it then reads descriptor N until its end
// before exiting (a child that lives as long as its holder wants).
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<std::string> CommandLine() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  size_t start = 0;
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i] == '\0') {
      args.push_back(all.substr(start, i - start));
      start = i + 1;
    }
  }
  return args;
}

std::vector<int> OpenDescriptors() {
  std::vector<int> fds;
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return fds;
  int own = dirfd(dir);
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    int fd = std::atoi(e->d_name);
    if (fd > 2 && fd != own) fds.push_back(fd);
  }
  closedir(dir);
  std::sort(fds.begin(), fds.end());
  return fds;
}

const bool probed = [] {
  auto args = CommandLine();
  if (args.size() < 2 || args[1] != "--fd-probe") return false;
  std::vector<int> targets;
  size_t i = 2;
  for (; i < args.size() && args[i] != "--"; ++i) targets.push_back(std::atoi(args[i].c_str()));
  std::string rest;
  for (++i; i < args.size(); ++i) {
    if (!rest.empty()) rest += '\x1f';
    rest += args[i];
  }
  std::string open;
  for (int fd : OpenDescriptors()) open += (open.empty() ? "" : ",") + std::to_string(fd);
  for (int fd : targets) {
    std::string line = std::to_string(fd) + ":" + open + "|" + rest;
    if (write(fd, line.data(), line.size()) < 0) _exit(2);
  }
  if (const size_t at = rest.find('\x1f'); rest.rfind("hold=", 0) == 0) {
    const int held = std::atoi(rest.substr(5, at == std::string::npos ? std::string::npos : at - 5).c_str());
    char c;
    ssize_t r;
    do {
      r = read(held, &c, 1);
    } while (r > 0 || (r < 0 && errno == EINTR));
  }
  _exit(0);
}();

}  // namespace
