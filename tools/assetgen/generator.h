// Registry of the data-file generators. Each generator writes its files into
// the output folder and returns false (after printing why) on failure.
// Output must be deterministic: two runs give identical bytes.
#pragma once
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace assetgen {

using GeneratorFn = std::function<bool(const std::filesystem::path& outDir)>;

struct Generator {
  std::string name;
  GeneratorFn run;
};

std::vector<Generator>& Generators();

struct Register {
  Register(std::string name, GeneratorFn fn) { Generators().push_back({std::move(name), std::move(fn)}); }
};

// Writes bytes to path through a temporary file and a rename.
bool WriteFileAtomic(const std::filesystem::path& path, const void* data, size_t size);

}  // namespace assetgen

// ASSETGEN_REGISTER(name, fn) at namespace scope in a generator's .cpp.
#define ASSETGEN_CONCAT2(a, b) a##b
#define ASSETGEN_CONCAT(a, b) ASSETGEN_CONCAT2(a, b)
#define ASSETGEN_REGISTER(name, fn) \
  static ::assetgen::Register ASSETGEN_CONCAT(assetgen_register_, __LINE__)(name, fn)
