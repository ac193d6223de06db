// SPDX-License-Identifier: MIT
#pragma once

#include "core/formview.h"
#include "core/unit1.h"
#include "storage/formfiles.h"

#include <QWidget>

class GlyphButton;
class Memo;
class QCheckBox;
class QLabel;
class QPushButton;
class QTimer;
class VectorPicture;

// The program's one window on Qt Widgets: the components of the layout table, built and named
// from it, and the toolkit's side of the form. It decides nothing: every event goes to the
// core's TForm1, which calls back through FormView.
class MainWindow : public QWidget, private FormView
{
public:
    // Builds the window, invisible and in normal mode, then runs FormCreate.
    MainWindow();
    using QWidget::setVisible;

    // The components, named as the layout names them.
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

private:
    void createComponents();
    void bindEvents();
    QWidget *control(layout::Component component) const;

    std::size_t memoCapacity() const override;
    std::string memoFileBytes() const override;
    bool memoHoldsFileBytes(std::string_view bytes) const override;
    void setMemoFileBytes(std::string bytes) override;
    void setMemoReadOnly(bool readOnly) override;
    void setVisible(layout::Component control, bool visible) override;
    void setKeyboardReach(layout::Component control, bool reachable) override;
    void setDefaultButton(layout::Component button, bool isDefault) override;
    bool isChecked() const override;
    void setChecked(bool ticked) override;
    bool scheduleTimer(std::chrono::milliseconds delay) override;
    void showErrorBox(std::string_view text) override;
    void showAbout(std::u16string_view text) override;
    [[noreturn]] void immediateExit() override;

    WorkingFolderFiles m_files;
    TForm1 m_form{*this, m_files};
};
