// WINMM mixer calls behind IMixerApi, and the hidden window that receives the
// mixer's change notifications.
#include "platform/win32/mixer_api_win.h"

#include <windows.h>
#include <mmsystem.h>

#include <vector>

#include "core/text.h"

namespace tl {

namespace {

constexpr wchar_t kNotifyClass[] = L"Wave Output Volume Msg Wnd Class";
constexpr wchar_t kNotifyTitle[] = L"Wave Output Volume Msg Wnd";

// Runs on the thread that created the window, and only while that thread dispatches messages. For
// this message lParam carries the id of the changed control and wParam the mixer handle, which is
// not passed on.
LRESULT CALLBACK NotifyWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == MM_MIXM_CONTROL_CHANGE) {
    NotifyMixerControlChange(static_cast<std::uint32_t>(lParam));
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

HMIXER H(MixerHandle m) { return reinterpret_cast<HMIXER>(m); }
// The mixer functions take a general object handle; the MIXER_OBJECTF_HMIXER flag in each call
// tells them that this one is an open mixer.
HMIXEROBJ Obj(MixerHandle m) { return reinterpret_cast<HMIXEROBJ>(m); }

// The request for a control's unsigned values, one per channel and item.
MIXERCONTROLDETAILS ValueDetails(std::uint32_t controlId, std::uint32_t channels, std::uint32_t items,
                                 std::uint32_t* values) {
  MIXERCONTROLDETAILS d = {};
  d.cbStruct = sizeof d;
  d.dwControlID = controlId;
  d.cChannels = channels;
  d.cMultipleItems = items;
  // The size of one value, not of the whole array. The array must hold channels times items
  // values, with 0 items counting as one: 2 channels and 0 items need two values, 8 bytes.
  d.cbDetails = sizeof(MIXERCONTROLDETAILS_UNSIGNED);
  d.paDetails = values;
  return d;
}

// Takes the unsigned view of the bounds union, which suits controls whose values are read and
// written as unsigned numbers.
void FromControl(const MIXERCONTROLW& c, MixerControl* out) {
  out->controlId = c.dwControlID;
  out->type = c.dwControlType;
  out->flags = c.fdwControl;
  out->items = c.cMultipleItems;
  out->minimum = c.Bounds.dwMinimum;
  out->maximum = c.Bounds.dwMaximum;
  out->steps = c.Metrics.cSteps;
}

// Keeps no data of its own: the state lives in the mixer and window handles that callers pass back
// in. Results are the MMRESULT codes of the system, and the outputs of the device, line and
// control queries are filled only on success.
class WinMixerApi : public IMixerApi {
 public:
  unsigned DeviceCount() override { return mixerGetNumDevs(); }

  unsigned DeviceName(unsigned id, char16_t name[32]) override {
    MIXERCAPSW caps = {};
    MMRESULT r = mixerGetDevCapsW(id, &caps, sizeof caps);
    if (r == MMSYSERR_NOERROR) TextCopy(name, 32, reinterpret_cast<const char16_t*>(caps.szPname));
    return r;
  }

  // Finds the mixer behind the default output by briefly opening the wave mapper, since a mixer id
  // can be asked for through an open wave handle.
  unsigned CheckWaveMapper(std::uint32_t* mixerId) override {
    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = 22050;
    format.wBitsPerSample = 16;
    // Derived from the fields above: 2 channels of 16 bits make 4 bytes a frame, and 22050 frames
    // of 4 bytes make 88200 bytes a second. PCM formats must agree in these.
    format.nBlockAlign = 4;
    format.nAvgBytesPerSec = 88200;
    HWAVEOUT wave = nullptr;
    MMRESULT r = waveOutOpen(&wave, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL);
    if (r != MMSYSERR_NOERROR) return r;
    UINT id = 0;
    r = mixerGetID(reinterpret_cast<HMIXEROBJ>(wave), &id, MIXER_OBJECTF_HWAVEOUT);
    // Wine answers MMSYSERR_INVALHANDLE for a wave-mapper handle; the mapper
    // plays on wave device 0 there, so ask for that device's mixer instead.
    if (r == MMSYSERR_INVALHANDLE) r = mixerGetID(reinterpret_cast<HMIXEROBJ>(0), &id, MIXER_OBJECTF_WAVEOUT);
    // Closed only after the id has been read, because the query uses this handle, and on failure
    // of the query too, so the output device is not kept open.
    waveOutClose(wave);
    if (r == MMSYSERR_NOERROR && mixerId) *mixerId = id;
    return r;
  }

  WindowHandle CreateNotifyWindow() override {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW wc = {};
    wc.lpfnWndProc = NotifyWndProc;
    wc.hInstance = instance;
    wc.lpszClassName = kNotifyClass;
    RegisterClassW(&wc);  // fails harmlessly when the class exists already
    // A disabled popup of no size that is never shown, there only to give the mixer a window to
    // post to. The result is 0 when creation fails.
    HWND hwnd = CreateWindowExW(0, kNotifyClass, kNotifyTitle, WS_POPUP | WS_DISABLED, 0, 0, 0, 0, nullptr, nullptr,
                                instance, nullptr);
    return reinterpret_cast<WindowHandle>(hwnd);
  }

  // DestroyWindow works only on the thread that created the window, so both calls belong on the
  // same one.
  void DestroyNotifyWindow(WindowHandle window) override {
    if (window) DestroyWindow(reinterpret_cast<HWND>(window));
  }

  unsigned Open(unsigned id, WindowHandle window, MixerHandle* mixer) override {
    HMIXER h = nullptr;
    // CALLBACK_WINDOW makes the mixer post its change messages to this window, so the window
    // should outlive the open mixer.
    MMRESULT r = mixerOpen(&h, id, static_cast<DWORD_PTR>(window), 0, CALLBACK_WINDOW);
    if (r == MMSYSERR_NOERROR) *mixer = reinterpret_cast<MixerHandle>(h);
    return r;
  }

  void Close(MixerHandle mixer) override {
    if (mixer) mixerClose(H(mixer));
  }

  unsigned LineByComponent(MixerHandle mixer, std::uint32_t componentType, MixerLine* line) override {
    MIXERLINEW info = {};
    info.cbStruct = sizeof info;
    // The component type is the search key here; the call fills the rest of the structure for the
    // line it finds.
    info.dwComponentType = componentType;
    MMRESULT r = mixerGetLineInfoW(Obj(mixer), &info, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_COMPONENTTYPE);
    if (r != MMSYSERR_NOERROR) return r;
    line->lineId = info.dwLineID;
    line->channels = info.cChannels;
    line->controls = info.cControls;
    TextCopy(line->targetName, 32, reinterpret_cast<const char16_t*>(info.Target.szPname), 31);
    return r;
  }

  unsigned ControlByType(MixerHandle mixer, std::uint32_t lineId, std::uint32_t controlType,
                         MixerControl* control) override {
    MIXERCONTROLW c = {};
    c.cbStruct = sizeof c;
    MIXERLINECONTROLSW lc = {};
    lc.cbStruct = sizeof lc;
    lc.dwLineID = lineId;
    lc.dwControlType = controlType;
    // Room for exactly one control, as the one-by-type query returns a single one.
    lc.cControls = 1;
    lc.cbmxctrl = sizeof c;
    lc.pamxctrl = &c;
    MMRESULT r = mixerGetLineControlsW(Obj(mixer), &lc, MIXER_OBJECTF_HMIXER | MIXER_GETLINECONTROLSF_ONEBYTYPE);
    if (r == MMSYSERR_NOERROR) FromControl(c, control);
    return r;
  }

  unsigned AllControls(MixerHandle mixer, std::uint32_t lineId, std::uint32_t count,
                       std::vector<MixerControl>* controls) override {
    // The count should be the control count reported for this line, because the query for all
    // controls expects the array to match it.
    std::vector<MIXERCONTROLW> raw(count);
    for (auto& c : raw) c.cbStruct = sizeof c;
    MIXERLINECONTROLSW lc = {};
    lc.cbStruct = sizeof lc;
    lc.dwLineID = lineId;
    lc.cControls = count;
    lc.cbmxctrl = sizeof(MIXERCONTROLW);
    lc.pamxctrl = raw.data();
    MMRESULT r = mixerGetLineControlsW(Obj(mixer), &lc, MIXER_OBJECTF_HMIXER | MIXER_GETLINECONTROLSF_ALL);
    if (r != MMSYSERR_NOERROR) return r;
    // Reached only on success, so a failed query leaves the caller's earlier list as it was.
    controls->clear();
    for (const auto& c : raw) {
      MixerControl out;
      FromControl(c, &out);
      controls->push_back(out);
    }
    return r;
  }

  unsigned GetValues(MixerHandle mixer, std::uint32_t controlId, std::uint32_t channels, std::uint32_t items,
                     std::uint32_t* values) override {
    MIXERCONTROLDETAILS d = ValueDetails(controlId, channels, items, values);
    return mixerGetControlDetailsW(Obj(mixer), &d, MIXER_OBJECTF_HMIXER | MIXER_GETCONTROLDETAILSF_VALUE);
  }

  unsigned SetValues(MixerHandle mixer, std::uint32_t controlId, std::uint32_t channels, std::uint32_t items,
                     const std::uint32_t* values) override {
    // The call only reads the values; the structure's field is not const.
    MIXERCONTROLDETAILS d = ValueDetails(controlId, channels, items, const_cast<std::uint32_t*>(values));
    return mixerSetControlDetails(Obj(mixer), &d, MIXER_OBJECTF_HMIXER | MIXER_SETCONTROLDETAILSF_VALUE);
  }
};

}  // namespace

// The object is built at the first call and lives until the process ends; callers share it and
// must not delete it.
IMixerApi* Win32MixerApi() {
  static WinMixerApi api;
  return &api;
}

}  // namespace tl
