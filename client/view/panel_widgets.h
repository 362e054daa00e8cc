// The three panels drawn over the city view beside the tool palette: the
// compass rose (which way the map is turned), the demand gauge (residential,
// commercial and industrial demand as three small bars) and the player
// information panel (the player's name, the chosen tool with its cost, the
// funds). They take no mouse input.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "client/view/hot_spot.h"

class CCompassRose : public CStaticHotSpot {
 public:
  // Always 130 by 50 from (left, top), whatever right and bottom say.
  CCompassRose(int32_t left, int32_t top, int32_t right, int32_t bottom);
  // The picture of the direction, index 0 see-through; other directions draw nothing.
  uint32_t Draw(CCityView& window, const ViewRect& clip) override;
  // The view's rotation, 0 to 3.
  void SetDirection(int32_t direction) { m_direction.store(direction); }
  int32_t Direction() const { return m_direction.load(); }
  const CBitmapSurface* Picture(int i) const { return i >= 0 && i < 4 ? m_pictures[size_t(i)].get() : nullptr; }

 private:
  std::array<std::unique_ptr<CBitmapSurface>, 4> m_pictures;
  std::atomic<int32_t> m_direction{0};
};

class CDemandGauge : public CStaticHotSpot {
 public:
  static constexpr int32_t kWidth = 40;
  static constexpr int32_t kHeight = 60;
  // 40 by 60 from (left, top).
  CDemandGauge(int32_t left, int32_t top, int32_t right, int32_t bottom);
  uint32_t Draw(CCityView& window, const ViewRect& clip) override;
  // On the city's scale of -2000 to +2000.
  void SetDemands(int32_t residential, int32_t commercial, int32_t industrial);
  int32_t Residential() const { return m_residential.load(); }
  int32_t Commercial() const { return m_commercial.load(); }
  int32_t Industrial() const { return m_industrial.load(); }
  // A bar's height in pixels: 30 for 2000, truncated toward zero, not limited.
  static int32_t BarHeight(int32_t demand) { return int32_t(int64_t(demand) * 30 / 2000); }

 private:
  std::atomic<int32_t> m_residential{0};
  std::atomic<int32_t> m_commercial{0};
  std::atomic<int32_t> m_industrial{0};
};

class CPlayerInfoPanel : public CStaticHotSpot {
 public:
  // 200 by 150 from (x, y); no lines, funds 0.
  CPlayerInfoPanel(int32_t x, int32_t y);
  uint32_t Draw(CCityView& window, const ViewRect& clip) override;
  // Each keeps its own copy; the previous one is dropped.
  void SetLine1(const std::string& text);
  void SetLine2(const std::string& text);
  void SetFunds(int32_t funds) { m_funds.store(funds); }
  std::optional<std::string> Line1() const;
  std::optional<std::string> Line2() const;
  int32_t Funds() const { return m_funds.load(); }
  // "Funds: $%ld".
  static std::string FundsText(int32_t funds);

 private:
  mutable std::mutex m_mutex;  // the lines: replaced on one thread, drawn on another
  std::optional<std::string> m_line1;
  std::optional<std::string> m_line2;
  std::atomic<int32_t> m_funds{0};
};
