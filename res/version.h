// The program's version: the version resources of Tavelink.exe and
// Kelvaro.dll, the installer and the release file names take it from here.
// The version page shows the same number ("V 1.4.1", dialogs.rc).
#pragma once

#define TAVELINK_VERSION_MAJOR 1
#define TAVELINK_VERSION_MINOR 4
#define TAVELINK_VERSION_PATCH 1
#define TAVELINK_VERSION_TEXT "1.4.1"

// The fourth number tells builds of one version apart (the file version
// 1.4.1.N): scripts/package.sh passes the commit's number, its count of
// commits; any other build carries 0.
#ifndef TAVELINK_VERSION_BUILD
#define TAVELINK_VERSION_BUILD 0
#endif
#define TAVELINK_STRINGIZE_(x) #x
#define TAVELINK_STRINGIZE(x) TAVELINK_STRINGIZE_(x)
#define TAVELINK_FILE_VERSION_TEXT TAVELINK_VERSION_TEXT "." TAVELINK_STRINGIZE(TAVELINK_VERSION_BUILD)
// Code (not the resource scripts) takes the full version and the commit from
// the generated build_info.h: TAVELINK_BUILD_VERSION_TEXT, TAVELINK_BUILD_COMMIT.

// Every version resource and the installer name the terms (LICENSE).
#define TAVELINK_COPYRIGHT "Copyright (c) The Tavelink authors. MIT License."
