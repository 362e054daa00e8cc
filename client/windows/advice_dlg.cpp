/*
 * Turns the number of a pressed Advice button into a line of text and a picture, both set once in
 * OnInit; a topic outside 1200 to 1207 leaves the box as it is.
 */
#include "client/windows/advice_dlg.h"

#include "client/core/client_city.h"

using plat::ui::Dialog;

CAdviceDlg::CAdviceDlg(const MoneyLinks& links, int topic, const BudgetRecord* rows)
    : m_links(links), m_topic(topic), m_rows(rows) {}

int32_t CAdviceDlg::AdviceId(CClientCity& city, CPlayer* player, int topic, const BudgetRecord* rows) {
  switch (topic) {
    case 1200: return city.GetTaxAdvice(player, rows);
    case 1201: return city.GetOrdinanceAdvice(player, rows);
    case 1202: return city.GetBondAdvice(player, rows);
    case 1203: return city.GetPoliceAdvice(player, rows);
    case 1204: return city.GetFireAdvice(player, rows);
    case 1205: return city.GetHospitalAdvice(player, rows);
    case 1206: return city.GetEducationAdvice(player, rows);
    case 1207: return city.GetTransportAdvice(player, rows);
    default: return 0;
  }
}

void CAdviceDlg::OnInit(Dialog& d) {
  if (m_topic < 1200 || m_topic > 1207) return;
  if (m_links.adviceCity) {
    // Held until the text is set, so the month's simulation cannot change the figures while the
    // advice is chosen.
    PlayerEdit edit(m_links);
    d.SetText(advice::kText, CClientCity::AdviceText(AdviceId(*m_links.adviceCity, m_links.player, m_topic, m_rows)));
  }
  // The pictures follow the topics in order: topic 1203 loads picture 166.
  m_picture = LoadFramePicture(m_links.dataDir, std::to_string(163 + (m_topic - 1200)));
  if (m_picture.width > 0) {
    // Unscaled at (15, 15).
    d.SetControlRect(advice::kPicture, {15, 15, 15 + m_picture.width, 15 + m_picture.height});
  }
}

void CAdviceDlg::OnPaint(Dialog&, int id, plat::ui::Painter& p, int, int) {
  if (id == advice::kPicture && m_picture.width > 0) p.Picture(0, 0, m_picture);
}
