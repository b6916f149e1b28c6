/*
 * Finds out whether this process has a visible console to itself, and holds the window open until
 * a key goes down.
 */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>

#include "process/console_window.h"

namespace {

// The window station of an interactive logon is visible; a service's is not.
bool desktop_is_seen() {
  USEROBJECTFLAGS flags{};
  DWORD needed = 0;
  return GetUserObjectInformationW(GetProcessWindowStation(), UOI_FLAGS, &flags, sizeof flags,
                                   &needed) != 0 &&
         (flags.dwFlags & WSF_VISIBLE) != 0;
}

}  // namespace

bool alone_on_console() {
  DWORD processes[2];
  // Room for two is enough: with more processes the call returns the number needed, on failure 0,
  // and neither equals 1.
  return GetConsoleProcessList(processes, 2) == 1 && desktop_is_seen();
}

// The console's own input (CONIN$), whatever standard input is.
void wait_before_closing() {
  HANDLE input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  // Drops the keys already waiting, before the question appears.
  if (input != INVALID_HANDLE_VALUE) FlushConsoleInputBuffer(input);
  std::fflush(stdout);
  std::fputs("Press any key to close this window.", stderr);
  std::fflush(stderr);
  if (input == INVALID_HANDLE_VALUE) return;
  for (;;) {
    INPUT_RECORD event;
    DWORD read = 0;
    if (ReadConsoleInputW(input, &event, 1, &read) == 0 || read == 0) break;
    // Key releases, mouse and focus events are read and passed over; only a press ends the wait.
    if (event.EventType == KEY_EVENT && event.Event.KeyEvent.bKeyDown) break;
  }
  CloseHandle(input);
}
