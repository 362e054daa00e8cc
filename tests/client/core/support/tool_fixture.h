// A client core in a session with a recording view for its tools: the
// boxes it showed, its sounds, cursors and panel lines, the answers it is
// to give, and helpers that shape the client city cell by cell.
#pragma once
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "client/core/tool_port.h"
#include "engine/city_edit.h"
#include "tests/client/core/support/core_fixture.h"

namespace tooltest {

struct Shown {
  std::string text;
  std::string caption;
  uint32_t flags = 0;
};

class RecordingToolPort : public client::ToolPort {
 public:
  int32_t Rotation() const override { return rotation; }
  bool Underground() const override { return underground; }
  void SetUnderground(bool on) override { underground = on; }
  void ToggleLayer(int32_t button) override { toggles.push_back(button); }
  void SetCursor(int32_t id) override { cursors.push_back(id); }
  void PlaySound(int32_t id) override { sounds.push_back(id); }
  void ShowToolLine(const std::string& text) override { lines.push_back(text); }
  void BeginToolChange() override { ++changes; }
  void EndToolChange(bool) override {}
  void MarkToolInPalette(int32_t tool) override { marked.push_back(tool); }
  void ShowCostLabel(int32_t, int32_t, int32_t value) override { labels.push_back(value); }
  void HideCostLabel() override {}
  void InvalidateChanges() override {}
  void InvalidateAll() override {}
  void PresentNow() override { ++presents; }
  void DrawDragMarker(int32_t, int32_t) override { ++markers; }
  void SetDragPriority(bool dragging) override { priorities.push_back(dragging); }
  void CenterAt(int32_t, int32_t) override {}
  int32_t MessageBox(const std::string& text, const std::string& caption, uint32_t flags) override {
    boxes.push_back({text, caption, flags});
    if (answers.empty()) return client::kAnswerOk;
    const int32_t a = answers.front();
    answers.pop_front();
    return a;
  }
  void RunQuery(int16_t x, int16_t y) override { queries.push_back({x, y}); }
  bool RunSelectBridge(BridgeRecord& record) override { return bridge ? bridge(record) : false; }
  std::optional<std::string> EnterText(const std::string& prompt, size_t maxChars) override {
    prompts.push_back(prompt + "/" + std::to_string(maxChars));
    return text;
  }

  int32_t rotation = 0;
  bool underground = false;
  std::vector<int32_t> toggles, cursors, sounds, marked, labels;
  std::vector<bool> priorities;
  std::vector<std::string> lines, prompts;
  std::vector<Shown> boxes;
  std::deque<int32_t> answers;
  std::vector<std::pair<int16_t, int16_t>> queries;
  std::function<bool(BridgeRecord&)> bridge;
  std::optional<std::string> text;
  int changes = 0, presents = 0, markers = 0;
};

// A logged-in player 1 whose tools report to a recording view.
class ToolTest : public coretest::CoreTest {
 protected:
  ToolTest() {
    Connect();
    LogIn(1);
    controller().SetToolPort(&port);
  }
  ~ToolTest() override { controller().SetToolPort(nullptr); }

  void Own(int x1, int y1, int x2, int y2, uint8_t owner) {
    for (int x = x1; x <= x2; ++x)
      for (int y = y1; y <= y2; ++y) city().SetOwnerCell(int16_t(x), int16_t(y), owner);
  }
  void Tile(int x, int y, uint8_t t) { city().m_tile.rows[x][y] = t; }
  uint8_t TileAt(int x, int y) { return city().m_tile.rows[x][y]; }
  void Height(int x, int y, int h) {
    uint16_t& a = city().m_altitude.rows[x][y];
    a = uint16_t((a & ~kAltLandMask) | (h & kAltLandMask));
  }
  // A strip of water from column x1 to x2 over rows y1 to y2, shores to either side.
  void River(int x1, int x2, int y1 = 0, int y2 = 127) {
    for (int x = x1; x <= x2; ++x)
      for (int y = y1; y <= y2; ++y) {
        city().m_bits.rows[x][y] |= kBitWater;
        city().m_terrain.rows[x][y] = 16;
        city().m_altitude.rows[x][y] = uint16_t(2 << 5);
      }
  }
  // A drag with the current tool over view cells.
  void Drag(int x1, int y1, int x2, int y2, int32_t flags = 0) {
    controller().SetCurrentCell({x1, y1});
    controller().OnToolClick(x1, y1);
    controller().SetCurrentCell({x2, y2});
    controller().OnDragEnd(flags);
  }
  // What is waiting for the server, oldest first.
  std::vector<PendingCommand> Pending() { return core->Pending().Snapshot(); }
  std::vector<uint8_t> LastBody() {
    const auto p = Pending();
    return p.empty() ? std::vector<uint8_t>{} : p.back().data;
  }
  uint16_t LastType() {
    const auto p = Pending();
    return p.empty() ? 0 : p.back().opcode;
  }
  int32_t Cost(uint32_t category, uint32_t id = 0) { return city().GetCost(CostKey(category, id)); }

  RecordingToolPort port;
};

}  // namespace tooltest
