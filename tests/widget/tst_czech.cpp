// SPDX-License-Identifier: MIT
#include "support/formfixture.h"

#include <QContextMenuEvent>
#include <QMenu>

// Qt's own texts that the window shows are Czech like the rest of it, whatever the locale: the
// test runs under LANG=C.
class TestCzech : public QObject
{
    Q_OBJECT

    std::unique_ptr<ScratchDir> scratch;
    std::unique_ptr<TForm1> form;

private Q_SLOTS:
    void init()
    {
        scratch = std::make_unique<ScratchDir>();
        writeStartFiles({});
        form = std::make_unique<TForm1>();
    }

    void cleanup()
    {
        form.reset();
        scratch.reset();
    }

    void memoMenuIsCzech_data()
    {
        QTest::addColumn<bool>("editMode");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("normal mode") << false << QStringList{"Kopírovat", "Vybrat vše"};
        QTest::newRow("edit mode") << true
                                   << QStringList{"Zpět",   "Znovu",  "Vyjmout",   "Kopírovat",
                                                  "Vložit", "Smazat", "Vybrat vše"};
    }

    void memoMenuIsCzech()
    {
        QFETCH(bool, editMode);
        QFETCH(QStringList, items);
        showActive(form.get());
        if (editMode)
            form->BitBtn2->click();
        QCOMPARE(form->Memo1->isReadOnly(), !editMode);

        const QPoint at = form->Memo1->viewport()->rect().center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, form->Memo1->viewport()->mapToGlobal(at));
        QApplication::sendEvent(form->Memo1->viewport(), &event);
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QVERIFY2(menu, "a right click opened no menu");
        QStringList seen;
        for (QAction *action : menu->actions()) {
            if (!action->isSeparator())
                seen << action->text().section(u'\t', 0, 0).remove(u'&');
        }
        menu->close();
        QCOMPARE(seen, items);
    }
};

KAVORIN_WIDGET_TEST_MAIN(TestCzech)
#include "tst_czech.moc"
