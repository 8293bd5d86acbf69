// A scriptable mixer for the handset volume tests: a list of devices, each
// with an optional wave-output line and its controls, and a record of what
// was opened, closed and set.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/mixer_api.h"
#include "core/text.h"

namespace tl::test {

// Answers the IMixerApi calls from a vector of devices that a test fills and alters, with no sound
// hardware involved. A device id is an index into that vector and a mixer handle is the id plus
// one, so handle 0 stays free and Dev can turn a handle back into its device. Values written
// through SetValues land in the same device that GetValues and the tests read. Open, Close and the
// window calls append or count, so a test can compare what was acquired with what was released.
class FakeMixer : public IMixerApi {
 public:
  struct Device {
    std::u16string name;           // mixer caps product name
    bool openFails = false;
    bool hasWaveOut = true;
    std::u16string target;         // wave-output line's target product name
    std::uint32_t channels = 2;
    bool hasVolume = true;
    std::uint32_t volumeFlags = 0;
    std::uint32_t minimum = 0, maximum = 65535, steps = 65536;
    std::vector<std::uint32_t> volume;  // one per channel
    std::vector<MixerControl> extra;    // mute and list controls
    std::map<std::uint32_t, std::vector<std::uint32_t>> values;  // control id -> last set values
  };
  std::vector<Device> devices;
  bool waveMapperFails = false;
  bool windowFails = false;
  bool getFails = false;
  int windowsCreated = 0, windowsDestroyed = 0;
  std::vector<unsigned> opened;  // device ids, in order
  std::vector<unsigned> closed;

  // The returned reference points into the vector, so a further Add may move the devices and leave
  // it dangling. Finish altering one device before adding the next.
  Device& Add(std::u16string name, std::uint32_t channels = 2) {
    Device d;
    d.name = name;
    d.target = name;
    d.channels = channels;
    d.volume.assign(channels, 0x8000);
    devices.push_back(d);
    return devices.back();
  }

  // Device 0 gets 100 and device 1 gets 110, so 101 is free to stand for a control that is not a
  // volume.
  static constexpr std::uint32_t kVolumeId(unsigned device) { return 100 + device * 10; }

  unsigned DeviceCount() override { return static_cast<unsigned>(devices.size()); }
  unsigned DeviceName(unsigned id, char16_t name[32]) override {
    if (id >= devices.size()) return kMmError;
    TextCopy(name, 32, devices[id].name);
    return kMmNoError;
  }
  unsigned CheckWaveMapper(std::uint32_t* id) override {
    if (waveMapperFails) return kMmError;
    *id = 0;
    return kMmNoError;
  }
  WindowHandle CreateNotifyWindow() override {
    if (windowFails) return 0;
    return static_cast<WindowHandle>(++windowsCreated + 0x1000);
  }
  void DestroyNotifyWindow(WindowHandle) override { ++windowsDestroyed; }
  unsigned Open(unsigned id, WindowHandle window, MixerHandle* mixer) override {
    // A window must exist before a mixer can be opened. Failed opens are not recorded, so each
    // entry in opened is owed one Close.
    if (id >= devices.size() || devices[id].openFails || !window) return kMmError;
    opened.push_back(id);
    *mixer = id + 1;
    return kMmNoError;
  }
  void Close(MixerHandle mixer) override { closed.push_back(static_cast<unsigned>(mixer - 1)); }
  // Checks the handle against the present list: after a test replaces the devices, an old handle
  // gives null or whatever device now has that index.
  Device* Dev(MixerHandle mixer) {
    return mixer >= 1 && mixer <= devices.size() ? &devices[mixer - 1] : nullptr;
  }
  unsigned LineByComponent(MixerHandle mixer, std::uint32_t type, MixerLine* line) override {
    Device* d = Dev(mixer);
    if (!d || !d->hasWaveOut || type != kMixerComponentSrcWaveOut) return kMmError;
    line->lineId = 7;
    line->channels = d->channels;
    line->controls = static_cast<std::uint32_t>(d->extra.size() + (d->hasVolume ? 1 : 0));
    TextCopy(line->targetName, 32, d->target);
    return kMmNoError;
  }
  unsigned ControlByType(MixerHandle mixer, std::uint32_t, std::uint32_t type, MixerControl* c) override {
    Device* d = Dev(mixer);
    if (!d || type != kMixerControlVolume || !d->hasVolume) return kMmError;
    c->controlId = kVolumeId(static_cast<unsigned>(mixer - 1));
    c->type = type;
    c->flags = d->volumeFlags;
    c->minimum = d->minimum;
    c->maximum = d->maximum;
    c->steps = d->steps;
    return kMmNoError;
  }
  unsigned AllControls(MixerHandle mixer, std::uint32_t, std::uint32_t, std::vector<MixerControl>* out) override {
    Device* d = Dev(mixer);
    if (!d) return kMmError;
    *out = d->extra;
    return kMmNoError;
  }
  unsigned GetValues(MixerHandle mixer, std::uint32_t id, std::uint32_t channels, std::uint32_t,
                     std::uint32_t* values) override {
    Device* d = Dev(mixer);
    if (!d || getFails || id != kVolumeId(static_cast<unsigned>(mixer - 1))) return kMmError;
    for (std::uint32_t i = 0; i < channels && i < d->volume.size(); ++i) values[i] = d->volume[i];
    return kMmNoError;
  }
  unsigned SetValues(MixerHandle mixer, std::uint32_t id, std::uint32_t channels, std::uint32_t items,
                     const std::uint32_t* values) override {
    Device* d = Dev(mixer);
    if (!d) return kMmError;
    // Zero items counts as one value per channel: 2 channels with 3 items make 6 values, with 0
    // items 2.
    std::size_t n = static_cast<std::size_t>(channels) * (items ? items : 1);
    if (id == kVolumeId(static_cast<unsigned>(mixer - 1))) {
      d->volume.assign(values, values + channels);
    } else {
      d->values[id].assign(values, values + n);
    }
    return kMmNoError;
  }
};

}  // namespace tl::test
