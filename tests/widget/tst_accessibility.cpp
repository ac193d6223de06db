// SPDX-License-Identifier: MIT
#include "core/errors.h"
#include "support/formfixture.h"
#include "ui/qt/vectorpicture.h"

#include <QAccessible>

// What a screen reader learns through Qt's accessibility interface: the window, every control
// and the program's message boxes each have a role and a name, and a box's message is reachable.
class TestAccessibility : public QObject
{
    Q_OBJECT

    std::optional<OpenedWindow> opened;

    // Turns the name in a data row into a widget of the window that is open now. The table is
    // built on every call because init() opens a new window for each row, so pointers kept from an
    // earlier row would dangle. A name that is not in the table gives a null pointer, which the
    // caller sees as a missing accessible interface.
    QWidget *component(const QString &name) const
    {
        MainWindow *form = opened->form.get();
        const QHash<QString, QWidget *> components = {
            {"Form1", form},
            {"Memo1", form->Memo1},
            {"Label1", form->Label1},
            {"Image1", form->Image1},
            {"BitBtn1", form->BitBtn1},
            {"BitBtn2", form->BitBtn2},
            {"BitBtn3", form->BitBtn3},
            {"Button1", form->Button1},
            {"Button2", form->Button2},
            {"CheckBox1", form->CheckBox1},
            {"Label2", form->Label2},
        };
        return components.value(name);
    }

    // Builds the text of a failed check, with the role in hexadecimal as the QAccessible headers
    // write it: a push button shows as role 0x2b. It reads through iface at once, so the pointer
    // must not be null.
    static QString describe(QAccessibleInterface *iface)
    {
        return QString("role 0x%1, name \"%2\"").arg(int(iface->role()), 0, 16).arg(iface->text(QAccessible::Name));
    }

private Q_SLOTS:
    // Qt Test calls init() and cleanup() around each data row, so each row starts with a window no
    // other row has touched. cleanup() also runs after a check has failed and left the test early.
    void init() { opened.emplace(); }
    void cleanup() { opened.reset(); }

    void everyControlHasARoleAndAName_data()
    {
        QTest::addColumn<QString>("component");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("description");
        // Names and descriptions are compared exactly, spaces included: the leading space of " OK"
        // and the two spaces on each side of the edit banner are part of what is expected. An
        // empty last column requires that the control has no description.
        QTest::newRow("the window is a frame named by its caption")
            << "Form1" << int(QAccessible::Window) << "KavorinLumex 0.6"
            << "";
        QTest::newRow("the memo says it holds the reminder")
            << "Memo1" << int(QAccessible::EditableText) << "Text připomínky"
            << "";
        QTest::newRow("the picture is a graphic with a Czech description")
            << "Image1" << int(QAccessible::Graphic) << "Svitek s pečetí"
            << "Ozdobný obrázek: svinutý list papíru s černou pečetí";
        QTest::newRow("heading") << "Label1" << int(QAccessible::StaticText) << "Informace:"
                                 << "";
        QTest::newRow("edit banner") << "Label2" << int(QAccessible::StaticText) << "  Úprava textu aktivní  "
                                     << "";
        QTest::newRow("BitBtn1") << "BitBtn1" << int(QAccessible::PushButton) << " OK"
                                 << "ukončí program...";
        QTest::newRow("BitBtn2") << "BitBtn2" << int(QAccessible::PushButton) << " Změnit text"
                                 << "Přepne se do režimu úpravy textu";
        QTest::newRow("BitBtn3") << "BitBtn3" << int(QAccessible::PushButton) << "Informace o programu"
                                 << "About";
        QTest::newRow("Button1") << "Button1" << int(QAccessible::PushButton) << "Uložit text"
                                 << "Uložit nový text a vrátit se do normálního režimu";
        QTest::newRow("Button2") << "Button2" << int(QAccessible::PushButton) << "Storno"
                                 << "Neukládat provedené změny v textu a návrat do normálního režimu";
        QTest::newRow("CheckBox1") << "CheckBox1" << int(QAccessible::CheckBox)
                                   << "Příště po 10 sek. automaticky zavřít"
                                   << "Zaškrtnete-li toto políčko, program se při příštím spuštění po 10 sekundách "
                                      "automaticky zavře.";
    }

    void everyControlHasARoleAndAName()
    {
        QFETCH(QString, component);
        QFETCH(int, role);
        QFETCH(QString, name);
        QFETCH(QString, description);
        showActive(opened->form.get());
        // The fetched string hides the method of the same name, so the call needs this->. The next
        // check has to come first, because the later ones read through the pointer.
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(this->component(component));
        QVERIFY2(iface && iface->isValid(), "no accessible interface");
        QVERIFY2(iface->role() == QAccessible::Role(role), qPrintable(describe(iface)));
        QCOMPARE(iface->text(QAccessible::Name), name);
        QCOMPARE(iface->text(QAccessible::Description), description);
        // The window is left out, as it cannot be a child of itself.
        if (component != "Form1") {
            // A screen reader walks the tree: each control must be a child of the window.
            QAccessibleInterface *window = QAccessible::queryAccessibleInterface(opened->form.get());
            // indexOfChild() gives -1 for an interface that is not a child. This checks the way
            // down from the window and the next line the way up from the control; a reader may
            // walk the tree in either direction.
            QVERIFY2(window->indexOfChild(iface) >= 0, "not among the window's children");
            QCOMPARE(iface->parent()->object(), opened->form.get());
        }
    }

    // Covers the window's direct children without naming them, so a control added to the window
    // later is checked here even if it gets no row in the table above. A name made only of spaces
    // counts as no name.
    void theTreeHoldsNoNamelessControl()
    {
        // Whatever takes the focus must say what it is: a nameless control is read as "unlabelled".
        showActive(opened->form.get());
        QAccessibleInterface *window = QAccessible::queryAccessibleInterface(opened->form.get());
        for (int i = 0; i < window->childCount(); ++i) {
            QAccessibleInterface *child = window->child(i);
            QVERIFY2(!child->text(QAccessible::Name).trimmed().isEmpty(), qPrintable(describe(child)));
        }
    }

    void messageBoxesAreAlertsWithTheirText_data()
    {
        QTest::addColumn<bool>("about");
        QTest::addColumn<QString>("text");
        // The text is only the beginning of the message; the box may say more after it.
        QTest::newRow("error box") << false << "Cannot open file kavor_l.dat.";
        QTest::newRow("about box") << true << "*** KAVORIN LUMEX  verze 0.6 ***";
    }

    void messageBoxesAreAlertsWithTheirText()
    {
        QFETCH(bool, about);
        QFETCH(QString, text);
        showActive(opened->form.get());
        ModalWatcher watcher;
        // No role has the value -1, so it cannot pass for the expected one if the callback leaves
        // it unset.
        int role = -1;
        QString name, description, labelText;
        // Everything is read while the box is open and copied into the locals above, since the
        // interface belongs to the box and cannot be relied on once the box has closed. The checks
        // then run on the copies.
        watcher.whileOpen = [&](QMessageBox *box) {
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(box);
            role = iface->role();
            name = iface->text(QAccessible::Name);
            description = iface->text(QAccessible::Description);
            // Joins the names of all static texts in the box and skips children with other roles,
            // such as buttons. The result must equal the whole message, so a missing, cut or
            // repeated text shows up in the comparison below.
            for (int i = 0; i < iface->childCount(); ++i) {
                if (iface->child(i)->role() == QAccessible::StaticText)
                    labelText += iface->child(i)->text(QAccessible::Name);
            }
        };
        // The about box is opened by its real button. The error box comes from an exception thrown
        // inside guarded(), which reports it in a box instead of letting it reach the test.
        if (about)
            opened->form->BitBtn3->click();
        else
            Application::guarded([] { throw EFOpenError("kavor_l.dat"); });

        // This must come before the calls of first() below, which need a box in the list.
        QCOMPARE(watcher.boxes.size(), 1);
        // Qt presents a message box as an alert: a dialog a screen reader reads out as it opens.
        QCOMPARE(role, int(QAccessible::AlertMessage));
        QCOMPARE(name, QString("KavorinLumex"));
        // The message has to be reachable in two ways, as the description of the box and as a
        // static text inside it.
        QCOMPARE(description, watcher.boxes.first().text);
        QCOMPARE(labelText, watcher.boxes.first().text);
        QVERIFY2(description.startsWith(text), qPrintable(description));
    }
};

KAVORIN_WIDGET_TEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
