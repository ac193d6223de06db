// SPDX-License-Identifier: MIT
#pragma once

#include <windows.h>

#include <string_view>

// What screen readers need beyond the controls' own texts. They reach the controls through the
// system's standard accessible objects, which name a control without a caption of its own (the
// edit control) by the label just before it.
namespace accessibility {

// addLabel - an invisible label with this name after the parent's last child: the control made
// next is the one screen readers then call by that name.
HWND addLabel(HWND parent, std::u16string_view name);

// stateChanged - tells screen readers that the control's state (read-only, say) has changed.
void stateChanged(HWND control);

} // namespace accessibility
