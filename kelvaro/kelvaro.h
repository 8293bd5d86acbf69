/* Kelvaro.dll: the handset library's binary interface.
 *
 * Flat C, __stdcall, imported by name. The program links against an import
 * library made from Kelvaro.def (decorated names, `dlltool -k`); the DLL is
 * linked with the same .def and --kill-at, so it exports the plain names.
 * Two builds exist: the real-device one (hid_device_win.cpp, USB HID) and the
 * emulator one (emulator/, TCP to tools/handset_emu). docs/kelvaro-abi.md has
 * the whole contract.
 */
#pragma once

#include <windows.h>

#ifdef KELVARO_BUILD
#define KELVARO_DATA extern
#else
#define KELVARO_DATA extern __declspec(dllimport)
#endif

/* Posted to the window given to StartSendMessage. */
#define WM_PHONE_EVENT (WM_USER + 102)  /* lParam: KELVARO_EVENT_* */
#define WM_PHONE_REPORT (WM_USER + 106) /* wParam: type << 16 | first data byte << 8 */

#define KELVARO_EVENT_INPUT 1 /* a new input report is in EP1Return */
#define KELVARO_EVENT_GONE 3  /* the handset has gone; StaticIO_Thread ends */

#define KELVARO_REPORT_ID 189 /* byte 0 of every command report and input report */

#ifdef __cplusplus
extern "C" {
#endif

/* The USB vendor and product ids later opens look for. */
void __stdcall SendID(int vid, int pid);
/* The window that receives WM_PHONE_EVENT / WM_PHONE_REPORT. */
void __stdcall StartSendMessage(HWND window);
/* Opens the handset; non-zero when it is open and reports can flow. With no
 * handset it returns 0, as often as it is called. */
unsigned char __stdcall InitHIDDev(void);
/* Thread routine (argument unused): reads input reports into EP1Return and
 * posts WM_PHONE_EVENT 1 for each, until the handset goes (then posts 3 and
 * returns). */
DWORD __stdcall StaticIO_Thread(LPVOID unused);
/* Sends one 16-byte output report. */
void __stdcall WriteReport(unsigned char *report16);

/* The last input report: [0] report id 189, [1] type, [2..7] data. */
KELVARO_DATA unsigned char EP1Return[64];

#ifdef __cplusplus
}
#endif
