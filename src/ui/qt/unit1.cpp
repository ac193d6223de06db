// SPDX-License-Identifier: MIT
#include "ui/qt/unit1.h"

#include "assets/glyph-about.h"
#include "assets/glyph-edit.h"
#include "assets/glyph-ok.h"
#include "assets/icon.h"
#include "assets/picture.h"
#include "core/errors.h"
#include "core/texts.h"
#include "storage/notefile.h"
#include "storage/settingfile.h"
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

#include <new>

TForm1 *Form1 = nullptr;

namespace {

// The flag the setting file held at start.
int autoCloseFlag = 0;

// Both faces of the layout, Arial and MS Sans Serif, map to this metric-compatible sans.
QFont layoutFont(int pixelSize, bool bold)
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

void setPaletteColour(QWidget *widget, QPalette::ColorRole role, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(role, colour);
    widget->setPalette(palette);
}

// A button of the layout: its place, its face and its hint.
template <typename Button> Button *placeButton(Button *button, QRect geometry, const QFont &font, const QString &hint)
{
    button->setGeometry(geometry);
    button->setFont(font);
    button->setToolTip(hint);
    button->setToolTipDuration(Application::hintDuration);
    return button;
}

// A label that fills its rectangle before drawing its text.
QLabel *opaqueLabel(const QString &text, const QFont &font, const QColor &textColour, const QColor &background,
                    QPoint topLeft, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    label->setAutoFillBackground(true);
    setPaletteColour(label, QPalette::WindowText, textColour);
    setPaletteColour(label, QPalette::Window, background);
    label->move(topLeft);
    label->adjustSize();
    return label;
}

} // namespace

TForm1::TForm1()
{
    Form1 = this;
    setWindowTitle(toQString(texts::windowCaption));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowIcon(QIcon(new VectorIconEngine(assets::icon)));
    // The layout is in Qt's device-independent pixels at its 96-dpi geometry, and Qt scales it for
    // other densities. No rescaling by the font's height: the metric-compatible face measures
    // 12 px for "0" at 11 px, not 13, and rescaling by it would shrink the 632 x 450 window.
    setFixedSize(632, 450);
    setFont(layoutFont(11, false));
    setPaletteColour(this, QPalette::Window, palette().color(QPalette::Button));
    controls::pressActiveButtonOnEnter(this);

    createComponents();
    nameComponents();
    bindHandlers();
    Application::guarded([this] { FormCreate(this); });
}

void TForm1::createComponents()
{
    const QColor buttonFace = palette().color(QPalette::Button);

    Label1 =
        opaqueLabel(toQString(texts::heading), layoutFont(32, true), QColor(0, 0, 255), buttonFace, {240, 6}, this);
    Label1->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);

    Image1 = new VectorPicture(assets::picture, this);
    Image1->setGeometry(12, 244, 237, 201);

    Label2 =
        opaqueLabel(toQString(texts::editBanner), layoutFont(13, true), QColor(255, 255, 0), Qt::black, {64, 16}, this);
    Label2->hide();

    Memo1 = new Memo(this);
    Memo1->setGeometry(18, 60, 601, 157);
    Memo1->setFont(layoutFont(16, false));
    QPalette memoPalette = Memo1->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        memoPalette.setColor(group, QPalette::Base, buttonFace);
        memoPalette.setColor(group, QPalette::Text, QColor(255, 0, 0));
    }
    // The selection is hidden while the memo does not have the focus.
    memoPalette.setColor(QPalette::Inactive, QPalette::Highlight, buttonFace);
    memoPalette.setColor(QPalette::Inactive, QPalette::HighlightedText, QColor(255, 0, 0));
    Memo1->setPalette(memoPalette);
    Memo1->setReadOnly(true);
    Memo1->setText(toQString(texts::memoPlaceholder));

    const auto glyphButton = [this](std::u16string_view caption, const artwork::Pixels &glyph, QRect geometry,
                                    int pixelSize, bool bold, std::u16string_view hint) {
        return placeButton(new GlyphButton(toQString(caption), imageOf(glyph), this), geometry,
                           layoutFont(pixelSize, bold), toQString(hint));
    };
    BitBtn1 = glyphButton(texts::okCaption, assets::glyphOk, {258, 222, 361, 97}, 32, true, texts::okHint);
    BitBtn1->setDefault(true);
    BitBtn2 = glyphButton(texts::editCaption, assets::glyphEdit, {258, 330, 361, 49}, 19, false, texts::editHint);
    BitBtn3 = glyphButton(texts::aboutCaption, assets::glyphAbout, {258, 390, 361, 49}, 19, false, texts::aboutHint);

    // The edit mode's buttons are hidden until it starts.
    Button1 = placeButton(new FramedButton(toQString(texts::saveCaption), this), {258, 221, 361, 156},
                          layoutFont(24, true), toQString(texts::saveHint));
    Button2 = placeButton(new FramedButton(toQString(texts::cancelCaption), this), {258, 376, 361, 63},
                          layoutFont(16, true), toQString(texts::cancelHint));
    Button1->hide();
    Button2->hide();

    CheckBox1 = new QCheckBox(toQString(texts::autoCloseCaption), this);
    CheckBox1->setGeometry(20, 224, 229, 17);
    CheckBox1->setToolTip(toQString(texts::autoCloseHint));
    CheckBox1->setToolTipDuration(Application::hintDuration);

    Timer1 = new QTimer(this);
    Timer1->setInterval(10000);
    // Qt's default coarse timer may fire up to 5 % early; the tick must never come before 10 s.
    Timer1->setTimerType(Qt::PreciseTimer);

    // What a screen reader says of the controls that have no caption; the buttons and the check
    // box speak their captions, with their hints as descriptions.
    Memo1->setAccessibleName(QStringLiteral("Text připomínky"));
    accessibility::setRole(Image1, QAccessible::Graphic);
    Image1->setAccessibleName(QStringLiteral("Svitek s pečetí"));
    Image1->setAccessibleDescription(QStringLiteral("Ozdobný obrázek: svinutý list papíru s černou pečetí"));

    setTabOrder(Memo1, BitBtn1);
    setTabOrder(BitBtn1, BitBtn2);
    setTabOrder(BitBtn2, BitBtn3);
    setTabOrder(BitBtn3, Button1);
    setTabOrder(Button1, Button2);
    setTabOrder(Button2, CheckBox1);
}

TForm1::~TForm1()
{
    if (Form1 == this)
        Form1 = nullptr;
}

// Each component carries its name, so that tests and screen readers can find it by name.
void TForm1::nameComponents()
{
    setObjectName(QStringLiteral("Form1"));
    const std::pair<QObject *, const char *> components[] = {
        {Memo1, "Memo1"},         {Label1, "Label1"},   {Image1, "Image1"},   {BitBtn1, "BitBtn1"},
        {BitBtn2, "BitBtn2"},     {BitBtn3, "BitBtn3"}, {Button1, "Button1"}, {Button2, "Button2"},
        {CheckBox1, "CheckBox1"}, {Timer1, "Timer1"},   {Label2, "Label2"}};
    for (const auto &[component, name] : components)
        component->setObjectName(QLatin1String(name));
}

void TForm1::bindHandlers()
{
    Application::bind(BitBtn1, &QPushButton::clicked, this, &TForm1::BitBtn1Click);
    Application::bind(BitBtn2, &QPushButton::clicked, this, &TForm1::BitBtn2Click);
    Application::bind(BitBtn3, &QPushButton::clicked, this, &TForm1::BitBtn3Click);
    Application::bind(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    Application::bind(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    // Every change of state, also from code, runs the handler.
    Application::bind(CheckBox1, &QCheckBox::toggled, this, &TForm1::CheckBox1Click);
    Application::bind(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
}

QString TForm1::aboutText()
{
    return toQString(texts::about);
}

void TForm1::BitBtn1Click(QObject *)
{
    Application::immediateExit();
}

void TForm1::FormCreate(QObject *)
{
    loadNote();

    // Only a note that loaded leads here.
    autoCloseFlag = settingfile::readFlag();
    if (autoCloseFlag == 1) {
        Application::passFailuresThrough([this] { CheckBox1->setChecked(true); });
        Timer1->start();
        if (!Timer1->isActive())
            throw EOutOfResources("Not enough timers available");
    }
}

void TForm1::BitBtn2Click(QObject *)
{
    showEditMode(true);
}

void TForm1::Button1Click(QObject *)
{
    saveNote();
    showEditMode(false);
}

void TForm1::BitBtn3Click(QObject *)
{
    Application::showMessage(aboutText());
}

void TForm1::Button2Click(QObject *)
{
    loadNote();
    showEditMode(false);
}

void TForm1::Timer1Timer(QObject *)
{
    settingfile::writeFlag(CheckBox1->isChecked());
    Application::immediateExit();
}

void TForm1::CheckBox1Click(QObject *)
{
    settingfile::writeFlag(CheckBox1->isChecked());
}

// The mode is these four properties, and which buttons the keyboard reaches: in edit mode " OK"
// and " Změnit text" lie under "Uložit text", and a focus moved there would be shown nowhere, while
// Enter on " OK" ends the program and drops the typed text. The mouse cannot reach them either.
void TForm1::showEditMode(bool edit)
{
    Memo1->setReadOnly(!edit);
    accessibility::announceEditable(Memo1, edit);
    controls::setVisibleFocusToWindow(Button1, edit);
    controls::setVisibleFocusToWindow(Button2, edit);
    controls::setVisibleFocusToWindow(Label2, edit);
    // The buttons that "Uložit text" covers are out of the keyboard's reach in edit mode, and
    // " OK" is no default button there: Enter would end the program unseen, and the typed text
    // with it.
    for (GlyphButton *covered : {BitBtn1, BitBtn2})
        covered->setFocusPolicy(edit ? Qt::NoFocus : Qt::StrongFocus);
    BitBtn1->setDefault(!edit);
}

void TForm1::loadNote()
{
    std::string bytes;
    try {
        bytes = m_noteFile.load(Memo::capacity);
    } catch (const std::bad_alloc &) {
        Memo::refuseBeyondCapacity(); // a note the process cannot hold is one the memo cannot take
    }
    // An unchanged note keeps the caret, the selection and the scrolling.
    if (!Memo1->holdsFileBytes(bytes))
        Memo1->setFileBytes(std::move(bytes));
}

void TForm1::saveNote()
{
    m_noteFile.save(Memo1->fileBytes());
}
