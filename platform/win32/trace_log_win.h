// The trace lines' optional log file, for users to hand to support.
//
// Off unless the DWORD value "LogFile" of the program's registry key
// (HKCU\software\Tavelink) is 1 when the first trace line is written. Then
// every trace line is appended to %LOCALAPPDATA%\Tavelink\Tavelink.log, each
// line after a local time stamp. When the file would grow past its cap (the
// DWORD "LogFileLimit" in KiB, 1024 when absent, at least 16) it becomes
// Tavelink.old.log, replacing the previous one, and a new file is begun: the
// two files together never hold more than twice the cap.
//
// Off by default because the lines carry contact names, numbers and chat
// text.
#pragma once

#include <cstddef>

namespace tl {

// Appends `length` bytes of UTF-8 trace text to the log file when the log is
// on. Any thread; lines of different threads are not interleaved.
void TraceLogWrite(const char* utf8, std::size_t length);

}  // namespace tl
