#pragma once

#include "platform/win/types.h"

namespace pemlox::ssd {

// Disables the console window's close item while drives are updated, so that closing the
// window cannot cut a download short, and restores its previous state on every way out.
class CloseButtonGuard {
public:
    CloseButtonGuard();
    ~CloseButtonGuard();
    CloseButtonGuard(const CloseButtonGuard&) = delete;
    CloseButtonGuard& operator=(const CloseButtonGuard&) = delete;

private:
    HMENU menu = nullptr;
    UINT previousState = 0;
};

}  // namespace pemlox::ssd
