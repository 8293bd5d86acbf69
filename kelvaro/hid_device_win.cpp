// Kelvaro.dll, real-device build: the handset as a USB HID device.
//
// InitHIDDev walks the present HID interfaces (SetupAPI), reads each one's
// attributes and capabilities (hid.dll) and opens the first with the ids
// given to SendID whose reports can carry the handset's; the choice and the
// other decisions are in hid_rules.h. Two overlapped handles: the reader's,
// which StaticIO_Thread keeps a read pending on, and the writer's, so that a
// write never waits behind the read. A failed read or write ends the link:
// the reader closes both handles and posts event 3, once.
// No handset is not an error: InitHIDDev returns 0 and the caller tries again.
#define KELVARO_BUILD
#include "kelvaro/kelvaro.h"

#include <setupapi.h>
extern "C" {
#include <hidsdi.h>
#include <hidpi.h>
}

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "kelvaro/hid_rules.h"
#include "kelvaro/stdout_trace.h"

unsigned char EP1Return[64] = {};

namespace {

using kelvaro::LinkRules;
using kelvaro::Trace;

// A write the device does not take within this time counts as failed: a
// handset takes one report a millisecond, and the caller (the UI loop) holds
// the program's state lock while it writes.
constexpr DWORD kWriteTimeoutMs = 1000;
// While reports wait for the program to read the buffer, it is looked at
// this often.
constexpr DWORD kDeliveryPollMs = 1;

// The Wine tests' build (out/testing/kelvaro-anydevice/) takes any interface
// with the ids, whatever its reports, and writes 17 bytes to it: so that a
// link can be opened on one of Wine's virtual HID devices, which have no
// output report, and its end by a failed write followed through the real
// HID stack.
#ifdef KELVARO_ANY_DEVICE
constexpr bool kAnyDevice = true;
#else
constexpr bool kAnyDevice = false;
#endif

HWND Window = nullptr;
int Vid = 6408, Pid = 5001;

// Everything below is guarded by Lock, except the reader's own queue.
CRITICAL_SECTION Lock;
struct LockInit {
  LockInit() { InitializeCriticalSection(&Lock); }
} lockInit;
LinkRules Link;
HANDLE ReadHandle = INVALID_HANDLE_VALUE;
HANDLE WriteHandle = INVALID_HANDLE_VALUE;
HANDLE StopEvent = nullptr;   // set when a write has ended the link
HANDLE WriteEvent = nullptr;  // the overlapped write's
unsigned InputLength = 0, OutputLength = 0;
kelvaro::ReportLayout Layout = kelvaro::ReportLayout::None;
std::string OpenTrace;  // the open line, traced by InitHIDDev
kelvaro::OnceTrace Reason;  // InitHIDDev's thread only
kelvaro::ReportQueue Queue;  // the reader's only

void CloseLink() {
  for (HANDLE* h : {&ReadHandle, &WriteHandle})
    if (*h != INVALID_HANDLE_VALUE) CloseHandle(*h), *h = INVALID_HANDLE_VALUE;
  for (HANDLE* h : {&StopEvent, &WriteEvent})
    if (*h) CloseHandle(*h), *h = nullptr;
}

HANDLE OpenPath(const std::wstring& path, DWORD access, DWORD flags) {
  return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, flags,
                     nullptr);
}

// Adds the report ids of the `count` caps of one kind (values or buttons,
// read by `get`) and direction to `ids`, each once.
template <class Caps, class Get>
void AddReportIds(HIDP_REPORT_TYPE type, USHORT count, Get get, PHIDP_PREPARSED_DATA data,
                  std::vector<unsigned>* ids) {
  if (count == 0) return;
  std::vector<Caps> caps(count);
  USHORT n = count;
  if (get(type, caps.data(), &n, data) != HIDP_STATUS_SUCCESS) return;
  for (USHORT i = 0; i < n; ++i)
    if (std::find(ids->begin(), ids->end(), caps[i].ReportID) == ids->end()) ids->push_back(caps[i].ReportID);
  std::sort(ids->begin(), ids->end());
}

// The report ids the interface's reports of one direction declare.
std::vector<unsigned> ReportIds(HIDP_REPORT_TYPE type, USHORT valueCaps, USHORT buttonCaps,
                                PHIDP_PREPARSED_DATA data) {
  std::vector<unsigned> ids;
  AddReportIds<HIDP_VALUE_CAPS>(type, valueCaps, HidP_GetValueCaps, data, &ids);
  AddReportIds<HIDP_BUTTON_CAPS>(type, buttonCaps, HidP_GetButtonCaps, data, &ids);
  return ids;
}

// Attributes and capabilities of the interface at `path`.
kelvaro::HidInterface Describe(const std::wstring& path) {
  kelvaro::HidInterface hid;
  HANDLE h = OpenPath(path, 0, 0);  // attributes and capabilities need no access rights
  if (h == INVALID_HANDLE_VALUE) return hid;
  HIDD_ATTRIBUTES attributes = {};
  attributes.Size = sizeof attributes;
  if (HidD_GetAttributes(h, &attributes)) {
    hid.attributes = true;
    hid.vid = attributes.VendorID;
    hid.pid = attributes.ProductID;
  }
  PHIDP_PREPARSED_DATA data = nullptr;
  if (hid.attributes && HidD_GetPreparsedData(h, &data)) {
    HIDP_CAPS caps = {};
    if (HidP_GetCaps(data, &caps) == HIDP_STATUS_SUCCESS) {
      hid.caps = true;
      hid.usagePage = caps.UsagePage;
      hid.usage = caps.Usage;
      hid.inputLength = caps.InputReportByteLength;
      hid.outputLength = caps.OutputReportByteLength;
      hid.inputIds = ReportIds(HidP_Input, caps.NumberInputValueCaps, caps.NumberInputButtonCaps, data);
      hid.outputIds = ReportIds(HidP_Output, caps.NumberOutputValueCaps, caps.NumberOutputButtonCaps, data);
    }
    HidD_FreePreparsedData(data);
  }
  CloseHandle(h);
  return hid;
}

// Every present HID interface: its path and what it tells about itself.
void Enumerate(std::vector<std::wstring>* paths, std::vector<kelvaro::HidInterface>* found) {
  GUID hidGuid;
  HidD_GetHidGuid(&hidGuid);
  HDEVINFO set = SetupDiGetClassDevsW(&hidGuid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  if (set == INVALID_HANDLE_VALUE) return;
  SP_DEVICE_INTERFACE_DATA item = {};
  item.cbSize = sizeof item;
  for (DWORD i = 0; SetupDiEnumDeviceInterfaces(set, nullptr, &hidGuid, i, &item); ++i) {
    DWORD needed = 0;
    SetupDiGetDeviceInterfaceDetailW(set, &item, nullptr, 0, &needed, nullptr);
    if (needed < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W) || needed > 4096) continue;
    alignas(SP_DEVICE_INTERFACE_DETAIL_DATA_W) unsigned char buffer[4096];
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer);
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    if (!SetupDiGetDeviceInterfaceDetailW(set, &item, detail, needed, nullptr, nullptr)) continue;
    paths->emplace_back(detail->DevicePath);
    found->push_back(Describe(paths->back()));
  }
  SetupDiDestroyDeviceInfoList(set);
}

void TraceOnce(const std::string& reason) {
  if (Reason.Changed(reason)) Trace("%s\n", reason.c_str());
}

// Opens the handset's interface; false (with the reason traced once) when
// there is none that can carry its reports.
bool OpenHandset() {
  std::vector<std::wstring> paths;
  std::vector<kelvaro::HidInterface> found;
  Enumerate(&paths, &found);
  std::string reason;
  int chosen = kelvaro::ChooseInterface(found, Vid, Pid, &reason);
  for (std::size_t i = 0; kAnyDevice && chosen < 0 && i < found.size(); ++i)
    if (found[i].attributes && found[i].vid == static_cast<unsigned>(Vid & 0xFFFF) &&
        found[i].pid == static_cast<unsigned>(Pid & 0xFFFF))
      chosen = static_cast<int>(i);
  if (chosen < 0) {
    if (Reason.Changed(reason + "\n" + kelvaro::ListInterfaces(found)))
      Trace("%s\n%s\n", reason.c_str(), kelvaro::ListInterfaces(found).c_str());
    return false;
  }
  HANDLE read = OpenPath(paths[chosen], GENERIC_READ, FILE_FLAG_OVERLAPPED);
  HANDLE write = OpenPath(paths[chosen], GENERIC_WRITE, FILE_FLAG_OVERLAPPED);
  HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE written = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (read == INVALID_HANDLE_VALUE || write == INVALID_HANDLE_VALUE || !stop || !written) {
    DWORD error = GetLastError();
    for (HANDLE h : {read, write})
      if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    for (HANDLE h : {stop, written})
      if (h) CloseHandle(h);
    char text[96];
    std::snprintf(text, sizeof text, "HID: %04x:%04x present but not opened (error %lu)", Vid & 0xFFFF,
                  Pid & 0xFFFF, static_cast<unsigned long>(error));
    TraceOnce(text);
    return false;
  }
  EnterCriticalSection(&Lock);
  ReadHandle = read;
  WriteHandle = write;
  StopEvent = stop;
  WriteEvent = written;
  kelvaro::HidInterface opened = found[chosen];
  if (kAnyDevice && !kelvaro::CarriesHandsetReports(opened)) {
    // Written as if it declared report 189 of 17 bytes, whatever it has.
    opened.outputLength = 17;
    opened.outputIds = {kelvaro::kReportId};
  }
  InputLength = opened.inputLength;
  OutputLength = opened.outputLength;
  Layout = kelvaro::LayoutOf(opened);
  OpenTrace = kelvaro::OpenedLine(opened, Layout);
  Link.Opened();
  LeaveCriticalSection(&Lock);
  Reason.Reset();  // a later absence is traced again
  return true;
}

void Post(long event) {
  if (Window) PostMessageW(Window, WM_PHONE_EVENT, 0, event);
}

void Take(const unsigned char* report, DWORD got) {
  std::size_t start = kelvaro::HandsetInputStart(report, got);
  Queue.Push(report + start, got - start);
  while (Queue.DeliverIfRead(EP1Return)) Post(KELVARO_EVENT_INPUT);
}

// Keeps a read pending and hands each report on; returns when a read fails
// (the device is gone) or a write has ended the link.
void ReadLoop(HANDLE read, HANDLE stop, DWORD length) {
  unsigned char report[256];
  if (length < 2 || length > sizeof report) length = sizeof report;
  OVERLAPPED ov = {};
  ov.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!ov.hEvent) return;
  bool pending = false;
  for (;;) {
    if (!pending) {
      ResetEvent(ov.hEvent);
      if (ReadFile(read, report, length, nullptr, &ov)) {  // done at once
        DWORD got = 0;
        if (!GetOverlappedResult(read, &ov, &got, FALSE) || got == 0) break;
        Take(report, got);
        continue;
      }
      if (GetLastError() != ERROR_IO_PENDING) break;
      pending = true;
    }
    while (Queue.DeliverIfRead(EP1Return)) Post(KELVARO_EVENT_INPUT);
    HANDLE waits[2] = {ov.hEvent, stop};
    DWORD r = WaitForMultipleObjects(2, waits, FALSE, Queue.Size() ? kDeliveryPollMs : INFINITE);
    if (r == WAIT_TIMEOUT) continue;
    if (r != WAIT_OBJECT_0) break;  // the stop event, or a wait that failed
    pending = false;
    DWORD got = 0;
    if (!GetOverlappedResult(read, &ov, &got, FALSE) || got == 0) break;
    Take(report, got);
  }
  if (pending) {
    CancelIo(read);
    DWORD got = 0;
    GetOverlappedResult(read, &ov, &got, TRUE);
  }
  CloseHandle(ov.hEvent);
}

// Writes one framed report; false when the device did not take it in time.
bool WriteOut(const unsigned char* out, DWORD length, DWORD* error) {
  OVERLAPPED ov = {};
  ov.hEvent = WriteEvent;
  ResetEvent(WriteEvent);
  if (!WriteFile(WriteHandle, out, length, nullptr, &ov)) {
    if (GetLastError() != ERROR_IO_PENDING) {
      *error = GetLastError();
      return false;
    }
    if (WaitForSingleObject(WriteEvent, kWriteTimeoutMs) != WAIT_OBJECT_0) CancelIo(WriteHandle);
  }
  DWORD written = 0;
  if (!GetOverlappedResult(WriteHandle, &ov, &written, TRUE)) {
    *error = GetLastError();  // ERROR_OPERATION_ABORTED after the time-out
    return false;
  }
  if (written != length) *error = ERROR_WRITE_FAULT;
  return written == length;
}

}  // namespace

extern "C" void __stdcall SendID(int vid, int pid) {
  Vid = vid;
  Pid = pid;
  Trace("SendID vid=%d pid=%d\n", vid, pid);
}

extern "C" void __stdcall StartSendMessage(HWND window) { Window = window; }

extern "C" unsigned char __stdcall InitHIDDev(void) {
  EnterCriticalSection(&Lock);
  LinkRules::Init init = Link.OnInit();
  LeaveCriticalSection(&Lock);
  if (init == LinkRules::Init::AlreadyOpen) return 1;
  if (init == LinkRules::Init::StillEnding) return 0;
  if (!OpenHandset()) return 0;
  Trace("%s\n", OpenTrace.c_str());
  return 1;
}

extern "C" DWORD __stdcall StaticIO_Thread(LPVOID) {
  EnterCriticalSection(&Lock);
  LinkRules::Reader start = Link.OnReaderStart();
  HANDLE read = ReadHandle, stop = StopEvent;
  DWORD length = InputLength;
  LeaveCriticalSection(&Lock);
  if (start == LinkRules::Reader::Refuse) return 0;  // not a second reader on the device
  Queue.Clear();
  if (start == LinkRules::Reader::Run) ReadLoop(read, stop, length);
  std::size_t dropped = Queue.Dropped();
  Queue.Clear();
  EnterCriticalSection(&Lock);
  Link.OnReadFailed();
  CloseLink();
  bool ended = Link.OnReaderEnded();
  LeaveCriticalSection(&Lock);
  if (dropped) Trace("HID: %u input reports dropped, the program did not read them\n", static_cast<unsigned>(dropped));
  if (ended) {
    Trace("HID: handset gone\n");
    Post(KELVARO_EVENT_GONE);
  }
  return 0;
}

extern "C" void __stdcall WriteReport(unsigned char* report16) {
  if (!report16) return;
  EnterCriticalSection(&Lock);
  if (Link.Writable() && WriteHandle != INVALID_HANDLE_VALUE) {
    unsigned char out[256];
    DWORD length = static_cast<DWORD>(kelvaro::FrameOutputReport(report16, Layout, OutputLength, out, sizeof out));
    DWORD error = 0;
    if (length && !WriteOut(out, length, &error) && Link.OnWriteFailed()) {
      // The reader closes the device and posts event 3, as after a failed read.
      SetEvent(StopEvent);
      Trace("HID: write failed (error %lu), the link ends\n", static_cast<unsigned long>(error));
    }
  }
  LeaveCriticalSection(&Lock);
}
