#include "pemlox/CloseButtonGuard.h"

#include "platform/win/console.h"

namespace pemlox::ssd {

CloseButtonGuard::CloseButtonGuard()
{
    HWND window = GetConsoleWindow();
    if (window == nullptr) {
        return;
    }
    menu = GetSystemMenu(window, FALSE);
    if (menu == nullptr) {
        return;
    }
    const BOOL previous = EnableMenuItem(menu, SC_CLOSE, MF_DISABLED | MF_GRAYED);
    // -1 says the menu has no close item; "restoring" that answer would write a state that
    // was never there.
    if (previous == -1) {
        menu = nullptr;
        return;
    }
    previousState = static_cast<UINT>(previous);
}

CloseButtonGuard::~CloseButtonGuard()
{
    if (menu != nullptr) {
        EnableMenuItem(menu, SC_CLOSE, previousState);
    }
}

}  // namespace pemlox::ssd
