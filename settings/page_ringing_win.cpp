// The ringing page: how an incoming call and a key press sound.
#include "app/shared_state.h"
#include "settings/page_logic.h"
#include "settings/pages_win.h"

namespace tl {

// Fills the two radio groups from the stored settings when the dialog opens, then applies each
// radio click or slider release at once, with no separate save step. The two ring members carry a
// choice between the radio buttons and the apply functions. Slider positions have no such member:
// they are read straight from the controls, which this exchange attaches.
void CPageSetRinging::DoDataExchange(bool save) {
  m_sliderFreq.Attach(hwnd_, IDC_RING_BUZZ_FREQ);
  m_sliderFreq1.Attach(hwnd_, IDC_RING_BUZZ_FREQ1);
  m_sliderTime.Attach(hwnd_, IDC_RING_BUZZ_TIME);
  gui::RadioGroup incoming, keyPress;
  incoming.Attach(hwnd_, IDC_RING_INCOMING_SPEAKER);
  keyPress.Attach(hwnd_, IDC_RING_KEY_SPEAKER);
  if (save) {
    m_nIncomingRing = incoming.Value();
    m_nKeyPressRing = keyPress.Value();
  } else {
    incoming.SetValue(m_nIncomingRing);
    keyPress.SetValue(m_nKeyPressRing);
  }
}

BOOL CPageSetRinging::OnInitDialog() {
  DialogPage::OnInitDialog();
  // The sliders are attached only in DoDataExchange, so these calls rely on the base OnInitDialog
  // having run an exchange.
  m_sliderFreq.SetRange(2, 40, true);
  m_sliderFreq1.SetRange(2, 40, true);
  m_sliderTime.SetRange(5, 15, true);
  RingingSettings s = LoadRingingSettings();
  m_nIncomingRing = s.incoming;
  m_nKeyPressRing = s.keyPress;
  UpdateData(false);
  if (App.LanguageIndex != -1) Relabel();
  return TRUE;
}

void CPageSetRinging::Relabel() {
  // A page not yet opened is skipped here; OnInitDialog relabels it once its window exists.
  if (!HasWindow()) return;
  const struct {
    int id;
    unsigned base;
  } labels[] = {{IDC_RING_INCOMING_LABEL, 10169}, {IDC_RING_INCOMING_SPEAKER, 10170},
                {IDC_RING_INCOMING_BUZZER, 10171}, {IDC_RING_INCOMING_NONE, 10172},
                {IDC_RING_KEY_LABEL, 10173},       {IDC_RING_KEY_BUZZER, 10174},
                {IDC_RING_KEY_NONE, 10175}};
  for (const auto& l : labels) {
    gui::Control c;
    c.Attach(hwnd_, l.id);
    c.SetText(SheetLocalText(l.base));
  }
}

void CPageSetRinging::OnCommand(int id, int code, HWND) {
  if (code != BN_CLICKED) return;
  switch (id) {
    case IDC_RING_INCOMING_SPEAKER:
    case IDC_RING_INCOMING_BUZZER:
    case IDC_RING_INCOMING_NONE:
      // Brings the clicked button into the member first; otherwise the previous choice would be
      // applied.
      UpdateData(true);
      ApplyIncomingRing(m_nIncomingRing);
      break;
    case IDC_RING_KEY_SPEAKER:
    case IDC_RING_KEY_BUZZER:
    case IDC_RING_KEY_NONE:
      UpdateData(true);
      ApplyKeyPressRing(m_nKeyPressRing);
      break;
  }
}

void CPageSetRinging::OnNotify(NMHDR* header) {
  // A trackbar sends this when a mouse drag ends, so positions passed on the way are not applied.
  if (header->code != NM_RELEASEDCAPTURE) return;
  BuzzerSlider which;
  switch (header->idFrom) {
    case IDC_RING_BUZZ_FREQ: which = BuzzerSlider::Freq; break;
    case IDC_RING_BUZZ_FREQ1: which = BuzzerSlider::Freq1; break;
    case IDC_RING_BUZZ_TIME: which = BuzzerSlider::Time; break;
    default: return;
  }
  ApplyBuzzerSliders(which, m_sliderFreq.Pos(), m_sliderFreq1.Pos(), m_sliderTime.Pos());
}

}  // namespace tl
