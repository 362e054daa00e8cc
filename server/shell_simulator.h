// What the game shell needs of the simulator, and the server's stand-in for
// it until the simulation engine drives the month: it counts cycles and
// advances the city's calendar every 25 cycles.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class CCity;
class CSimulator;
struct NewspaperConfig;
class DataStream;
class Newspaper;
struct NewsContext;

constexpr uint32_t kCyclesPerMonth = 25;
constexpr uint32_t kSimulatorRecordSize = 8;

class ShellSimulator {
 public:
  virtual ~ShellSimulator() = default;
  virtual void SimCycle() = 0;
  virtual uint32_t GetCycle() = 0;
  virtual void SetCycle(uint32_t cycle) = 0;
  // The 8-byte record of a saved game; 0 when the stream gave out.
  virtual int32_t Serialize(int32_t reading, DataStream* stream) = 0;
  virtual void AddStory(std::string_view key, std::string_view p1, std::string_view o1, std::string_view p2,
                        std::string_view o2) = 0;
  virtual void PublishNewspaper() = 0;
};

class ServerSimulator : public ShellSimulator {
 public:
  explicit ServerSimulator(CCity* city);
  ~ServerSimulator() override;
  void SimCycle() override;
  uint32_t GetCycle() override { return m_nCycle; }
  void SetCycle(uint32_t cycle) override { m_nCycle = cycle; }
  int32_t Serialize(int32_t reading, DataStream* stream) override;
  void AddStory(std::string_view key, std::string_view p1, std::string_view o1, std::string_view p2,
                std::string_view o2) override;
  void PublishNewspaper() override;

  // The newspaper is only written while a local client shares its folder.
  void SetNewspaper(std::unique_ptr<Newspaper> paper);

 private:
  NewsContext Context();

  CCity* m_pCity;
  uint32_t m_nCycle = 0;
  uint32_t m_nSpare = 0;
  std::unique_ptr<Newspaper> m_pPaper;
};

// The engine's simulator behind the shell's interface: the real monthly
// passes and the game's newspaper.
class EngineSimulator : public ShellSimulator {
 public:
  EngineSimulator(CCity* city, const NewspaperConfig& news);
  ~EngineSimulator() override;
  void SimCycle() override;
  uint32_t GetCycle() override;
  void SetCycle(uint32_t cycle) override;
  int32_t Serialize(int32_t reading, DataStream* stream) override;
  void AddStory(std::string_view key, std::string_view p1, std::string_view o1, std::string_view p2,
                std::string_view o2) override;
  void PublishNewspaper() override;

 private:
  std::unique_ptr<CSimulator> m_pSim;
};
