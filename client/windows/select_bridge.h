// The choice of a bridge: when a road, rail, highway or power line reaches
// water, the allowed kinds stand side by side with a picture, a cost and an
// "Info" button; choosing one hands its kind and cost back to the tool.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "client/windows/launch_dialogs.h"
#include "platform/ui/toolkit.h"

struct BridgeRecord;
class CBitmapSurface;

struct BridgeKind {
  uint16_t bit;
  const char* name;
  int32_t unitCost;
  const char* picture;  // the bitmap's file
  const char* info;
};
// The kind of a bit, or null.
const BridgeKind* FindBridgeKind(uint16_t bit);

class CSelectBridgeDlg : public plat::ui::DialogHandler {
 public:
  enum : int {
    kTemplate = 136,
    kCtlFrame = 1224,    // + column
    kCtlPicture = 1247,  // + column
    kCtlInfo = 1218,     // + column
    kCtlChoice = 1221,   // + column
    kCtlCost = 1253,     // + column
  };
  static constexpr int kCancel[3] = {2, 3, 4};
  using MessageBoxFn = std::function<int32_t(const std::string& text, const std::string& caption, uint32_t flags)>;

  CSelectBridgeDlg(uint16_t kinds, uint16_t span, MessageBoxFn messageBox);
  ~CSelectBridgeDlg() override;
  // 1 when a kind was chosen: the record's kind and cost are then the choice's;
  // otherwise 0 and the record is as it was.
  static int Run(const ModalRunner& runModal, BridgeRecord& record, MessageBoxFn messageBox);

  void OnInit(plat::ui::Dialog& d) override;
  void OnCommand(plat::ui::Dialog& d, int id, plat::ui::Notify how) override;
  void OnPaint(plat::ui::Dialog& d, int id, plat::ui::Painter& painter, int width, int height) override;

  int Columns() const { return m_columns; }
  uint16_t ColumnKind(int i) const { return i >= 0 && i < m_columns ? m_kind[size_t(i)] : 0; }
  uint16_t ChosenKind() const { return m_kinds; }
  int32_t ChosenCost() const { return m_cost; }
  // A column's picture with the given colour in place of its background.
  plat::ui::IndexedFrame PictureOf(int column, plat::ui::Rgb face) const;

 private:
  void AddColumn(plat::ui::Dialog& d, uint16_t bit);

  uint16_t m_kinds;  // on entry the allowed kinds, then the one chosen
  int32_t m_span;
  int m_columns = 0;
  std::array<uint16_t, 3> m_kind{};
  int32_t m_cost = 0;
  std::array<std::unique_ptr<CBitmapSurface>, 3> m_pictures;
  MessageBoxFn m_messageBox;
};
