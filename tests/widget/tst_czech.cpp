// SPDX-License-Identifier: MIT
#include "support/formfixture.h"

#include <QContextMenuEvent>
#include <QMenu>

// Qt's own texts that the window shows are Czech like the rest of it, whatever the locale: the
// test runs under LANG=C.
class TestCzech : public QObject
{
    Q_OBJECT

    std::optional<OpenedWindow> opened;

private Q_SLOTS:
    // QtTest runs init and cleanup around each data row, so the edit mode of the second row starts
    // from a newly opened window.
    void init() { opened.emplace(); }
    void cleanup() { opened.reset(); }

    void memoMenuIsCzech_data()
    {
        QTest::addColumn<bool>("editMode");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("normal mode") << false << QStringList{"Kopírovat", "Vybrat vše"};
        QTest::newRow("edit mode") << true << QStringList{"Zpět",   "Znovu",  "Vyjmout",   "Kopírovat",
                                                          "Vložit", "Smazat", "Vybrat vše"};
    }

    void memoMenuIsCzech()
    {
        QFETCH(bool, editMode);
        QFETCH(QStringList, items);
        showActive(opened->form.get());
        if (editMode)
            opened->form->BitBtn2->click();
        QCOMPARE(opened->form->Memo1->isReadOnly(), !editMode);

        // The event needs the same point twice: relative to the viewport that receives it, and on
        // the screen, where the menu opens.
        const QPoint at = opened->form->Memo1->viewport()->rect().center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, opened->form->Memo1->viewport()->mapToGlobal(at));
        QApplication::sendEvent(opened->form->Memo1->viewport(), &event);
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QVERIFY2(menu, "a right click opened no menu");
        QStringList seen;
        for (QAction *action : menu->actions()) {
            // The action's text may carry a mnemonic and a shortcut after a tab:
            // "&Kopírovat\tCtrl+C" is reduced to "Kopírovat".
            if (!action->isSeparator())
                seen << action->text().section(u'\t', 0, 0).remove(u'&');
        }
        // The menu is closed before the comparison, because a failing QCOMPARE leaves the function
        // at once and would keep the popup open.
        menu->close();
        QCOMPARE(seen, items);
    }
};

KAVORIN_WIDGET_TEST_MAIN(TestCzech)
#include "tst_czech.moc"
