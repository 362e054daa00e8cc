/*
 * Lets a developer look up and change what commands and buildings cost, working on a cost table
 * the dialog only points to. Two fixed key lists drive everything: they fill the two list boxes,
 * each row carrying its key, and they set the order of the values in the saved file. Selecting a
 * row reads its cost into the edit field, Apply parses that field and stores it under the row's
 * key, and Save writes the table as it then stands.
 */
#include "client/windows/cost_database_dlg.h"

#include <cctype>
#include <limits>

#include "platform/atomic_file.h"
#include "platform/byte_io.h"

using plat::ui::Dialog;
using plat::ui::Notify;

namespace costdb {

// The position of an entry is its place in the saved file, four bytes each, so Road is at offset 0
// and Sub To Rail at 100.
const std::array<Entry, 26> kCommandEntries = {{
    {CostKey(1), "Road"},       {CostKey(2), "Hiway"},      {CostKey(3), "Tunnel"},     {CostKey(4), "Onramp"},
    {CostKey(5), "Rail"},       {CostKey(6), "Wire"},       {CostKey(7), "Demolish"},   {CostKey(8), "Level"},
    {CostKey(9), "Raise"},      {CostKey(10), "Lower"},     {CostKey(11), "Water"},     {CostKey(12), "Tree"},
    {CostKey(13), "Buy Land"},  {CostKey(14), "Sell Land"}, {CostKey(15), "Light Res"}, {CostKey(16), "Dense Res"},
    {CostKey(17), "Light Com"}, {CostKey(18), "Dense Com"}, {CostKey(19), "Light Ind"}, {CostKey(20), "Dense Ind"},
    {CostKey(21), "Subway"},    {CostKey(22), "Pipes"},     {CostKey(23), "Air Port"},  {CostKey(24), "Sea Port"},
    {CostKey(25), "Dezone"},    {CostKey(26), "Sub To Rail"},
}};

// These follow the 26 commands in the file, so Hydro is at offset 104 and Wind at 108. The ids are
// not in rising order; sorting the rows would move costs to other buildings in the file.
const std::array<Entry, 37> kBuildingEntries = {{
    {CostKey(27, 198), "Hydro"},           {CostKey(27, 200), "Wind"},
    {CostKey(27, 201), "Gas"},             {CostKey(27, 202), "Oil"},
    {CostKey(27, 203), "Nuke"},            {CostKey(27, 204), "Solar"},
    {CostKey(27, 205), "Micro"},           {CostKey(27, 206), "Fusion"},
    {CostKey(27, 207), "Coal"},            {CostKey(27, 251), "Dozidore Arco"},
    {CostKey(27, 252), "Forest Arco"},     {CostKey(27, 253), "Varad"},
    {CostKey(27, 254), "Launch Arco"},     {CostKey(27, 255), "Dome"},
    {CostKey(27, 208), "City Hall"},       {CostKey(27, 212), "Museum"},
    {CostKey(27, 243), "Mayor's House"},   {CostKey(27, 219), "Statue"},
    {CostKey(27, 209), "Hospital"},        {CostKey(27, 210), "Police"},
    {CostKey(27, 211), "Fire"},            {CostKey(27, 213), "Big Park"},
    {CostKey(27, 13), "Small Park"},       {CostKey(27, 215), "Stadium"},
    {CostKey(27, 248), "Marina"},          {CostKey(27, 218), "Zoo"},
    {CostKey(27, 214), "School"},          {CostKey(27, 216), "Prison"},
    {CostKey(27, 217), "College"},         {CostKey(27, 245), "Library"},
    {CostKey(27, 236), "Bus Station"},     {CostKey(27, 233), "Subway Station"},
    {CostKey(27, 237), "Rail Station"},    {CostKey(27, 244), "Water Treatment"},
    {CostKey(27, 220), "Water Pump"},      {CostKey(27, 235), "Water Tower"},
    {CostKey(27, 250), "Desalinization"},
}};

std::string FileBytes(const CostTable& table) {
  std::string out;
  out.reserve(CostTable::kFileBytes);
  // Writes byte by byte in little-endian order, whatever the machine's own order: a cost of 100
  // becomes 64 00 00 00 in hex.
  auto put = [&](uint32_t key) {
    uint8_t b[4];
    bytes::StoreLE32(b, uint32_t(table.Get(key)));
    out.append(reinterpret_cast<const char*>(b), 4);
  };
  for (const Entry& e : kCommandEntries) put(e.key);
  for (const Entry& e : kBuildingEntries) put(e.key);
  return out;
}

std::optional<int32_t> ParseCost(const std::string& text) {
  size_t i = 0, end = text.size();
  while (i < end && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  while (end > i && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  // One plus sign is accepted after the blanks are trimmed, so " +250 " gives 250, while "+" alone
  // and "+ 5" give nothing. A minus is not a digit and fails in the loop.
  if (i < end && text[i] == '+') ++i;
  if (i == end) return std::nullopt;
  int64_t v = 0;
  for (; i < end; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
    v = v * 10 + (text[i] - '0');
    // Checked after every digit, so the 64-bit value cannot overflow however long the text is;
    // 2147483647 passes and 2147483648 is refused.
    if (v > std::numeric_limits<int32_t>::max()) return std::nullopt;
  }
  return int32_t(v);
}

}  // namespace costdb

using namespace costdb;

void CCostDatabaseDlg::OnInit(Dialog& d) {
  d.ClearItems(kCommands);
  d.ClearItems(kBuildings);
  // The key travels as the row's item data, so ShowCost and Apply need no match between row number
  // and array index.
  for (const Entry& e : kCommandEntries) d.AddItem(kCommands, e.name, e.key);
  for (const Entry& e : kBuildingEntries) d.AddItem(kBuildings, e.name, e.key);
  d.Enable(kApply, false);
}

void CCostDatabaseDlg::ShowCost(Dialog& d, int list, int other) {
  const int sel = d.GetSel(list);
  if (sel >= 0) {
    // At most one of the two lists keeps a selection; Apply relies on this, since it looks at the
    // commands first.
    d.SetSel(other, -1);
    const int32_t cost = m_table ? m_table->Get(uint32_t(d.ItemData(list, sel))) : 0;
    d.SetText(kCost, std::to_string(cost));
  }
  // Comes after SetText, so Apply ends up off even if filling the field counted as a change. Only
  // a later edit turns it on.
  d.Enable(kApply, false);
}

void CCostDatabaseDlg::Apply(Dialog& d) {
  int list = kCommands;
  int sel = d.GetSel(kCommands);
  if (sel < 0) {
    list = kBuildings;
    sel = d.GetSel(kBuildings);
  }
  if (sel < 0 || m_table == nullptr) return;
  const std::optional<int32_t> cost = ParseCost(d.GetText(kCost));
  // Goes off for a refused cost too: the typed text stays, the table is untouched, and the next
  // edit enables the button again.
  d.Enable(kApply, false);
  if (!cost) {
    // A cost below 0 would pay the player for building.
    Box("A cost is a whole number of dollars, 0 or more.", "Cost Database", plat::ui::Buttons::kOk);
    return;
  }
  m_table->Set(uint32_t(d.ItemData(list, sel)), *cost);
}

void CCostDatabaseDlg::Save() {
  // Without a message box function Box answers No, so nothing is written unconfirmed. Text typed
  // but not applied is not in the table and so not in the file.
  if (Box("Confirm Save Cost DB?", "Save", plat::ui::Buttons::kYesNo) != plat::ui::kIdYes || m_table == nullptr) return;
  std::string error;
  const std::filesystem::path file = m_folder.empty() ? std::filesystem::path("cost.db") : m_folder / "cost.db";
  if (!plat::WriteFileAtomic(file, FileBytes(*m_table), &error)) {
    Box("The cost table was not saved: " + error, "Save", plat::ui::Buttons::kOk);
  }
}

// A listed control's other notifications end here and do not reach the base handler.
void CCostDatabaseDlg::OnCommand(Dialog& d, int id, Notify how) {
  switch (id) {
    case kCommands:
      if (how == Notify::kSelChange) ShowCost(d, kCommands, kBuildings);
      return;
    case kBuildings:
      if (how == Notify::kSelChange) ShowCost(d, kBuildings, kCommands);
      return;
    case kCost:
      if (how == Notify::kChange) d.Enable(kApply, true);
      return;
    case kApply:
      if (how == Notify::kClicked) Apply(d);
      return;
    case kSave:
      if (how == Notify::kClicked) Save();
      return;
    case plat::ui::kIdOk:
      return;  // Enter does not close it
    default: DialogHandler::OnCommand(d, id, how); return;
  }
}
