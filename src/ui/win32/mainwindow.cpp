// SPDX-License-Identifier: MIT
#include "ui/win32/mainwindow.h"

#include "assets/glyph-about.h"
#include "assets/glyph-edit.h"
#include "assets/glyph-ok.h"
#include "assets/picture.h"
#include "core/texts.h"
#include "ui/win32/application.h"
#include "ui/win32/wide.h"

#include <commctrl.h>

#include <algorithm>
#include <ranges>
#include <stdexcept>

using layout::Component;

namespace {

constexpr wchar_t windowClass[] = L"TForm1";

// A component's control id, and back.
constexpr int firstId = 100;
int idOf(Component component)
{
    return firstId + int(component);
}
bool componentOf(int id, Component &component)
{
    if (id < firstId || id >= firstId + int(layout::componentCount))
        return false;
    component = Component(id - firstId);
    return true;
}

const wchar_t *faceName(layout::Face face)
{
    return face == layout::Face::Arial ? L"Arial" : L"MS Sans Serif";
}

// Heights are character heights, as the layout gives them.
HFONT makeFont(const wchar_t *face, int pixels, bool bold, BYTE charset)
{
    return CreateFontW(-pixels, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, charset, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face);
}

COLORREF colourOf(const layout::Colour &colour)
{
    switch (colour.role) {
    case layout::Colour::Role::ButtonFace:
        return GetSysColor(COLOR_BTNFACE);
    case layout::Colour::Role::WindowText:
        return GetSysColor(COLOR_WINDOWTEXT);
    case layout::Colour::Role::Fixed:
        break;
    }
    return RGB(colour.red, colour.green, colour.blue);
}

const artwork::Pixels &glyphOf(layout::Glyph glyph)
{
    switch (glyph) {
    case layout::Glyph::Ok:
        return assets::glyphOk;
    case layout::Glyph::Edit:
        return assets::glyphEdit;
    default:
        return assets::glyphAbout;
    }
}

RECT rectOf(const layout::Rect &bounds)
{
    return {bounds.left, bounds.top, bounds.right(), bounds.bottom()};
}

// The height of "0" in a font, on the screen.
int zeroHeight(HFONT font)
{
    const HDC screen = GetDC(nullptr);
    const HGDIOBJ previous = SelectObject(screen, font);
    SIZE zero{};
    GetTextExtentPoint32W(screen, L"0", 1, &zero);
    SelectObject(screen, previous);
    ReleaseDC(nullptr, screen);
    return zero.cy;
}

} // namespace

MainWindow::MainWindow()
{
    // The window font follows the screen's density; the layout then grows or shrinks by the height
    // of "0" in it (layout::Scale).
    const HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    const int windowFontHeight = layout::windowFontHeight(dpi);
    m_windowFont = makeFont(faceName(layout::windowFont.face), windowFontHeight, false, DEFAULT_CHARSET);
    // The system's own character set lacks letters such as ř and ě in a Western locale: every text
    // is drawn with the Central European set, the window font's texts in its face and size.
    m_windowTextFont = makeFont(faceName(layout::windowFont.face), windowFontHeight, false, EASTEUROPE_CHARSET);
    m_scale = layout::Scale(zeroHeight(m_windowFont));

    WNDCLASSEXW windowClassInfo{};
    windowClassInfo.cbSize = sizeof windowClassInfo;
    windowClassInfo.lpfnWndProc = windowProc;
    windowClassInfo.hInstance = Application::instance();
    // No icon: an owned window without a system menu shows none, and the application window
    // carries the program's. Under wine every icon is also converted for the X window manager,
    // which then takes longer to show the window.
    windowClassInfo.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClassInfo.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClassInfo.lpszClassName = windowClass;
    if (!RegisterClassExW(&windowClassInfo))
        throw std::runtime_error("Cannot register the main window");

    // A title bar and a thin fixed frame: no system menu, no close, minimise or maximise box.
    constexpr DWORD style = WS_CAPTION | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
    RECT outer{0, 0, m_scale(layout::clientWidth), m_scale(layout::clientHeight)};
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
    m_form.create();
}

HFONT MainWindow::fontOf(const layout::Font &font)
{
    if (font.face == layout::Face::WindowFont)
        return m_windowTextFont;
    return makeFont(faceName(font.face), m_scale(font.height), font.bold, EASTEUROPE_CHARSET);
}

void MainWindow::createComponents()
{
    // A later control lies above an earlier one: "Storno" over "Uložit text" in their shared row.
    // A new child window goes below its siblings, so the controls are made from the last to the
    // first, and the order needs no moving afterwards.
    for (const layout::Entry &entry : std::views::reverse(layout::components)) {
        const RECT place = rectOf(m_scale(entry.bounds));
        const HFONT font = fontOf(entry.font);
        const int id = idOf(entry.component);
        switch (entry.component) {
        case Component::Label1:
        case Component::Label2:
            (entry.component == Component::Label1 ? Label1 : Label2) =
                std::make_unique<Label>(Label{{place.left, place.top},
                                              font,
                                              colourOf(entry.textColour),
                                              colourOf(entry.background),
                                              entry.text,
                                              entry.visibleAtStart});
            break;
        case Component::Image1:
            Image1 = std::make_unique<Image>(Image{place, assets::picture});
            break;
        case Component::Memo1:
            Memo1 = std::make_unique<Memo>(m_window, id, place, font, entry.text);
            break;
        case Component::BitBtn1:
        case Component::BitBtn2:
        case Component::BitBtn3: {
            auto button = std::make_unique<GlyphButton>(m_window, id, place, font, entry.text, glyphOf(entry.glyph));
            (entry.component == Component::BitBtn1   ? BitBtn1
             : entry.component == Component::BitBtn2 ? BitBtn2
                                                     : BitBtn3) = std::move(button);
            break;
        }
        case Component::Button1:
        case Component::Button2:
            (entry.component == Component::Button1 ? Button1 : Button2) =
                std::make_unique<Button>(m_window, id, BS_PUSHBUTTON, place, font, entry.text, entry.visibleAtStart);
            break;
        case Component::CheckBox1:
            CheckBox1 = std::make_unique<CheckBox>(m_window, id, place, font, entry.text);
            break;
        case Component::Timer1:
            Timer1 = std::make_unique<Timer>(m_window, UINT_PTR(id));
            break;
        }
        m_reachable[std::size_t(entry.component)] = entry.tabOrder != layout::noTabStop;
        if (entry.isDefault)
            m_defaultButton = control(entry.component);
    }

    m_built = true;
}

void MainWindow::makeHints()
{
    m_hints = std::make_unique<Hints>(m_window);
    for (const layout::Entry &entry : layout::components) {
        const HWND windowed = control(entry.component);
        if (windowed && !entry.hint.empty())
            m_hints->add(windowed, entry.hint);
    }
}

bool MainWindow::hasHint(HWND window) const
{
    for (const layout::Entry &entry : layout::components) {
        if (!entry.hint.empty() && control(entry.component) == window)
            return true;
    }
    return false;
}

HWND MainWindow::control(Component component) const
{
    switch (component) {
    case Component::Memo1:
        return Memo1 ? Memo1->handle() : nullptr;
    case Component::BitBtn1:
        return BitBtn1 ? BitBtn1->handle() : nullptr;
    case Component::BitBtn2:
        return BitBtn2 ? BitBtn2->handle() : nullptr;
    case Component::BitBtn3:
        return BitBtn3 ? BitBtn3->handle() : nullptr;
    case Component::Button1:
        return Button1 ? Button1->handle() : nullptr;
    case Component::Button2:
        return Button2 ? Button2->handle() : nullptr;
    case Component::CheckBox1:
        return CheckBox1 ? CheckBox1->handle() : nullptr;
    default:
        return nullptr; // drawn on the window, or not drawn at all
    }
}

LRESULT CALLBACK MainWindow::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto *self = static_cast<MainWindow *>(reinterpret_cast<CREATESTRUCTW *>(lParam)->lpCreateParams);
        self->m_window = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto *self = reinterpret_cast<MainWindow *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Messages before the components exist are the system's own.
    if (!self || !self->m_built)
        return DefWindowProcW(window, message, wParam, lParam);
    return self->onMessage(message, wParam, lParam);
}

LRESULT MainWindow::onMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (Application::endsSession(message, wParam, result))
        return result;
    switch (message) {
    case WM_COMMAND:
        switch (HIWORD(wParam)) {
        case BN_CLICKED: {
            Component component{};
            if (!componentOf(LOWORD(wParam), component))
                break;
            if (component == Component::CheckBox1)
                m_form.checkBoxChanged();
            else
                m_form.click(component);
            return 0;
        }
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
        // The memo's text looks printed on the window, read-only or not.
        const auto dc = reinterpret_cast<HDC>(wParam);
        if (reinterpret_cast<HWND>(lParam) == Memo1->handle())
            SetTextColor(dc, colourOf(layout::of(Component::Memo1).textColour));
        SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_PAINT:
        paint();
        return 0;
    case WM_SETCURSOR:
        // The tooltip is a window of its own, which a start-up need not wait for: it is made when
        // the pointer first comes to a control with a hint. This comes before the pointer's move
        // reaches the control, and so the tooltip sees that move.
        if (!m_hints && hasHint(reinterpret_cast<HWND>(wParam)))
            makeHints();
        break;
    case WM_TIMER:
        if (Timer1->takeEvent(wParam))
            m_form.timerEvent();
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

void MainWindow::paint()
{
    PAINTSTRUCT paintInfo;
    const HDC dc = BeginPaint(m_window, &paintInfo);
    Label1->draw(dc);
    Label2->draw(dc);
    Image1->draw(dc);
    EndPaint(m_window, &paintInfo);
}

HWND MainWindow::activeButton() const
{
    const HWND focus = GetFocus();
    for (const HWND button :
         {BitBtn1->handle(), BitBtn2->handle(), BitBtn3->handle(), Button1->handle(), Button2->handle()}) {
        if (focus == button)
            return focus;
    }
    return m_defaultButton;
}

void MainWindow::frameActiveButton()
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

bool MainWindow::takesFocus(Component component) const
{
    return m_reachable[std::size_t(component)] && IsWindowVisible(control(component));
}

void MainWindow::moveFocus(bool forwards)
{
    const auto &order = layout::tabSequence;
    const int count = int(order.size());
    const HWND focus = GetFocus();
    int at = forwards ? -1 : count;
    for (int i = 0; i < count; ++i) {
        if (control(order[std::size_t(i)]) == focus)
            at = i;
    }
    for (int step = 1; step <= count; ++step) {
        const auto next = std::size_t(((at + (forwards ? step : -step)) % count + count) % count);
        if (takesFocus(order[next])) {
            SetFocus(control(order[next]));
            return;
        }
    }
}

bool MainWindow::keyboardRule(MSG &message)
{
    if (message.hwnd != m_window && !IsChild(m_window, message.hwnd))
        return false;
    if (m_hints && (message.message == WM_KEYDOWN || message.message == WM_SYSKEYDOWN))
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

std::size_t MainWindow::memoCapacity() const
{
    return Memo::capacity.bytes;
}

std::string MainWindow::memoFileBytes() const
{
    return Memo1->fileBytes();
}

bool MainWindow::memoHoldsFileBytes(std::string_view bytes) const
{
    return Memo1->holdsFileBytes(bytes);
}

void MainWindow::setMemoFileBytes(std::string bytes)
{
    Memo1->load(bytes);
}

void MainWindow::setMemoReadOnly(bool readOnly)
{
    Memo1->setReadOnly(readOnly);
}

void MainWindow::setVisible(Component component, bool visible)
{
    if (component == Component::Label1 || component == Component::Label2) {
        Label &label = component == Component::Label1 ? *Label1 : *Label2;
        label.visible = visible;
        const RECT area = label.bounds(m_window);
        InvalidateRect(m_window, &area, TRUE);
    } else if (component == Component::Button1 || component == Component::Button2) {
        (component == Component::Button1 ? *Button1 : *Button2).setVisible(visible);
    }
    frameActiveButton();
}

void MainWindow::setKeyboardReach(Component component, bool reachable)
{
    m_reachable[std::size_t(component)] = reachable;
}

void MainWindow::setDefaultButton(Component button, bool isDefault)
{
    const HWND handle = control(button);
    if (isDefault)
        m_defaultButton = handle;
    else if (m_defaultButton == handle)
        m_defaultButton = nullptr;
    frameActiveButton();
}

bool MainWindow::isChecked() const
{
    return CheckBox1->checked();
}

void MainWindow::setChecked(bool ticked)
{
    CheckBox1->setChecked(ticked);
}

bool MainWindow::scheduleTimer(std::chrono::milliseconds delay)
{
    return Timer1->schedule(delay);
}

void MainWindow::showErrorBox(std::string_view text)
{
    Application::showError(text);
}

void MainWindow::showAbout(std::u16string_view text)
{
    Application::showMessage(text);
}

void MainWindow::immediateExit()
{
    Application::immediateExit();
}
