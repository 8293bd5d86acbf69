// The program's version: the version resources of Tavelink.exe and
// Kelvaro.dll, the installer and the release file names take it from here.
// The version page shows the same number ("V 1.4.1", dialogs.rc).
#pragma once

#define TAVELINK_VERSION_MAJOR 1
#define TAVELINK_VERSION_MINOR 4
#define TAVELINK_VERSION_PATCH 1
#define TAVELINK_VERSION_TEXT "1.4.1"

// Every version resource and the installer name the terms (LICENSE).
#define TAVELINK_COPYRIGHT "Copyright (c) The Tavelink authors. MIT License."
