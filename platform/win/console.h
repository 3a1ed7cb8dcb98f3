// Console: standard handles, the screen buffer's geometry, control handlers and the console
// window's system menu.
#pragma once

#include "platform/win/types.h"

#ifdef _WIN32

// Declared by <windows.h>.

#else  // the platform layer's own declarations

#define STD_INPUT_HANDLE (static_cast<DWORD>(-10))
#define STD_OUTPUT_HANDLE (static_cast<DWORD>(-11))
#define STD_ERROR_HANDLE (static_cast<DWORD>(-12))

struct COORD {
    SHORT X;
    SHORT Y;
};
using PCOORD = COORD*;

struct SMALL_RECT {
    SHORT Left;
    SHORT Top;
    SHORT Right;
    SHORT Bottom;
};
using PSMALL_RECT = SMALL_RECT*;

struct CONSOLE_SCREEN_BUFFER_INFO {
    COORD dwSize;
    COORD dwCursorPosition;
    WORD wAttributes;
    SMALL_RECT srWindow;
    COORD dwMaximumWindowSize;
};
using PCONSOLE_SCREEN_BUFFER_INFO = CONSOLE_SCREEN_BUFFER_INFO*;

// Console control events, delivered to the handlers on a thread of their own.
#define CTRL_C_EVENT 0u
#define CTRL_BREAK_EVENT 1u
#define CTRL_CLOSE_EVENT 2u
#define CTRL_LOGOFF_EVENT 5u
#define CTRL_SHUTDOWN_EVENT 6u
using PHANDLER_ROUTINE = BOOL(WINAPI*)(DWORD CtrlType);

// System menu of the console window.
#define SC_CLOSE 0xF060u
#define MF_BYCOMMAND 0x00000000u
#define MF_ENABLED 0x00000000u
#define MF_GRAYED 0x00000001u
#define MF_DISABLED 0x00000002u

HANDLE WINAPI GetStdHandle(DWORD nStdHandle);
BOOL WINAPI GetConsoleScreenBufferInfo(HANDLE hConsoleOutput,
                                       PCONSOLE_SCREEN_BUFFER_INFO lpConsoleScreenBufferInfo);
BOOL WINAPI SetConsoleCtrlHandler(PHANDLER_ROUTINE HandlerRoutine, BOOL Add);
HWND WINAPI GetConsoleWindow();
HMENU WINAPI GetSystemMenu(HWND hWnd, BOOL bRevert);
BOOL WINAPI EnableMenuItem(HMENU hMenu, UINT uIDEnableItem, UINT uEnable);

#endif  // _WIN32

static_assert(sizeof(COORD) == 4 && sizeof(SMALL_RECT) == 8);
static_assert(sizeof(CONSOLE_SCREEN_BUFFER_INFO) == 22);
static_assert(offsetof(CONSOLE_SCREEN_BUFFER_INFO, dwCursorPosition) == 4);
static_assert(offsetof(CONSOLE_SCREEN_BUFFER_INFO, wAttributes) == 8);
static_assert(offsetof(CONSOLE_SCREEN_BUFFER_INFO, srWindow) == 10);
static_assert(offsetof(CONSOLE_SCREEN_BUFFER_INFO, srWindow) + offsetof(SMALL_RECT, Right) == 14);
static_assert(offsetof(CONSOLE_SCREEN_BUFFER_INFO, dwMaximumWindowSize) == 18);
