// Named shared memory blocks of this user (shm_open, mode 0600).
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace plat {

class SharedMemory {
 public:
  // Creates the block at its full size (zero-filled); the creator unlinks the
  // name when it is destroyed. A stale object of the same name is replaced.
  static std::unique_ptr<SharedMemory> Create(std::string_view name, size_t size,
                                              std::string* error = nullptr);
  // Maps an existing block (read and write) of this user; fails when it is
  // smaller than size (never maps past its end) or size is 0.
  static std::unique_ptr<SharedMemory> Open(std::string_view name, size_t size,
                                            std::string* error = nullptr);
  // The same, mapped read-only: a write through Data() faults.
  static std::unique_ptr<SharedMemory> OpenReadOnly(std::string_view name, size_t size,
                                                    std::string* error = nullptr);
  // Removes a name left behind by a process that died.
  static void Unlink(std::string_view name);
  // Removes every block of this user under this runtime folder; for a folder
  // whose programs have all ended (a test run's own). Returns how many.
  static size_t RemoveAllOfThisRuntimeFolder();

  ~SharedMemory();
  SharedMemory(const SharedMemory&) = delete;
  SharedMemory& operator=(const SharedMemory&) = delete;

  void* Data() const { return m_data; }
  size_t Size() const { return m_size; }
  const std::string& Name() const { return m_name; }

 private:
  SharedMemory(void* data, size_t size, std::string name, std::string objectName, bool owner);
  static std::unique_ptr<SharedMemory> OpenMapped(std::string_view name, size_t size, bool readOnly,
                                                  std::string* error);
  void* m_data;
  size_t m_size;
  std::string m_name;
  std::string m_objectName;
  bool m_owner;
  // The creator's object, so that it never unlinks a newer one of the same name.
  dev_t m_dev = 0;
  ino_t m_ino = 0;
};

}  // namespace plat
