// The audio page: the handset's playback volume, Skype's microphone mute, and
// the sound devices of Skype and of Windows.
#include "audio/audio_state.h"
#include "audio/handset_volume.h"
#include "settings/page_logic.h"
#include "settings/pages_win.h"
#include "app/shared_state.h"

namespace tl {

// Binds the page's control members to the dialog; the other methods use those members, so an
// exchange must run before any of them. Only the mute box carries a value here. The lists and the
// slider are read and set directly by the code that needs them.
void CPageSetAudio::DoDataExchange(bool save) {
  m_listPlayback.Attach(hwnd_, IDC_AUDIO_WINDOWS_OUT);
  m_listRecord.Attach(hwnd_, IDC_AUDIO_WINDOWS_IN);
  m_listRinger.Attach(hwnd_, IDC_AUDIO_SKYPE_RINGER);
  m_listOut.Attach(hwnd_, IDC_AUDIO_SKYPE_OUT);
  m_listIn.Attach(hwnd_, IDC_AUDIO_SKYPE_IN);
  m_sliderVolume.Attach(hwnd_, IDC_AUDIO_VOLUME_SLIDER);
  m_checkMute.Attach(hwnd_, IDC_AUDIO_MUTE);
  if (save)
    m_nMute = m_checkMute.Checked();
  else
    m_checkMute.SetCheck(m_nMute);
}

BOOL CPageSetAudio::OnInitDialog() {
  DialogPage::OnInitDialog();
  // The range must come before SetPos, since a trackbar confines its position to the range in
  // force.
  m_sliderVolume.SetRangeMax(65535, true);
  Refresh(true);
  CHandsetVolume* mixer = CurrentHandsetVolume();
  // The slider is upside down: volume 65535 gives position 0, volume 0 gives 65535. Without a
  // mixer the -1 gives 65536, just past the silent end.
  m_sliderVolume.SetPos(65535 - (mixer ? mixer->GetVolume() : -1), true);
  SelectSoundMapper();
  SelectHandsetDevice();
  Relabel();
  return TRUE;
}

// Emptying the lists first keeps a repeated call from doubling the entries, but drops the
// selections too, so the caller must select again. Only the three Skype lists get the default
// entry.
void CPageSetAudio::FillDeviceLists() {
  if (!HasWindow()) return;
  gui::ComboBox* all[] = {&m_listPlayback, &m_listRecord, &m_listRinger, &m_listOut, &m_listIn};
  for (gui::ComboBox* list : all) list->ResetContent();
  m_listRinger.AddString(cfg::kDefaultSoundDevice);
  m_listOut.AddString(cfg::kDefaultSoundDevice);
  m_listIn.AddString(cfg::kDefaultSoundDevice);
  for (const std::u16string& name : MixerDeviceNames())
    for (gui::ComboBox* list : all) list->AddString(name);
}

void CPageSetAudio::SelectSoundMapper() {
  std::u16string playback, record;
  if (!ReadSoundMapper(&playback, &record)) return;
  // A value that is absent selects nothing new.
  if (!playback.empty()) m_listPlayback.SelectString(0, playback);
  if (!record.empty()) m_listRecord.SelectString(0, record);
}

void CPageSetAudio::SelectHandsetDevice() {
  const std::u16string device = Audio.HandsetAudioDevice;
  if (device.empty()) return;
  m_listIn.SelectString(0, device);
  m_listOut.SelectString(0, device);
  m_listRinger.SelectString(0, device);
}

// Needs filled lists, as it can select only entries that are present.
void CPageSetAudio::LoadSelections() {
  if (!HasWindow()) return;
  SelectSoundMapper();
  const StoredDeviceChoices stored = ReadStoredDeviceChoices();
  struct Pick {
    gui::ComboBox* list;
    const std::u16string* text;
  } picks[] = {{&m_listOut, &stored.audioOut}, {&m_listIn, &stored.audioIn}, {&m_listRinger, &stored.ringer}};
  for (const Pick& p : picks) {
    // Falls back to the default entry when nothing is stored or the stored device is no longer in
    // the list.
    if (p.text->empty() || p.list->SelectString(0, *p.text) < 0) p.list->SelectString(0, cfg::kDefaultSoundDevice);
  }
}

void CPageSetAudio::Refresh(bool full) {
  if (!HasWindow()) return;
  if (full) {
    FillDeviceLists();
    LoadSelections();
    // Comes last so that the handset's device, when known, overrides the stored choices in the
    // Skype lists. A partial refresh leaves this out and shows the stored ones.
    SelectHandsetDevice();
  } else {
    LoadSelections();
  }
}

void CPageSetAudio::Relabel() {
  // Index -1 would make the text id 100 too low, 10052 for the first label.
  if (!HasWindow() || App.LanguageIndex == -1) return;
  const int ids[] = {IDC_AUDIO_VOLUME_GROUP,      IDC_AUDIO_OUT_LABEL,          IDC_AUDIO_IN_LABEL,
                     IDC_AUDIO_MUTE,              IDC_AUDIO_SKYPE_GROUP,        IDC_AUDIO_SKYPE_OUT_LABEL,
                     IDC_AUDIO_SKYPE_IN_LABEL,    IDC_AUDIO_SKYPE_RINGER_LABEL, IDC_AUDIO_WINDOWS_GROUP,
                     IDC_AUDIO_WINDOWS_OUT_LABEL, IDC_AUDIO_WINDOWS_IN_LABEL};
  // The ids array follows the order of the string ids, 10152 to 10162, so a control inserted in
  // the middle shifts the text of those after it.
  unsigned base = 10152;
  for (int id : ids) {
    gui::Control c;
    c.Attach(hwnd_, id);
    c.SetText(SheetLocalText(base++));
  }
}

void CPageSetAudio::OnCommand(int id, int code, HWND) {
  if (code == CBN_SELCHANGE) {
    switch (id) {
      case IDC_AUDIO_WINDOWS_OUT: {
        std::u16string text = m_listPlayback.SelectedText();
        // With no entry selected nothing is written to the registry.
        if (m_listPlayback.CurSel() < 0) return;
        StorePlayback(text);
        m_listPlayback.SelectString(0, text);
        return;
      }
      case IDC_AUDIO_WINDOWS_IN: {
        std::u16string text = m_listRecord.SelectedText();
        if (m_listRecord.CurSel() < 0) return;
        StoreRecord(text);
        m_listRecord.SelectString(0, text);
        return;
      }
      case IDC_AUDIO_SKYPE_OUT: SendSkypeDevice(SkypeDevice::Out, m_listOut.SelectedText()); return;
      case IDC_AUDIO_SKYPE_IN: SendSkypeDevice(SkypeDevice::In, m_listIn.SelectedText()); return;
      case IDC_AUDIO_SKYPE_RINGER: SendSkypeDevice(SkypeDevice::Ringer, m_listRinger.SelectedText()); return;
    }
    return;
  }
  if (code == BN_CLICKED && id == IDC_AUDIO_MUTE) {
    // Brings the box's new state into m_nMute before it is applied.
    UpdateData(true);
    ApplyMuteBox(m_nMute != 0);
  }
  // 1106 (hidden) does nothing.
}

void CPageSetAudio::OnNotify(NMHDR* header) {
  // Acts when the mouse lets go of the slider, so one drag makes one volume change.
  if (header->idFrom == IDC_AUDIO_VOLUME_SLIDER && header->code == NM_RELEASEDCAPTURE) {
    ApplyVolumeSlider(m_sliderVolume.Pos());
    UpdateData(true);
  }
}

}  // namespace tl
