// SPDX-License-Identifier: MIT
#include "ui/win32/unit1.h"

#include "assets/glyph-about.h"
#include "assets/glyph-edit.h"
#include "assets/glyph-ok.h"
#include "assets/picture.h"
#include "core/texts.h"
#include "storage/settingfile.h"
#include "ui/win32/application.h"
#include "ui/win32/wide.h"

#include <commctrl.h>

#include <stdexcept>

TForm1 *Form1 = nullptr;

namespace {

// The flag the setting file held at start.
int autoCloseFlag = 0;

constexpr wchar_t windowClass[] = L"TForm1";
enum ComponentId : int {
    memoId = 100,
    bitBtn1Id,
    bitBtn2Id,
    bitBtn3Id,
    button1Id,
    button2Id,
    checkBox1Id,
};
constexpr UINT_PTR timer1Id = 1;

// The layout is in pixels of a 96-dpi screen whose window font measures 13 px for "0".
constexpr int designTextHeight = 13;

// Heights are character heights, as the layout gives them.
HFONT makeFont(const wchar_t *face, int pixels, bool bold, BYTE charset)
{
    return CreateFontW(-pixels, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, charset, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face);
}

std::string asciiName(std::u16string_view name)
{
    return std::string(name.begin(), name.end());
}

} // namespace

TForm1::TForm1() : m_noteFile(asciiName(texts::noteFileName))
{
    Form1 = this;

    // The window font follows the screen's density; when "0" then measures other than 13 px, the
    // whole layout and its own fonts grow or shrink by that ratio.
    const HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    m_windowFont = makeFont(L"MS Sans Serif", MulDiv(11, dpi, 96), false, DEFAULT_CHARSET);
    // The system's own character set lacks letters such as ř and ě in a Western locale; the texts
    // are drawn in the same face and size with the Central European set.
    m_windowTextFont = makeFont(L"MS Sans Serif", MulDiv(11, dpi, 96), false, EASTEUROPE_CHARSET);
    const HGDIOBJ previous = SelectObject(screen, m_windowFont);
    SIZE zero{};
    GetTextExtentPoint32W(screen, L"0", 1, &zero);
    SelectObject(screen, previous);
    ReleaseDC(nullptr, screen);
    m_scale = zero.cy > 0 ? zero.cy : designTextHeight;

    WNDCLASSEXW windowClassInfo{};
    windowClassInfo.cbSize = sizeof windowClassInfo;
    windowClassInfo.lpfnWndProc = windowProc;
    windowClassInfo.hInstance = Application::instance();
    windowClassInfo.hIcon = LoadIconW(Application::instance(), L"MAINICON");
    windowClassInfo.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClassInfo.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClassInfo.lpszClassName = windowClass;
    if (!RegisterClassExW(&windowClassInfo))
        throw std::runtime_error("Cannot register the main window");

    // A title bar and a thin fixed frame: no system menu, no close, minimise or maximise box.
    constexpr DWORD style = WS_CAPTION | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
    RECT outer{0, 0, MulDiv(632, m_scale, designTextHeight), MulDiv(450, m_scale, designTextHeight)};
    AdjustWindowRectEx(&outer, style, FALSE, 0);
    const int width = outer.right - outer.left, height = outer.bottom - outer.top;
    const int left = std::max(0, (GetSystemMetrics(SM_CXSCREEN) - width) / 2);
    const int top = std::max(0, (GetSystemMetrics(SM_CYSCREEN) - height) / 2);
    m_window = CreateWindowExW(0, windowClass, wide::string(texts::windowCaption).c_str(), style, left, top, width,
                               height, Application::handle(), nullptr, Application::instance(), this);
    if (!m_window)
        throw std::runtime_error("Cannot create the main window");
    SendMessageW(m_window, WM_SETFONT, reinterpret_cast<WPARAM>(m_windowFont), FALSE);

    createComponents();
    // Focus rectangles show from the start, not only after the first key.
    SendMessageW(m_window, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS | UISF_HIDEACCEL), 0);
    Application::guarded([this] { FormCreate(this); });
}

void TForm1::createComponents()
{
    const auto px = [this](int value) { return MulDiv(value, m_scale, designTextHeight); };
    const auto place = [&](int left, int top, int width, int height) {
        return RECT{px(left), px(top), px(left) + px(width), px(top) + px(height)};
    };
    const auto arial = [&](int pixels, bool bold) { return makeFont(L"Arial", px(pixels), bold, EASTEUROPE_CHARSET); };
    const COLORREF buttonFace = GetSysColor(COLOR_BTNFACE);

    Label1 = std::make_unique<Label>(Label{
        {px(240), px(6)}, arial(32, true), RGB(0, 0, 255), buttonFace, texts::heading, true});
    Image1 = std::make_unique<Image>(Image{place(12, 244, 237, 201), assets::picture});
    Label2 = std::make_unique<Label>(Label{{px(64), px(16)},
                                           makeFont(L"MS Sans Serif", px(13), true, EASTEUROPE_CHARSET),
                                           RGB(255, 255, 0),
                                           RGB(0, 0, 0),
                                           texts::editBanner,
                                           false});
    Memo1 = std::make_unique<Memo>(m_window, memoId, place(18, 60, 601, 157),
                                   makeFont(L"MS Sans Serif", px(16), false, EASTEUROPE_CHARSET),
                                   texts::memoPlaceholder);
    BitBtn1 = std::make_unique<GlyphButton>(m_window, bitBtn1Id, place(258, 222, 361, 97), arial(32, true),
                                            texts::okCaption, assets::glyphOk);
    BitBtn2 = std::make_unique<GlyphButton>(m_window, bitBtn2Id, place(258, 330, 361, 49), arial(19, false),
                                            texts::editCaption, assets::glyphEdit);
    BitBtn3 = std::make_unique<GlyphButton>(m_window, bitBtn3Id, place(258, 390, 361, 49), arial(19, false),
                                            texts::aboutCaption, assets::glyphAbout);
    Button1 = std::make_unique<Button>(m_window, button1Id, BS_PUSHBUTTON, place(258, 221, 361, 156), arial(24, true),
                                       texts::saveCaption, false);
    Button2 = std::make_unique<Button>(m_window, button2Id, BS_PUSHBUTTON, place(258, 376, 361, 63), arial(16, true),
                                       texts::cancelCaption, false);
    CheckBox1 = std::make_unique<CheckBox>(m_window, checkBox1Id, place(20, 224, 229, 17), m_windowTextFont,
                                           texts::autoCloseCaption, [this] { CheckBox1Click(CheckBox1.get()); });
    Timer1 = std::make_unique<Timer>(m_window, timer1Id, std::chrono::milliseconds(10000));

    // A later control lies above an earlier one: "Storno" over "Uložit text" in their shared row.
    for (const HWND button : {Button1->handle(), Button2->handle()})
        SetWindowPos(button, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

    m_hints = std::make_unique<Hints>(m_window);
    m_hints->add(BitBtn1->handle(), texts::okHint);
    m_hints->add(BitBtn2->handle(), texts::editHint);
    m_hints->add(BitBtn3->handle(), texts::aboutHint);
    m_hints->add(Button1->handle(), texts::saveHint);
    m_hints->add(Button2->handle(), texts::cancelHint);
    m_hints->add(CheckBox1->handle(), texts::autoCloseHint);
}

LRESULT CALLBACK TForm1::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto *form = static_cast<TForm1 *>(reinterpret_cast<CREATESTRUCTW *>(lParam)->lpCreateParams);
        form->m_window = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    }
    auto *form = reinterpret_cast<TForm1 *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // The components exist once construction has made the memo; messages before that are the
    // system's own.
    if (!form || !form->Memo1 || !form->m_hints)
        return DefWindowProcW(window, message, wParam, lParam);
    return form->onMessage(message, wParam, lParam);
}

LRESULT TForm1::onMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (Application::endsSession(message, wParam, result))
        return result;
    switch (message) {
    case WM_COMMAND:
        switch (HIWORD(wParam)) {
        case BN_CLICKED:
            switch (LOWORD(wParam)) {
            case bitBtn1Id:
                Application::guarded([this] { BitBtn1Click(BitBtn1.get()); });
                break;
            case bitBtn2Id:
                Application::guarded([this] { BitBtn2Click(BitBtn2.get()); });
                break;
            case bitBtn3Id:
                Application::guarded([this] { BitBtn3Click(BitBtn3.get()); });
                break;
            case button1Id:
                Application::guarded([this] { Button1Click(Button1.get()); });
                break;
            case button2Id:
                Application::guarded([this] { Button2Click(Button2.get()); });
                break;
            case checkBox1Id:
                Application::guarded([this] { CheckBox1Click(CheckBox1.get()); });
                break;
            }
            return 0;
        case BN_SETFOCUS:
        case BN_KILLFOCUS:
        case EN_SETFOCUS:
        case EN_KILLFOCUS:
            frameActiveButton();
            return 0;
        }
        break;
    case WM_DRAWITEM: {
        const auto &item = *reinterpret_cast<const DRAWITEMSTRUCT *>(lParam);
        for (const GlyphButton *button : {BitBtn1.get(), BitBtn2.get(), BitBtn3.get()}) {
            if (item.hwndItem == button->handle())
                button->draw(item, activeButton() == button->handle());
        }
        return TRUE;
    }
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC: {
        // The memo's red text looks printed on the window, read-only or not.
        const auto dc = reinterpret_cast<HDC>(wParam);
        if (reinterpret_cast<HWND>(lParam) == Memo1->handle())
            SetTextColor(dc, RGB(255, 0, 0));
        SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_PAINT:
        paint();
        return 0;
    case WM_TIMER:
        if (wParam == Timer1->id() && Timer1->due())
            Application::guarded([this] { Timer1Timer(Timer1.get()); });
        return 0;
    case WM_ACTIVATE:
        // The focus comes back to where it was, and to the memo the first time.
        if (LOWORD(wParam) == WA_INACTIVE) {
            const HWND focus = GetFocus();
            m_focusWhenInactive = focus && (focus == m_window || IsChild(m_window, focus)) ? focus : m_window;
        } else if (!m_activated) {
            m_activated = true;
            SetFocus(Memo1->handle());
        } else {
            SetFocus(m_focusWhenInactive ? m_focusWhenInactive : m_window);
        }
        return 0;
    case WM_SETFOCUS:
        frameActiveButton();
        return 0;
    case WM_CLOSE:
        // Closed from outside (the task bar entry): the event loop ends, and with it the program.
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(m_window, message, wParam, lParam);
}

void TForm1::paint()
{
    PAINTSTRUCT paintInfo;
    const HDC dc = BeginPaint(m_window, &paintInfo);
    Label1->draw(dc);
    Label2->draw(dc);
    Image1->draw(dc);
    EndPaint(m_window, &paintInfo);
}

HWND TForm1::activeButton() const
{
    const HWND focus = GetFocus();
    for (const HWND button : {BitBtn1->handle(), BitBtn2->handle(), BitBtn3->handle(), Button1->handle(),
                              Button2->handle()}) {
        if (focus == button)
            return focus;
    }
    return Memo1->isReadOnly() ? BitBtn1->handle() : nullptr;
}

void TForm1::frameActiveButton()
{
    const HWND active = activeButton();
    if (active == m_framedButton)
        return;
    for (const HWND changed : {m_framedButton, active}) {
        if (!changed)
            continue;
        if (changed == Button1->handle() || changed == Button2->handle())
            SendMessageW(changed, BM_SETSTYLE, changed == active ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
        else
            InvalidateRect(changed, nullptr, FALSE);
    }
    m_framedButton = active;
}

// In edit mode " OK" and " Změnit text" lie under "Uložit text": a focus moved there would be shown
// nowhere, and Enter on " OK" would end the program and drop the typed text unseen.
bool TForm1::takesFocus(HWND control) const
{
    if (!IsWindowVisible(control))
        return false;
    return Memo1->isReadOnly() || (control != BitBtn1->handle() && control != BitBtn2->handle());
}

void TForm1::moveFocus(bool forwards)
{
    const HWND order[] = {Memo1->handle(),   BitBtn1->handle(), BitBtn2->handle(),  BitBtn3->handle(),
                          Button1->handle(), Button2->handle(), CheckBox1->handle()};
    constexpr int count = int(std::size(order));
    const HWND focus = GetFocus();
    int at = forwards ? -1 : count;
    for (int i = 0; i < count; ++i) {
        if (order[i] == focus)
            at = i;
    }
    for (int step = 1; step <= count; ++step) {
        const int next = ((at + (forwards ? step : -step)) % count + count) % count;
        if (takesFocus(order[next])) {
            SetFocus(order[next]);
            return;
        }
    }
}

bool TForm1::keyboardRule(MSG &message)
{
    if (message.hwnd != m_window && !IsChild(m_window, message.hwnd))
        return false;
    if (message.message == WM_KEYDOWN || message.message == WM_SYSKEYDOWN)
        m_hints->hide();
    if (message.message != WM_KEYDOWN || GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_MENU) < 0)
        return false;
    const HWND focus = GetFocus();
    switch (message.wParam) {
    case VK_TAB:
        moveFocus(GetKeyState(VK_SHIFT) >= 0);
        return true;
    case VK_RETURN:
        // The memo keeps Enter: a new line in edit mode, nothing in normal mode.
        if (focus == Memo1->handle())
            return false;
        if (const HWND button = activeButton())
            SendMessageW(m_window, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED),
                         reinterpret_cast<LPARAM>(button));
        return true;
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
        if (!focus || focus == m_window || focus == Memo1->handle())
            return false;
        moveFocus(message.wParam == VK_RIGHT || message.wParam == VK_DOWN);
        return true;
    }
    return false;
}

void TForm1::BitBtn1Click(void *)
{
    Application::immediateExit();
}

void TForm1::FormCreate(void *)
{
    loadNote();

    // Only a note that loaded leads here.
    autoCloseFlag = settingfile::readFlag();
    if (autoCloseFlag == 1) {
        CheckBox1->setChecked(true);
        Timer1->setEnabled(true);
    }
}

void TForm1::BitBtn2Click(void *)
{
    showEditMode(true);
}

void TForm1::Button1Click(void *)
{
    m_noteFile.save(Memo1->fileBytes());
    showEditMode(false);
}

void TForm1::BitBtn3Click(void *)
{
    Application::showMessage(texts::about);
}

void TForm1::Button2Click(void *)
{
    loadNote();
    showEditMode(false);
}

void TForm1::Timer1Timer(void *)
{
    settingfile::writeFlag(CheckBox1->checked());
    Application::immediateExit();
}

void TForm1::CheckBox1Click(void *)
{
    settingfile::writeFlag(CheckBox1->checked());
}

void TForm1::showEditMode(bool edit)
{
    Memo1->setReadOnly(!edit);
    Button1->setVisible(edit);
    Button2->setVisible(edit);
    Label2->visible = edit;
    const RECT banner = Label2->bounds(m_window);
    InvalidateRect(m_window, &banner, TRUE);
    frameActiveButton();
}

void TForm1::loadNote()
{
    Memo1->load(m_noteFile.load(Memo::capacity.bytes));
}
