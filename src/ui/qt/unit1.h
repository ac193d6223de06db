// SPDX-License-Identifier: MIT
#pragma once

#include "storage/notefile.h"

#include <QWidget>

class GlyphButton;
class Memo;
class QCheckBox;
class QLabel;
class QPushButton;
class QTimer;
class VectorPicture;

// The program's one window: the note, the three big buttons, the edit mode and the auto-close
// box. Its handlers hold all of the program's logic; each runs through Application's guard.
class TForm1 : public QWidget
{
public:
    // Builds the window, invisible and in normal mode, then runs FormCreate.
    TForm1();
    // Form1 no longer refers to a destroyed window.
    ~TForm1() override;

    Memo *Memo1;
    QLabel *Label1;
    VectorPicture *Image1;
    GlyphButton *BitBtn1;
    GlyphButton *BitBtn2;
    GlyphButton *BitBtn3;
    QPushButton *Button1;
    QPushButton *Button2;
    QCheckBox *CheckBox1;
    QTimer *Timer1;
    QLabel *Label2;

    void BitBtn1Click(QObject *Sender);
    void FormCreate(QObject *Sender);
    void BitBtn2Click(QObject *Sender);
    void Button1Click(QObject *Sender);
    void BitBtn3Click(QObject *Sender);
    void Button2Click(QObject *Sender);
    void Timer1Timer(QObject *Sender);
    void CheckBox1Click(QObject *Sender);

    // The five lines of the about message, separated by LF CR.
    static QString aboutText();

private:
    void createComponents();
    void nameComponents();
    void bindHandlers();
    void showEditMode(bool edit);
    void loadNote();
    void saveNote();

    // The note file in the working folder, found at its first load and kept.
    NoteFile m_noteFile{notefile::fileName};
};

// The one window, set as soon as its construction begins so that FormCreate can reach it.
extern TForm1 *Form1;
