// CHandsetVolume: finds the handset's USB sound device among the system's
// mixers, remembers its product name in Audio.HandsetAudioDevice (Skype's
// audio is routed to it by name), and reads and sets the playback volume of
// its wave-output line.
//
// The tray frame keeps the newest object and replaces it on every handset
// arrival and removal. A replaced object is released (its mixer closed, its
// window destroyed) unless it still receives the mixer's notifications; only
// the newest is used. Every operation
// checks the object's state bytes, so an object whose search failed can always
// be called: GetVolume gives -1 and SetVolume does nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/mixer_api.h"

namespace tl {

class CHandsetVolume {
 public:
  using ChangeCallback = void (*)(std::uint32_t volume, std::uint32_t value);

  // Runs the device search and, when it succeeds, the line set-up.
  CHandsetVolume();
  // Closes the mixer and destroys the window when the search had opened them.
  virtual ~CHandsetVolume();
  CHandsetVolume(const CHandsetVolume&) = delete;
  CHandsetVolume& operator=(const CHandsetVolume&) = delete;

  virtual int IsUsable();
  // Mute controls to 0 and every item of every list control to 1 (and the
  // opposite). Nothing in the program calls them.
  virtual void SwitchLineOn();
  virtual void SwitchLineOff();
  virtual std::uint32_t GetStepCount();  // -1 when not usable
  virtual std::uint32_t GetMinimum();
  virtual std::uint32_t GetMaximum();
  // The first channel's volume, or -1.
  virtual std::int32_t GetVolume();
  // Every channel to `volume`; nothing when unusable or out of bounds.
  virtual void SetVolume(std::uint32_t volume);
  virtual void SetChangeCallback(ChangeCallback callback, std::uint32_t value);

  // A control-change notification from the mixer (the notified object only).
  void OnControlChange(std::uint32_t controlId);

  std::uint8_t m_bFound = 0;
  std::uint8_t m_bReady = 0;
  std::uint8_t m_bUsable = 0;
  std::uint32_t m_uMixerId = 0;
  MixerHandle m_hMixer = 0;
  std::uint32_t m_uLineId = 0;
  std::uint32_t m_uControlId = 0;
  std::int32_t m_nChannels = 0;
  WindowHandle m_hNotifyWnd = 0;
  std::uint32_t m_uMinimum = 0xFFFFFFFFu, m_uMaximum = 0xFFFFFFFFu;
  std::uint32_t m_uSteps = 0;
  ChangeCallback m_pfnChange = nullptr;
  std::uint32_t m_uChangeValue = 0;

 private:
  bool SearchDevice();
  bool SetUpLine();
  void SwitchLine(bool on);
};

// Creates a new mixer object and makes it the current one (the frame's
// m_pMixer at construction and on every handset arrival and removal). The
// object is owned here. Every older object is released, except the notified
// one (below); so callers take the current object afresh and never keep a
// pointer to one across a message.
CHandsetVolume* CreateHandsetVolume();
// The newest object made by CreateHandsetVolume, or null before the first.
CHandsetVolume* CurrentHandsetVolume();
// The newest object whose device search succeeded (and whose line set-up did
// not fail); it receives the mixer's change notifications. Null when none.
CHandsetVolume* NotifiedHandsetVolume();
// The number of objects alive (one or two: the current and the notified one).
std::size_t LiveHandsetVolumes();

}  // namespace tl
