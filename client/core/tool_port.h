// What the game controller's tools ask of the view they work in: its
// rotation and layers, the cursor, sounds, the tool line of the player
// information panel, the cost label, repainting, the palette, and the
// dialogs a tool opens (message boxes, the query box, the bridge choice, a
// text prompt). The city view's controller implements it on the user-
// interface thread; tests record it.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

struct BridgeRecord;

namespace client {

// The answers of a message box.
enum BoxAnswer : int32_t { kAnswerOk = 1, kAnswerCancel = 2, kAnswerYes = 6, kAnswerNo = 7 };

class ToolPort {
 public:
  virtual ~ToolPort() = default;

  // ---- The view ----
  virtual int32_t Rotation() const = 0;  // 0 to 3
  virtual bool Underground() const = 0;
  // The view's underground layer, with the palette's Underground Layer button.
  virtual void SetUnderground(bool on) = 0;
  // Palette buttons 201 to 204: the view's zone, sign, land-ownership and
  // infrastructure layers.
  virtual void ToggleLayer(int32_t button) = 0;
  virtual void SetCursor(int32_t id) = 0;
  virtual void PlaySound(int32_t id) = 0;
  // The second line of the player information panel.
  virtual void ShowToolLine(const std::string& text) = 0;
  // Around a change of the tool: the old footprint goes before, the new one
  // is drawn after (and the panel repainted), unless only a layer changed.
  virtual void BeginToolChange() = 0;
  virtual void EndToolChange(bool footprint) = 0;
  // The palette shows the tool as chosen (its group button goes down).
  virtual void MarkToolInPalette(int32_t tool) = 0;
  virtual void ShowCostLabel(int32_t x, int32_t y, int32_t value) = 0;
  virtual void HideCostLabel() = 0;
  virtual void InvalidateChanges() = 0;
  virtual void InvalidateAll() = 0;
  // Continuous tools: the change is drawn and presented before the next cell.
  virtual void PresentNow() = 0;
  // The drag marker of a view cell, drawn on the window at once.
  virtual void DrawDragMarker(int32_t x, int32_t y) = 0;
  // A drag lowers the render and update threads until it ends.
  virtual void SetDragPriority(bool dragging) = 0;
  // The Center tool: centre the view on the window point.
  virtual void CenterAt(int32_t x, int32_t y) = 0;

  // ---- Dialogs (modal) ----
  // flags: client::BoxFlags. The button chosen.
  virtual int32_t MessageBox(const std::string& text, const std::string& caption, uint32_t flags) = 0;
  virtual void RunQuery(int16_t x, int16_t y) = 0;
  // The bridge kinds allowed are in record.kind; on true, record.kind holds
  // the one chosen and record.cost its price.
  virtual bool RunSelectBridge(BridgeRecord& record) = 0;
  // At most maxChars characters; nothing when cancelled.
  virtual std::optional<std::string> EnterText(const std::string& prompt, size_t maxChars) = 0;
};

}  // namespace client
