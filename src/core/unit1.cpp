// SPDX-License-Identifier: MIT
#include "core/unit1.h"

#include "core/errors.h"
#include "core/texts.h"

#include <exception>
#include <new>
#include <utility>

TForm1 *Form1 = nullptr;

using layout::Component;

namespace {

static_assert(layout::coveredInEditMode(Component::BitBtn1) && layout::coveredInEditMode(Component::BitBtn2) &&
                  layout::coveredInEditMode(Component::BitBtn3),
              "\"Uložit text\" and \"Storno\" cover the three bitmap buttons");

const void *sender(Component component)
{
    return &layout::of(component);
}

// Resets a flag however the scope is left, also by the immediate exit of a test double.
class Raised
{
public:
    explicit Raised(bool &flag) : m_flag(flag) { m_flag = true; }
    ~Raised() { m_flag = false; }
    Raised(const Raised &) = delete;
    Raised &operator=(const Raised &) = delete;

private:
    bool &m_flag;
};

} // namespace

TForm1::TForm1(FormView &view, FormFiles &files) : m_view(view), m_files(files)
{
    Form1 = this;
}

TForm1::~TForm1()
{
    if (Form1 == this)
        Form1 = nullptr;
}

template <typename Step> void TForm1::run(Handler handler, Step &&step)
{
    bool &running = m_running[static_cast<std::size_t>(handler)];
    if (running)
        return;
    const Raised whileRunning(running);
    // The box is shown while the handler still counts as running: its nested event loop must
    // not enter the handler again.
    try {
        std::forward<Step>(step)();
    } catch (const std::exception &failure) {
        m_view.showErrorBox(errorBoxText(failureMessage(failure)));
    }
}

void TForm1::create()
{
    run(Handler::FormCreate, [this] { FormCreate(this); });
}

void TForm1::click(Component button)
{
    struct Binding
    {
        Component button;
        Handler handler;
        void (TForm1::*handle)(const void *);
    };
    static constexpr Binding bindings[] = {
        {Component::BitBtn1, Handler::BitBtn1Click, &TForm1::BitBtn1Click},
        {Component::BitBtn2, Handler::BitBtn2Click, &TForm1::BitBtn2Click},
        {Component::BitBtn3, Handler::BitBtn3Click, &TForm1::BitBtn3Click},
        {Component::Button1, Handler::Button1Click, &TForm1::Button1Click},
        {Component::Button2, Handler::Button2Click, &TForm1::Button2Click},
    };
    // No other component has a click handler.
    for (const Binding &binding : bindings) {
        if (binding.button == button)
            return run(binding.handler, [this, &binding] { (this->*binding.handle)(sender(binding.button)); });
    }
}

void TForm1::checkBoxChanged()
{
    if (m_settingCheckBox)
        return;
    run(Handler::CheckBox1Click, [this] { CheckBox1Click(sender(Component::CheckBox1)); });
}

void TForm1::timerEvent()
{
    if (!m_timerEnabled)
        return;
    // Asking for the next event may be refused; that is the timer's own failure, in its own box.
    run(Handler::TimerRestart, [this] {
        const auto now = m_view.now();
        if (now < m_nextTick) {
            askForTimerEvent(std::chrono::ceil<std::chrono::milliseconds>(m_nextTick - now));
            return;
        }
        m_tickDue = true;
        m_nextTick = now + layout::timerInterval;
        askForTimerEvent(layout::timerInterval);
    });
    // While a tick's box is open the due tick waits; the tick that closes its box runs it.
    if (m_running[static_cast<std::size_t>(Handler::Timer1Timer)])
        return;
    while (m_tickDue) {
        m_tickDue = false;
        run(Handler::Timer1Timer, [this] { Timer1Timer(sender(Component::Timer1)); });
    }
}

void TForm1::BitBtn1Click(const void *)
{
    m_view.immediateExit();
}

void TForm1::FormCreate(const void *)
{
    loadNote();

    // Only a note that loaded leads here.
    const int autoCloseFlag = m_files.readAutoCloseFlag();
    if (autoCloseFlag == 1) {
        // A failed rewrite ends FormCreate here, before the timer starts.
        setCheckBox1Checked(true);
        setTimer1Enabled();
    }
}

void TForm1::BitBtn2Click(const void *)
{
    showEditMode(true);
}

void TForm1::Button1Click(const void *)
{
    m_files.saveNote(m_view.memoFileBytes());
    showEditMode(false);
}

void TForm1::BitBtn3Click(const void *)
{
    m_view.showAbout(texts::about);
}

void TForm1::Button2Click(const void *)
{
    loadNote();
    showEditMode(false);
}

void TForm1::Timer1Timer(const void *)
{
    m_files.writeAutoCloseFlag(m_view.isChecked());
    m_view.immediateExit();
}

void TForm1::CheckBox1Click(const void *)
{
    m_files.writeAutoCloseFlag(m_view.isChecked());
}

// The mode is the memo's read-only state and the visibility of the two edit buttons and the
// banner. The buttons those cover stay where they are, visible and enabled, but out of the
// keyboard's reach, and " OK" is no default button there: a focus moved under the covers would
// be shown nowhere, and Enter on " OK" would end the program and drop the typed text unseen.
void TForm1::showEditMode(bool edit)
{
    m_view.setMemoReadOnly(!edit);
    m_view.setVisible(Component::Button1, edit);
    m_view.setVisible(Component::Button2, edit);
    m_view.setVisible(Component::Label2, edit);
    for (const layout::Entry &entry : layout::components) {
        if (layout::coveredInEditMode(entry.component))
            m_view.setKeyboardReach(entry.component, !edit);
    }
    m_view.setDefaultButton(Component::BitBtn1, !edit);
}

void TForm1::loadNote()
{
    std::string bytes;
    try {
        bytes = m_files.loadNote(m_view.memoCapacity());
    } catch (const std::bad_alloc &) {
        // A note the process cannot hold is one the memo cannot take.
        throw EInvalidOperation("Text exceeds memo capacity");
    }
    // An unchanged note keeps the caret, the selection and the scrolling.
    if (!m_view.memoHoldsFileBytes(bytes))
        m_view.setMemoFileBytes(std::move(bytes));
}

void TForm1::setCheckBox1Checked(bool ticked)
{
    if (m_view.isChecked() == ticked)
        return;
    {
        const Raised fromCode(m_settingCheckBox);
        m_view.setChecked(ticked);
    }
    CheckBox1Click(sender(Component::CheckBox1));
}

void TForm1::setTimer1Enabled()
{
    if (m_timerEnabled)
        return;
    m_nextTick = m_view.now() + layout::timerInterval;
    askForTimerEvent(layout::timerInterval);
    m_timerEnabled = true;
}

void TForm1::askForTimerEvent(std::chrono::milliseconds delay)
{
    if (!m_view.scheduleTimer(delay)) {
        m_timerEnabled = false;
        throw EOutOfResources("Not enough timers available");
    }
}
