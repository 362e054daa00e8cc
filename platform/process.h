// Starting our own programs: by absolute path from our folder, argv vector, no shell.
#pragma once
#include <sys/types.h>
#include <filesystem>
#include <string>
#include <vector>

namespace plat {

// The folder of the running program (/proc/self/exe).
std::filesystem::path ProgramDir();
// The data folder: $TESSALT_DATA_DIR when set, else ProgramDir()/data.
std::filesystem::path DataDir();

struct InheritedFd {
  int fd;       // descriptor in this process
  int childFd;  // number it gets in the child
};

// Starts ProgramDir()/program with args (argv[1..], passed as they are: no
// shell); program must be a plain file name. The child inherits exactly the
// listed descriptors besides 0, 1 and 2, each under its childFd number, with
// an empty signal mask and SIGPIPE at its default. Returns the pid (the caller
// reaps it with waitpid), or -1 with *error, also when the program cannot be
// executed.
pid_t StartProgram(const std::string& program, const std::vector<std::string>& args,
                   const std::vector<InheritedFd>& inherit, std::string* error = nullptr);
// Same, with an explicit path (tests start helpers from the build folder).
pid_t StartProgramAt(const std::filesystem::path& path, const std::vector<std::string>& args,
                     const std::vector<InheritedFd>& inherit, std::string* error = nullptr);

// From now on every program this process starts is killed when this process
// ends, however it ends (a crash, a sanitizer's halt, kill -9): a test's
// servers and clients must not outlive it and hold its output open. The
// kernel ties the signal to the thread that started the child, so such
// programs are started from a thread that lives as long as they should.
void EndChildrenWithThisProcess();

// Makes an open descriptor close-on-exec (true on success).
bool SetCloseOnExec(int fd, bool on = true);

}  // namespace plat
