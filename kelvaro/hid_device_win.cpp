// Kelvaro.dll, real-device build: the handset as a USB HID device.
//
// InitHIDDev walks the present HID interfaces (SetupAPI), opens each and keeps
// the first whose vendor and product ids are those given to SendID. Output
// reports go out with WriteFile on a handle of their own, so that a write
// never waits behind the blocking read of StaticIO_Thread on the other.
// No handset is not an error: InitHIDDev returns 0 and the caller tries again.
#define KELVARO_BUILD
#include "kelvaro/kelvaro.h"

#include <setupapi.h>
extern "C" {
#include <hidsdi.h>
#include <hidpi.h>
}

#include <cstdarg>
#include <cstdio>
#include <cstring>

unsigned char EP1Return[64] = {};

namespace {

HWND Window = nullptr;
int Vid = 6408, Pid = 5001;
HANDLE ReadHandle = INVALID_HANDLE_VALUE;
HANDLE WriteHandle = INVALID_HANDLE_VALUE;
USHORT InputLength = 0, OutputLength = 0;
CRITICAL_SECTION WriteLock;
bool WriteLockReady = false;

void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Trace(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stdout, format, args);
  va_end(args);
  std::fflush(stdout);
}

void CloseDevice() {
  if (ReadHandle != INVALID_HANDLE_VALUE) CloseHandle(ReadHandle);
  if (WriteHandle != INVALID_HANDLE_VALUE) CloseHandle(WriteHandle);
  ReadHandle = WriteHandle = INVALID_HANDLE_VALUE;
}

HANDLE OpenPath(const wchar_t* path, DWORD access) {
  return CreateFileW(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
}

// True when the interface at `path` is our handset; fills the report sizes.
bool Matches(const wchar_t* path) {
  HANDLE h = OpenPath(path, 0);  // attributes need no access rights
  if (h == INVALID_HANDLE_VALUE) return false;
  HIDD_ATTRIBUTES attributes = {};
  attributes.Size = sizeof attributes;
  bool match = HidD_GetAttributes(h, &attributes) && attributes.VendorID == static_cast<USHORT>(Vid) &&
               attributes.ProductID == static_cast<USHORT>(Pid);
  if (match) {
    PHIDP_PREPARSED_DATA data = nullptr;
    HIDP_CAPS caps = {};
    if (HidD_GetPreparsedData(h, &data)) {
      if (HidP_GetCaps(data, &caps) == HIDP_STATUS_SUCCESS) {
        InputLength = caps.InputReportByteLength;
        OutputLength = caps.OutputReportByteLength;
      }
      HidD_FreePreparsedData(data);
    }
  }
  CloseHandle(h);
  return match;
}

bool OpenHandset() {
  GUID hidGuid;
  HidD_GetHidGuid(&hidGuid);
  HDEVINFO set = SetupDiGetClassDevsW(&hidGuid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  if (set == INVALID_HANDLE_VALUE) return false;
  bool opened = false;
  SP_DEVICE_INTERFACE_DATA item = {};
  item.cbSize = sizeof item;
  for (DWORD i = 0; !opened && SetupDiEnumDeviceInterfaces(set, nullptr, &hidGuid, i, &item); ++i) {
    DWORD needed = 0;
    SetupDiGetDeviceInterfaceDetailW(set, &item, nullptr, 0, &needed, nullptr);
    if (needed < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W) || needed > 4096) continue;
    alignas(SP_DEVICE_INTERFACE_DETAIL_DATA_W) unsigned char buffer[4096];
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer);
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    if (!SetupDiGetDeviceInterfaceDetailW(set, &item, detail, needed, nullptr, nullptr)) continue;
    if (!Matches(detail->DevicePath)) continue;
    ReadHandle = OpenPath(detail->DevicePath, GENERIC_READ);
    WriteHandle = OpenPath(detail->DevicePath, GENERIC_WRITE);
    if (ReadHandle == INVALID_HANDLE_VALUE || WriteHandle == INVALID_HANDLE_VALUE) {
      CloseDevice();
      continue;
    }
    opened = true;
  }
  SetupDiDestroyDeviceInfoList(set);
  return opened;
}

}  // namespace

extern "C" void __stdcall SendID(int vid, int pid) {
  Vid = vid;
  Pid = pid;
  Trace("SendID vid=%d pid=%d\n", vid, pid);
}

extern "C" void __stdcall StartSendMessage(HWND window) { Window = window; }

extern "C" unsigned char __stdcall InitHIDDev(void) {
  if (!WriteLockReady) {
    InitializeCriticalSection(&WriteLock);
    WriteLockReady = true;
  }
  if (ReadHandle != INVALID_HANDLE_VALUE) return 1;
  if (!OpenHandset()) return 0;
  Trace("HID: handset %04x:%04x open (in %u, out %u bytes)\n", Vid, Pid, InputLength, OutputLength);
  return 1;
}

extern "C" DWORD __stdcall StaticIO_Thread(LPVOID) {
  unsigned char report[256];
  DWORD length = InputLength >= 2 && InputLength <= sizeof report ? InputLength : 65;
  for (;;) {
    DWORD got = 0;
    if (ReadHandle == INVALID_HANDLE_VALUE || !ReadFile(ReadHandle, report, length, &got, nullptr) || got == 0)
      break;
    // The program reads the buffer after event 1 and then clears bytes 1
    // and 2; the next report waits for that (one second at most, so that a
    // program that stopped reading cannot stall the device).
    for (int waited = 0; waited < 1000 && (EP1Return[1] != 0 || EP1Return[2] != 0); waited += 5) Sleep(5);
    // The HID report id byte is the report's byte 0, as the program reads it.
    std::memcpy(EP1Return, report, got < sizeof EP1Return ? got : sizeof EP1Return);
    if (Window) PostMessageW(Window, WM_PHONE_EVENT, 0, KELVARO_EVENT_INPUT);
  }
  if (WriteLockReady) EnterCriticalSection(&WriteLock);
  CloseDevice();
  if (WriteLockReady) LeaveCriticalSection(&WriteLock);
  Trace("HID: handset gone\n");
  if (Window) PostMessageW(Window, WM_PHONE_EVENT, 0, KELVARO_EVENT_GONE);
  return 0;
}

extern "C" void __stdcall WriteReport(unsigned char* report16) {
  if (!report16 || !WriteLockReady) return;
  EnterCriticalSection(&WriteLock);
  if (WriteHandle != INVALID_HANDLE_VALUE) {
    // The interface's output report: the HID report id, then the 16 bytes
    // (padded with zeros to the device's report length).
    unsigned char out[256] = {};
    DWORD length = OutputLength >= 17 && OutputLength <= sizeof out ? OutputLength : 17;
    out[0] = KELVARO_REPORT_ID;
    std::memcpy(out + 1, report16, 16);
    DWORD written = 0;
    WriteFile(WriteHandle, out, length, &written, nullptr);
  }
  LeaveCriticalSection(&WriteLock);
}
