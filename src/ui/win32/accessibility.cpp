// SPDX-License-Identifier: MIT
#include "ui/win32/accessibility.h"

#include "ui/win32/wide.h"

#include <stdexcept>

namespace accessibility {

HWND addLabel(HWND parent, std::u16string_view name)
{
    // Not visible: the layout has no such label, and the standard objects take a hidden one.
    const HWND label = CreateWindowExW(0, L"STATIC", wide::string(name).c_str(), WS_CHILD | SS_LEFT, 0, 0, 0, 0, parent,
                                       nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!label)
        throw std::runtime_error("Cannot create a label");
    return label;
}

void stateChanged(HWND control)
{
    NotifyWinEvent(EVENT_OBJECT_STATECHANGE, control, OBJID_CLIENT, CHILDID_SELF);
}

} // namespace accessibility
