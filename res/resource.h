// Resource ids of the program (menus, icons, dialogs, commands). String ids
// are LanguageIndex * 100 + a base id; the string tables are generated from
// res/strings/*.txt.
#pragma once

// Icons. 128 is also the frame's and the settings sheet's window icon.
// The program file's own icon: Explorer shows a file's first icon group,
// the lowest id, so it comes before the frame's and the tray's.
#define IDI_PROGRAM 1
#define IDR_MAINFRAME 128
#define IDI_TRAY_CONNECTED 128   // yellow mark: handset open, Skype running
#define IDI_TRAY_NO_HANDSET 133  // blue mark: handset absent (and the start state)
#define IDI_TRAY_NO_SKYPE 134    // red mark: handset open, Skype not running

// Tray menus: 200 + LanguageIndex. 203 to 205 hold the older layout.
#define IDR_TRAY_MENU_BASE 200
#define IDR_TRAY_MENU_EN 200
#define IDR_TRAY_MENU_SC 201
#define IDR_TRAY_MENU_TC 202
#define IDR_TRAY_MENU_OLD3 203
#define IDR_TRAY_MENU_OLD4 204
#define IDR_TRAY_MENU_OLD5 205
#define IDR_TRAY_MENU_JA 206

// The About box of the older menus.
#define IDD_ABOUTBOX 100

// Commands.
#define ID_TRAY_SETTING 32771
#define ID_TRAY_DEBUG 32772
#define ID_TRAY_EXIT 32774
#define ID_TRAY_OLD_ITEM 32775
#define ID_LANGUAGE_ENGLISH 32777
#define ID_LANGUAGE_TRADITIONAL 32778
#define ID_LANGUAGE_SIMPLIFIED 32779
#define ID_LANGUAGE_JAPANESE 32782
#define ID_APP_ABOUT 0xE140  // 57664
// The SIP account page; the item is taken out of the menu unless the peer
// is the SIP bridge.
#define ID_TRAY_ACCOUNT 32790

// Tooltip base ids (res/strings/tray.txt).
#define IDS_TIP_CONNECTED 10149
#define IDS_TIP_NO_HANDSET 10150
#define IDS_TIP_NO_SKYPE 10151

// The version text of the About box.
#define IDC_ABOUT_TEXT 1000
