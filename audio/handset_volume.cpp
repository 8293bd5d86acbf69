#include "audio/handset_volume.h"

#include <memory>
#include <vector>

#include "app/shared_state.h"
#include "audio/audio_state.h"
#include "core/text.h"
#include "core/trace.h"

namespace tl {

namespace {

void IgnoreChange(std::uint32_t, std::uint32_t) {}

bool IsListControl(std::uint32_t type) {
  return type == kMixerControlSingleSelect || type == kMixerControlMux || type == kMixerControlMultipleSelect ||
         type == kMixerControlMixer;
}

}  // namespace

CHandsetVolume::CHandsetVolume() {
  m_bFound = SearchDevice() ? 1 : 0;
  if (!m_bFound) return;
  Audio.Notified = this;
  if (!SetUpLine()) {
    Sys.mixer->Close(m_hMixer);
    Sys.mixer->DestroyNotifyWindow(m_hNotifyWnd);
    m_hMixer = 0;
    m_hNotifyWnd = 0;
    m_bFound = 0;
    m_bReady = 0;
    Audio.Notified = nullptr;
  }
}

CHandsetVolume::~CHandsetVolume() {
  if (Audio.Notified == this) Audio.Notified = nullptr;
  if (Audio.Current == this) Audio.Current = nullptr;
  if (!m_bFound) return;  // a failed search or set-up has released both already
  Sys.mixer->Close(m_hMixer);
  Sys.mixer->DestroyNotifyWindow(m_hNotifyWnd);
}

// The handset's sound device is a USB audio device whose product name begins
// with "SKYPE PHONE" or "USB"; the first mixer in id order that matches wins.
// Without a match the default mixer 0 is used for the volume, and the name
// found by an earlier search stays.
bool CHandsetVolume::SearchDevice() {
  IMixerApi* api = Sys.mixer;
  if (api->DeviceCount() == 0) return false;
  std::uint32_t waveMixer = 0;
  if (unsigned r = api->CheckWaveMapper(&waveMixer); r != kMmNoError) {
    Trace("MIXER: no default wave output (%u)\n", r);
    return false;
  }
  m_hNotifyWnd = api->CreateNotifyWindow();
  if (!m_hNotifyWnd) {
    Trace("MIXER: no notification window\n");
    return false;
  }

  const unsigned count = api->DeviceCount();
  for (unsigned id = 0; id < count; ++id) {
    MixerHandle mixer = 0;
    if (unsigned r = api->Open(id, m_hNotifyWnd, &mixer); r != kMmNoError) {
      Trace("MIXER: mixer %u cannot be opened (%u)\n", id, r);
      api->DestroyNotifyWindow(m_hNotifyWnd);
      m_hNotifyWnd = 0;
      return false;
    }
    MixerLine line;
    // A mixer without a wave-output line (a capture device listed before
    // the handset) ends the search: the volume cannot be controlled then.
    if (unsigned r = api->LineByComponent(mixer, kMixerComponentSrcWaveOut, &line); r != kMmNoError) {
      Trace("MIXER: mixer %u has no wave-output line (%u)\n", id, r);
      api->Close(mixer);
      api->DestroyNotifyWindow(m_hNotifyWnd);
      m_hNotifyWnd = 0;
      return false;
    }
    line.targetName[31] = 0;
    if (TextEqualsN(line.targetName, u"SKYPE PHONE", 11) || TextEqualsN(line.targetName, u"USB", 3)) {
      {
        // The UI loop's audio routing reads the name under the lock.
        StateGuard guard(StateLock);
        TextCopy(Audio.HandsetAudioDevice, line.targetName);
      }
      m_hMixer = mixer;
      m_uMixerId = id;
      Trace("MIXER: handset sound device %u \"%s\"\n", id, Utf16ToUtf8(line.targetName).c_str());
      return true;
    }
    api->Close(mixer);
  }

  MixerHandle mixer = 0;
  if (api->Open(0, m_hNotifyWnd, &mixer) != kMmNoError) {
    api->DestroyNotifyWindow(m_hNotifyWnd);
    m_hNotifyWnd = 0;
    return false;
  }
  MixerLine line;
  if (api->LineByComponent(mixer, kMixerComponentSrcWaveOut, &line) != kMmNoError) {
    api->Close(mixer);
    api->DestroyNotifyWindow(m_hNotifyWnd);
    m_hNotifyWnd = 0;
    return false;
  }
  m_hMixer = mixer;
  m_uMixerId = 0;
  return true;
}

bool CHandsetVolume::SetUpLine() {
  if (!m_bFound) return false;
  IMixerApi* api = Sys.mixer;
  MixerLine line;
  if (api->LineByComponent(m_hMixer, kMixerComponentSrcWaveOut, &line) != kMmNoError) return false;
  m_uLineId = line.lineId;
  m_nChannels = static_cast<std::int32_t>(line.channels);
  MixerControl control;
  if (api->ControlByType(m_hMixer, m_uLineId, kMixerControlVolume, &control) == kMmNoError) {
    if (!(control.flags & kMixerControlDisabled)) m_bUsable = 1;
    m_uControlId = control.controlId;
    m_uMinimum = control.minimum;
    m_uMaximum = control.maximum;
    m_uSteps = control.steps;
  }
  SetChangeCallback(IgnoreChange, 1000);
  m_bReady = 1;
  Trace("MIXER: line %u, %d channels, volume control %u %s, %u to %u\n", m_uLineId, m_nChannels, m_uControlId,
        m_bUsable ? "usable" : "unusable", m_uMinimum, m_uMaximum);
  return true;
}

int CHandsetVolume::IsUsable() { return m_bUsable; }

void CHandsetVolume::SwitchLine(bool on) {
  if (!m_bReady) return;
  IMixerApi* api = Sys.mixer;
  MixerLine line;
  if (api->LineByComponent(m_hMixer, kMixerComponentSrcWaveOut, &line) != kMmNoError) return;
  std::vector<MixerControl> controls;
  if (line.controls == 0 || api->AllControls(m_hMixer, m_uLineId, line.controls, &controls) != kMmNoError) return;
  const std::uint32_t channels = m_nChannels > 0 ? static_cast<std::uint32_t>(m_nChannels) : 1;
  for (const MixerControl& c : controls) {
    if (c.type == kMixerControlMute) {
      std::vector<std::uint32_t> values(channels, on ? 0u : 1u);
      api->SetValues(m_hMixer, c.controlId, channels, 0, values.data());
    } else if (IsListControl(c.type) && c.items > 0) {
      // List controls are set per item; a uniform control has one channel.
      const std::uint32_t ch = (c.flags & kMixerControlUniform) ? 1 : channels;
      std::vector<std::uint32_t> values(static_cast<std::size_t>(ch) * c.items, on ? 1u : 0u);
      api->SetValues(m_hMixer, c.controlId, ch, c.items, values.data());
    }
  }
}

void CHandsetVolume::SwitchLineOn() { SwitchLine(true); }
void CHandsetVolume::SwitchLineOff() { SwitchLine(false); }

std::uint32_t CHandsetVolume::GetStepCount() { return m_bUsable ? m_uSteps : 0xFFFFFFFFu; }
std::uint32_t CHandsetVolume::GetMinimum() { return m_bUsable ? m_uMinimum : 0xFFFFFFFFu; }
std::uint32_t CHandsetVolume::GetMaximum() { return m_bUsable ? m_uMaximum : 0xFFFFFFFFu; }

std::int32_t CHandsetVolume::GetVolume() {
  if (!m_bUsable || m_nChannels <= 0) return -1;
  IMixerApi* api = Sys.mixer;
  std::vector<std::uint32_t> values(static_cast<std::size_t>(m_nChannels), 0);
  if (api->GetValues(m_hMixer, m_uControlId, static_cast<std::uint32_t>(m_nChannels), 0, values.data()) !=
      kMmNoError)
    return -1;
  return static_cast<std::int32_t>(values[0]);
}

void CHandsetVolume::SetVolume(std::uint32_t volume) {
  if (!m_bUsable || m_nChannels <= 0) return;
  IMixerApi* api = Sys.mixer;
  if (volume < m_uMinimum || volume > m_uMaximum) return;
  std::vector<std::uint32_t> values(static_cast<std::size_t>(m_nChannels), volume);
  if (unsigned r = api->SetValues(m_hMixer, m_uControlId, static_cast<std::uint32_t>(m_nChannels), 0, values.data()))
    Trace("MIXER: volume %u not set (%u)\n", volume, r);
}

void CHandsetVolume::SetChangeCallback(ChangeCallback callback, std::uint32_t value) {
  m_pfnChange = callback;
  m_uChangeValue = value;
}

void CHandsetVolume::OnControlChange(std::uint32_t controlId) {
  if (controlId != m_uControlId) return;
  std::int32_t volume = GetVolume();
  if (volume != -1 && m_pfnChange) m_pfnChange(static_cast<std::uint32_t>(volume), m_uChangeValue);
}

void NotifyMixerControlChange(std::uint32_t controlId) {
  if (CHandsetVolume* target = Audio.Notified) target->OnControlChange(controlId);
}

namespace {
// The objects still alive: the current one, the notified one when that is an
// older object (a newer search failed), and nothing else once a new one has
// been made.
std::vector<std::unique_ptr<CHandsetVolume>>& Objects() {
  static std::vector<std::unique_ptr<CHandsetVolume>> objects;
  return objects;
}
}  // namespace

// Every user of a mixer object runs on the main thread and takes the current
// object afresh (CurrentHandsetVolume, the frame's m_pMixer right after this
// call), never keeping a pointer across a message; so the objects replaced
// here are no longer used. The notified object stays, because the mixer's
// notifications are passed to it.
CHandsetVolume* CreateHandsetVolume() {
  Objects().push_back(std::make_unique<CHandsetVolume>());
  CHandsetVolume* created = Objects().back().get();
  Audio.Current = created;
  std::erase_if(Objects(), [created](const std::unique_ptr<CHandsetVolume>& o) {
    return o.get() != created && o.get() != Audio.Notified;
  });
  return created;
}

CHandsetVolume* CurrentHandsetVolume() { return Audio.Current; }
CHandsetVolume* NotifiedHandsetVolume() { return Audio.Notified; }
std::size_t LiveHandsetVolumes() { return Objects().size(); }

void ReleaseHandsetVolumes() { Objects().clear(); }

}  // namespace tl
