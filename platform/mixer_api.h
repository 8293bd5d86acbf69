// IMixerApi: the few WINMM mixer and wave-output calls that the handset
// volume object and the audio page need, one to one, so that the device search
// and the line set-up can run against a fake mixer in native tests. Sys.mixer
// is the WINMM one in the product (platform/win32/mixer_api_win.cpp), else the
// default of platform.h: a system without mixer devices.
//
// Results are MMRESULT codes: 0 (MMSYSERR_NOERROR) for success, anything else
// for failure. Handles are opaque; 0 is "none".
#pragma once

#include <cstdint>
#include <vector>

#include "platform/platform.h"

namespace tl {

using MixerHandle = std::uintptr_t;

constexpr std::uint32_t kMixerComponentSrcWaveOut = 0x1008;     // MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT
constexpr std::uint32_t kMixerControlVolume = 0x50030001;       // MIXERCONTROL_CONTROLTYPE_VOLUME
constexpr std::uint32_t kMixerControlMute = 0x20010002;         // MIXERCONTROL_CONTROLTYPE_MUTE
constexpr std::uint32_t kMixerControlSingleSelect = 0x70010000;  // MIXERCONTROL_CONTROLTYPE_SINGLESELECT
constexpr std::uint32_t kMixerControlMux = 0x70010001;           // MIXERCONTROL_CONTROLTYPE_MUX
constexpr std::uint32_t kMixerControlMultipleSelect = 0x71010000;  // MIXERCONTROL_CONTROLTYPE_MULTIPLESELECT
constexpr std::uint32_t kMixerControlMixer = 0x71010001;         // MIXERCONTROL_CONTROLTYPE_MIXER
constexpr std::uint32_t kMixerControlDisabled = 0x80000000;      // MIXERCONTROL_CONTROLF_DISABLED
constexpr std::uint32_t kMixerControlMultiple = 0x00000002;      // MIXERCONTROL_CONTROLF_MULTIPLE
constexpr std::uint32_t kMixerControlUniform = 0x00000001;       // MIXERCONTROL_CONTROLF_UNIFORM
constexpr unsigned kMmNoError = 0;
constexpr unsigned kMmError = 1;  // MMSYSERR_ERROR
constexpr unsigned kMmControlChange = 0x3D1;  // MM_MIXM_CONTROL_CHANGE

// What a line query returns (MIXERLINEW, the fields used).
struct MixerLine {
  std::uint32_t lineId = 0;
  std::uint32_t channels = 0;
  std::uint32_t controls = 0;       // number of controls on the line
  char16_t targetName[32] = {};     // Target.szPname: up to 31 characters
};

// One control record (MIXERCONTROLW, the fields used).
struct MixerControl {
  std::uint32_t controlId = 0;
  std::uint32_t type = 0;
  std::uint32_t flags = 0;
  std::uint32_t items = 0;          // cMultipleItems
  std::uint32_t minimum = 0, maximum = 0, steps = 0;
};

class IMixerApi {
 public:
  virtual ~IMixerApi() = default;
  // mixerGetNumDevs.
  virtual unsigned DeviceCount() = 0;
  // mixerGetDevCapsW: the device's product name (up to 31 characters).
  virtual unsigned DeviceName(unsigned id, char16_t name[32]) = 0;
  // waveOutOpen(WAVE_MAPPER, 16-bit stereo PCM at 22050 Hz, no callback),
  // mixerGetID of the open wave handle, waveOutClose. Fails when either fails.
  virtual unsigned CheckWaveMapper(std::uint32_t* mixerId) = 0;
  // Registers "Wave Output Volume Msg Wnd Class" and creates the hidden,
  // disabled pop-up "Wave Output Volume Msg Wnd" (no size, no parent) whose
  // procedure passes MM_MIXM_CONTROL_CHANGE to NotifyMixerControlChange.
  // Returns 0 when it could not be created.
  virtual WindowHandle CreateNotifyWindow() = 0;
  virtual void DestroyNotifyWindow(WindowHandle window) = 0;
  // mixerOpen(id) with CALLBACK_WINDOW to `window`.
  virtual unsigned Open(unsigned id, WindowHandle window, MixerHandle* mixer) = 0;
  virtual void Close(MixerHandle mixer) = 0;
  // mixerGetLineInfoW by component type.
  virtual unsigned LineByComponent(MixerHandle mixer, std::uint32_t componentType, MixerLine* line) = 0;
  // mixerGetLineControlsW by type (one control).
  virtual unsigned ControlByType(MixerHandle mixer, std::uint32_t lineId, std::uint32_t controlType,
                                 MixerControl* control) = 0;
  // mixerGetLineControlsW, all controls of the line.
  virtual unsigned AllControls(MixerHandle mixer, std::uint32_t lineId, std::uint32_t count,
                               std::vector<MixerControl>* controls) = 0;
  // mixerGetControlDetailsW / mixerSetControlDetails with one 4-byte unsigned
  // value per channel and item (`channels` x `items` values; items is 0 for
  // a control without multiple items).
  virtual unsigned GetValues(MixerHandle mixer, std::uint32_t controlId, std::uint32_t channels,
                             std::uint32_t items, std::uint32_t* values) = 0;
  virtual unsigned SetValues(MixerHandle mixer, std::uint32_t controlId, std::uint32_t channels,
                             std::uint32_t items, const std::uint32_t* values) = 0;
};

// Called by the hidden window's procedure for MM_MIXM_CONTROL_CHANGE, with the
// control id from lParam; passes it on to the notified volume object, if any
// (audio/handset_volume.cpp).
void NotifyMixerControlChange(std::uint32_t controlId);

}  // namespace tl
