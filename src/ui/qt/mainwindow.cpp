// SPDX-License-Identifier: MIT
#include "ui/qt/mainwindow.h"

#include "assets/glyph-about.h"
#include "assets/glyph-edit.h"
#include "assets/glyph-ok.h"
#include "assets/icon.h"
#include "assets/picture.h"
#include "core/texts.h"
#include "ui/qt/accessibility.h"
#include "ui/qt/application.h"
#include "ui/qt/controls.h"
#include "ui/qt/cp1250qt.h"
#include "ui/qt/framedbutton.h"
#include "ui/qt/glyphbutton.h"
#include "ui/qt/memo.h"
#include "ui/qt/vectoricon.h"
#include "ui/qt/vectorpicture.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

using layout::Component;

namespace {

// Both faces of the layout, Arial and MS Sans Serif, map to this metric-compatible sans.
QFont fontOf(const layout::Font &font)
{
    QFont result(QStringLiteral("Liberation Sans"));
    // The size is set in pixels rather than points, so the text stays in the same unit as the
    // layout's rectangles.
    result.setPixelSize(font.height);
    result.setBold(font.bold);
    return result;
}

// Button face and window text follow the palette passed in and ignore the entry's own red, green
// and blue; only a Fixed colour leaves the switch and is built from those three numbers.
QColor colourOf(const layout::Colour &colour, const QPalette &palette)
{
    switch (colour.role) {
    case layout::Colour::Role::ButtonFace:
        return palette.color(QPalette::Button);
    case layout::Colour::Role::WindowText:
        return palette.color(QPalette::WindowText);
    case layout::Colour::Role::Fixed:
        break;
    }
    return QColor(colour.red, colour.green, colour.blue);
}

QRect rectOf(const layout::Rect &bounds)
{
    return {bounds.left, bounds.top, bounds.width, bounds.height};
}

// Every value other than Ok and Edit gets the about glyph, so the function always has an image to
// refer to.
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

// Works on a copy of the widget's palette, so the other roles stay as they were; the colour goes
// into the active, inactive and disabled groups alike.
void setPaletteColour(QWidget *widget, QPalette::ColorRole role, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(role, colour);
    widget->setPalette(palette);
}

// What every control of the table has: its name, its font, its hint, whether it is shown, and
// what a screen reader says of it. The place comes before the font, as a label sizes itself.
template <typename Control> Control *fromTable(Control *control, const layout::Entry &entry)
{
    // The length goes along with the pointer, so the name needs no terminating NUL.
    control->setObjectName(QLatin1String(entry.name.data(), qsizetype(entry.name.size())));
    control->setGeometry(rectOf(entry.bounds));
    // An entry marked WindowFont gets no font of its own and takes the window's by inheritance.
    if (entry.font.face != layout::Face::WindowFont)
        control->setFont(fontOf(entry.font));
    if (!entry.hint.empty()) {
        control->setToolTip(toQString(entry.hint));
        control->setToolTipDuration(Application::hintDuration);
    }
    if (!entry.accessibleName.empty())
        control->setAccessibleName(toQString(entry.accessibleName));
    if (!entry.accessibleDescription.empty())
        control->setAccessibleDescription(toQString(entry.accessibleDescription));
    // Qt shows children together with their window unless they were hidden explicitly, so this
    // call keeps the control out of sight when the window appears.
    if (!entry.visibleAtStart)
        control->hide();
    return control;
}

// A label that fills its rectangle before drawing its text, sized to its text from its left edge.
QLabel *opaqueLabel(const layout::Entry &entry, QWidget *parent)
{
    auto *label = fromTable(new QLabel(parent), entry);
    label->setTextFormat(Qt::PlainText);
    label->setText(toQString(entry.text));
    // Without this Qt leaves a child label's background unpainted, and the Window colour set below
    // would not show.
    label->setAutoFillBackground(true);
    setPaletteColour(label, QPalette::WindowText, colourOf(entry.textColour, parent->palette()));
    setPaletteColour(label, QPalette::Window, colourOf(entry.background, parent->palette()));
    if (entry.alignment == layout::Alignment::Centre)
        label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    // Replaces the table's width and height by the text's own and keeps the top-left corner.
    // Centring then only shifts shorter lines against the widest one.
    label->adjustSize();
    return label;
}

} // namespace

MainWindow::MainWindow()
{
    setObjectName(QLatin1String(layout::windowName.data(), qsizetype(layout::windowName.size())));
    setWindowTitle(toQString(texts::windowCaption));
    // CustomizeWindowHint switches off the default title bar buttons, so the window asks for a
    // title bar with the caption alone.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // QIcon takes ownership of the engine.
    setWindowIcon(QIcon(new VectorIconEngine(assets::icon)));
    // The layout is in Qt's device-independent pixels at its 96-dpi geometry, and Qt scales it for
    // other densities. No rescaling by the font's height: the metric-compatible face measures
    // 12 px for "0" at 11 px, not 13, and rescaling by it would shrink the 632 x 450 window.
    setFixedSize(layout::clientWidth, layout::clientHeight);
    setFont(fontOf(layout::windowFont));
    setPaletteColour(this, QPalette::Window, palette().color(QPalette::Button));
    controls::pressActiveButtonOnEnter(this);

    // The order matters: bindEvents connects the widgets createComponents has made, and the form
    // starts last, so that whatever it calls back on this window finds the widgets present and
    // their signals connected.
    createComponents();
    bindEvents();
    m_form.create();
}

// Siblings created later lie above earlier ones, so where they overlap, Label2 covers Image1 and
// Image1 covers Label1.
void MainWindow::createComponents()
{
    const QColor buttonFace = palette().color(QPalette::Button);

    Label1 = opaqueLabel(layout::of(Component::Label1), this);
    Image1 = fromTable(new VectorPicture(assets::picture, this), layout::of(Component::Image1));
    accessibility::setRole(Image1, QAccessible::Graphic);
    Label2 = opaqueLabel(layout::of(Component::Label2), this);

    const layout::Entry &memo = layout::of(Component::Memo1);
    Memo1 = fromTable(new Memo(this), memo);
    QPalette memoPalette = Memo1->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        memoPalette.setColor(group, QPalette::Base, colourOf(memo.background, palette()));
        memoPalette.setColor(group, QPalette::Text, colourOf(memo.textColour, palette()));
    }
    // The selection is hidden while the memo does not have the focus.
    memoPalette.setColor(QPalette::Inactive, QPalette::Highlight, buttonFace);
    memoPalette.setColor(QPalette::Inactive, QPalette::HighlightedText, colourOf(memo.textColour, palette()));
    Memo1->setPalette(memoPalette);
    Memo1->setReadOnly(true);
    Memo1->setText(toQString(memo.text));

    // GlyphButton copies both looks out of the strip, so the temporary image need not outlive the
    // constructor.
    const auto glyphButton = [this](Component component) {
        const layout::Entry &entry = layout::of(component);
        auto *button = fromTable(new GlyphButton(toQString(entry.text), imageOf(glyphOf(entry.glyph)), this), entry);
        button->setDefault(entry.isDefault);
        return button;
    };
    BitBtn1 = glyphButton(Component::BitBtn1);
    BitBtn2 = glyphButton(Component::BitBtn2);
    BitBtn3 = glyphButton(Component::BitBtn3);
    const auto pushButton = [this](Component component) {
        const layout::Entry &entry = layout::of(component);
        return fromTable(new FramedButton(toQString(entry.text), this), entry);
    };
    Button1 = pushButton(Component::Button1);
    Button2 = pushButton(Component::Button2);

    const layout::Entry &box = layout::of(Component::CheckBox1);
    CheckBox1 = fromTable(new QCheckBox(toQString(box.text), this), box);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Only a starting value: scheduleTimer passes its own delay, which replaces this interval.
    Timer1->setInterval(layout::timerInterval);
    // Each timeout ends the run, so the form hears from the timer again only after another
    // scheduleTimer.
    Timer1->setSingleShot(true);
    // Qt's default coarse timer may fire up to 5 % early; the form waits out the rest anyway.
    Timer1->setTimerType(Qt::PreciseTimer);

    // Links neighbours pairwise: a sequence A, B, C gives the calls (A, B) and (B, C). It has to
    // run after all controls exist, and the sequence may name widgets only.
    for (std::size_t i = 1; i < layout::tabSequence.size(); ++i)
        setTabOrder(control(layout::tabSequence[i - 1]), control(layout::tabSequence[i]));
}

void MainWindow::bindEvents()
{
    for (const Component button :
         {Component::BitBtn1, Component::BitBtn2, Component::BitBtn3, Component::Button1, Component::Button2}) {
        // The cast holds because all five are FramedButtons or GlyphButtons, both push buttons.
        // The component is captured by value, as the loop variable is gone when a click arrives.
        // Enter comes this way too, through click().
        connect(static_cast<QPushButton *>(control(button)), &QPushButton::clicked, this,
                [this, button] { m_form.click(button); });
    }
    // Every change of state, by any way in, reaches the form; it ignores the changes it makes.
    connect(CheckBox1, &QCheckBox::toggled, this, [this] { m_form.checkBoxChanged(); });
    connect(Timer1, &QTimer::timeout, this, [this] { m_form.timerEvent(); });
}

// Timer1 is no widget and yields nullptr. The setters below use the result unchecked, so they must
// be given a component that has a widget.
QWidget *MainWindow::control(Component component) const
{
    switch (component) {
    case Component::Label1:
        return Label1;
    case Component::Image1:
        return Image1;
    case Component::Label2:
        return Label2;
    case Component::Memo1:
        return Memo1;
    case Component::BitBtn1:
        return BitBtn1;
    case Component::BitBtn2:
        return BitBtn2;
    case Component::BitBtn3:
        return BitBtn3;
    case Component::Button1:
        return Button1;
    case Component::Button2:
        return Button2;
    case Component::CheckBox1:
        return CheckBox1;
    case Component::Timer1:
        break;
    }
    return nullptr;
}

std::size_t MainWindow::memoCapacity() const
{
    return Memo::capacity;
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
    Memo1->setFileBytes(std::move(bytes));
}

void MainWindow::setMemoReadOnly(bool readOnly)
{
    Memo1->setReadOnly(readOnly);
    // Comes after the change, so the memo is already in the announced state; the flag is inverted,
    // as readOnly false means editable.
    accessibility::announceEditable(Memo1, !readOnly);
}

void MainWindow::setVisible(Component component, bool visible)
{
    // If the hidden control was a focused button, the focus moves to the window and Enter then
    // falls to the default button.
    controls::setVisibleFocusToWindow(control(component), visible);
}

void MainWindow::setKeyboardReach(Component component, bool reachable)
{
    // NoFocus shuts out both Tab and mouse clicks, but does not take away a focus the control
    // already has.
    control(component)->setFocusPolicy(reachable ? Qt::StrongFocus : Qt::NoFocus);
}

void MainWindow::setDefaultButton(Component button, bool isDefault)
{
    // Outside a QDialog Qt does not clear the former default button. activeButton takes the first
    // default it finds, so the old one has to be cleared by a call of its own.
    static_cast<QPushButton *>(control(button))->setDefault(isDefault);
}

bool MainWindow::isChecked() const
{
    return CheckBox1->isChecked();
}

void MainWindow::setChecked(bool ticked)
{
    // A real change emits toggled at once, so m_form.checkBoxChanged() runs before this returns;
    // setting the state it already has emits nothing.
    CheckBox1->setChecked(ticked);
}

bool MainWindow::scheduleTimer(std::chrono::milliseconds delay)
{
    // A timer still running is restarted with the new delay, so at most one timeout is pending.
    // The result is false when Qt could not start it.
    Timer1->start(delay);
    return Timer1->isActive();
}

void MainWindow::showErrorBox(std::string_view text)
{
    // The text is read as UTF-8 and shown exactly as given, without the full stop that
    // Application::showError appends.
    Application::showErrorBox(QString::fromUtf8(text.data(), qsizetype(text.size())));
}

void MainWindow::showAbout(std::u16string_view text)
{
    Application::showMessage(toQString(text));
}

void MainWindow::immediateExit()
{
    // This window is destroyed inside the call, so the form that asked for the exit never gets
    // control back.
    Application::immediateExit();
}
