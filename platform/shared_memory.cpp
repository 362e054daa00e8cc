/*
 * Creates, opens and removes named shared memory objects whose real names carry the user's and
 * runtime folder's prefix. Create makes a fresh object and returns an owner; Open and OpenReadOnly
 * share OpenMapped, which checks user, mode and size before mapping and returns a non-owner. Both
 * kinds unmap on destruction, but only the owner goes on to remove the name, after comparing
 * device and inode. Failures give a null pointer, with the reason in *error if the caller passed
 * one.
 */
#include "platform/shared_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <dirent.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/runtime_dir.h"

namespace plat {

namespace {
// Create, OpenMapped and Unlink must all build the name here, or they would not meet on the same
// object.
std::string ObjectName(std::string_view name) { return UserObjectPrefix() + "shm-" + SafeObjectName(name); }

bool Fail(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

// Reads errno, so it must run before any cleanup call that could change it.
std::string Describe(std::string_view name, const char* what) {
  return "shared memory \"" + std::string(name) + "\": " + what + ": " + std::strerror(errno);
}
}  // namespace

SharedMemory::SharedMemory(void* data, size_t size, std::string name, std::string objectName,
                           bool owner)
    : m_data(data), m_size(size), m_name(std::move(name)), m_objectName(std::move(objectName)),
      m_owner(owner) {}

std::unique_ptr<SharedMemory> SharedMemory::Create(std::string_view name, size_t size,
                                                   std::string* error) {
  if (name.empty() || size == 0) {
    Fail(error, "shared memory needs a name and a size");
    return nullptr;
  }
  const std::string object = ObjectName(name);
  ::shm_unlink(object.c_str());
  // The unlink above clears a leftover; O_EXCL then makes this fail if another process creates the
  // name in between, instead of sharing its object.
  int fd = ::shm_open(object.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    Fail(error, Describe(name, "cannot create"));
    return nullptr;
  }
  struct stat st {};
  // Reserve the pages now: a full /dev/shm is an error here, not a SIGBUS later.
  int r = ::ftruncate(fd, static_cast<off_t>(size)) == 0 ? ::posix_fallocate(fd, 0, static_cast<off_t>(size)) : errno;
  // Some file systems cannot reserve space and answer with these codes; the size set by ftruncate
  // is then enough to go on.
  if (r == EOPNOTSUPP || r == EINVAL) r = 0;
  void* data = MAP_FAILED;
  // posix_fallocate returns its error and leaves errno alone, so the branch below copies r into
  // errno for Describe. The fstat also supplies the identity stored further down.
  if (r == 0 && ::fstat(fd, &st) == 0)
    data = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  else if (r != 0)
    errno = r;
  if (data == MAP_FAILED) {
    // The message is built before close and shm_unlink, which may overwrite errno.
    Fail(error, Describe(name, "cannot size or map"));
    ::close(fd);
    ::shm_unlink(object.c_str());
    return nullptr;
  }
  ::close(fd);  // the mapping keeps the object
  std::memset(data, 0, size);
  std::unique_ptr<SharedMemory> shm(new SharedMemory(data, size, std::string(name), object, true));
  // The destructor compares these with the object that then has the name.
  shm->m_dev = st.st_dev;
  shm->m_ino = st.st_ino;
  return shm;
}

std::unique_ptr<SharedMemory> SharedMemory::Open(std::string_view name, size_t size,
                                                 std::string* error) {
  return OpenMapped(name, size, false, error);
}

std::unique_ptr<SharedMemory> SharedMemory::OpenReadOnly(std::string_view name, size_t size,
                                                         std::string* error) {
  return OpenMapped(name, size, true, error);
}

std::unique_ptr<SharedMemory> SharedMemory::OpenMapped(std::string_view name, size_t size,
                                                       bool readOnly, std::string* error) {
  if (name.empty() || size == 0) {
    Fail(error, "shared memory needs a name and a size");
    return nullptr;
  }
  const std::string object = ObjectName(name);
  // Without O_CREAT a missing object is an error and the mode argument has no effect.
  int fd = ::shm_open(object.c_str(), (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC, 0600);
  if (fd < 0) {
    Fail(error, Describe(name, "cannot open"));
    return nullptr;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    Fail(error, Describe(name, "cannot examine"));
    ::close(fd);
    return nullptr;
  }
  // Any group or other permission bit is enough to refuse: 0640 & 077 is 040.
  if (st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
    Fail(error, "shared memory \"" + std::string(name) + "\" belongs to another user or is open to others");
    ::close(fd);
    return nullptr;
  }
  // The sign is tested first, because a negative size would turn into a huge unsigned number and
  // pass. Touching pages wholly past the object's end would raise SIGBUS.
  if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) < size) {
    Fail(error, "shared memory \"" + std::string(name) + "\" has " + std::to_string(st.st_size) +
                    " bytes, " + std::to_string(size) + " needed");
    ::close(fd);
    return nullptr;
  }
  // Maps only the size asked for, even when the object is larger, and Size() reports that same
  // number.
  void* data = ::mmap(nullptr, size, readOnly ? PROT_READ : PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (data == MAP_FAILED) {
    Fail(error, Describe(name, "cannot map"));
    ::close(fd);
    return nullptr;
  }
  ::close(fd);
  // The false marks a non-owner: its destructor unmaps and leaves the name for others.
  return std::unique_ptr<SharedMemory>(new SharedMemory(data, size, std::string(name), object, false));
}

size_t SharedMemory::RemoveAllOfThisRuntimeFolder() {
  // An empty name leaves just the part shared by all blocks of this runtime folder, and directory
  // entries have no leading '/'.
  const std::string prefix = ObjectName("").substr(1);  // without the leading '/'
  // Names are collected first and unlinked afterwards, so the directory does not change while
  // readdir walks it.
  std::vector<std::string> doomed;
  if (DIR* d = ::opendir("/dev/shm")) {
    while (dirent* e = ::readdir(d)) {
      if (std::string_view(e->d_name).substr(0, prefix.size()) == prefix) doomed.emplace_back(e->d_name);
    }
    ::closedir(d);
  }
  for (const std::string& name : doomed) ::shm_unlink(("/" + name).c_str());
  return doomed.size();
}

void SharedMemory::Unlink(std::string_view name) {
  if (!name.empty()) ::shm_unlink(ObjectName(name).c_str());
}

SharedMemory::~SharedMemory() {
  ::munmap(m_data, m_size);
  if (!m_owner) return;
  // Unlink only our own object: the name may have been created afresh since.
  int fd = ::shm_open(m_objectName.c_str(), O_RDONLY | O_CLOEXEC, 0);
  // The name is already gone, for instance through Unlink, so nothing is left to remove.
  if (fd < 0) return;
  struct stat st {};
  // If another process has replaced the object, the inode differs and the newer one keeps its
  // name.
  bool ours = ::fstat(fd, &st) == 0 && st.st_dev == m_dev && st.st_ino == m_ino;
  ::close(fd);
  if (ours) ::shm_unlink(m_objectName.c_str());
}

}  // namespace plat
