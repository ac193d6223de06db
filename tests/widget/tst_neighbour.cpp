// SPDX-License-Identifier: MIT
#include "support/formfixture.h"
#include "support/neighbour.h"

#include <QFileInfo>

namespace {

// The step at which something takes a file's place, and the file operation that meets it.
enum class Step {
    NoteAtStart,    // before start: the note's load
    NoteAtStorno,   // after the load, in edit mode: "Storno" reads the note again
    NoteAtSave,     // before start: the load, then a save
    SettingAtStart, // before start: the flag's read
    SettingAtClick, // after the start: the check box rewrites the file
    SettingAtTick,  // while armed: the tick rewrites the file
};

const char *stepName(Step step)
{
    switch (step) {
    case Step::NoteAtStart:
        return "at the note's load";
    case Step::NoteAtStorno:
        return "swapped in before Storno";
    case Step::NoteAtSave:
        return "at the note's load, then saved";
    case Step::SettingAtStart:
        return "at the setting's read";
    case Step::SettingAtClick:
        return "swapped in before a click";
    case Step::SettingAtTick:
        return "swapped in while armed";
    }
    return "?";
}

enum class Planted { Link, HardLink };

const QString note = QStringLiteral("kavor_l.dat");
const QString setting = QStringLiteral("Kavor_l.vyp");
const QString cannotOpen = QStringLiteral("Cannot open file kavor_l.dat.");
const QString cannotCreate = QStringLiteral("Cannot create file kavor_l.dat.");
const QString denied = QStringLiteral("File access denied.");

// The file the program must never touch unless the user's own link leads there. Read as the
// setting file it would arm the auto-close.
const QByteArray victimBytes("1 secret\r\n");
const QString victimText = QStringLiteral("1 secret\r\n");

} // namespace

Q_DECLARE_METATYPE(Step)
Q_DECLARE_METATYPE(Planted)

// Another user plants links and hard links in a folder shared with the user, in place of the
// note and the setting file, at each step that opens one of them.
class TestNeighbour : public QObject
{
    Q_OBJECT

    std::unique_ptr<ScratchDir> scratch;
    QString victim;

    // Root's own file beside the shared folder, readable by nobody else: its state before the row.
    QString makeVictim()
    {
        victim = scratch->file(QStringLiteral("victim"));
        writeBytes(victim, victimBytes);
        QFile::setPermissions(victim, QFile::ReadOwner | QFile::WriteOwner);
        return fileState(victim);
    }

    static void putStartFiles(NeighbourFolder &folder, bool armed)
    {
        folder.writeFile(note, "note\r\n");
        folder.writeFile(setting, armed ? "1\r\n" : "0\r\n");
    }

    static void tick(WindowUnderTest &form) { form.tick(); }

    // One row per link case and step. A link is followed only where the kernel's rule would
    // follow it: in a folder others can write, a link of neither the user nor the folder's owner
    // is refused. The kernel can only stop a link, so the links that must be followed are tried
    // with its protection on, the ones that must be refused with it on and off.
    static void linkRows(std::initializer_list<Step> steps)
    {
        struct Case
        {
            FolderKind kind;
            Someone owner;
            bool followed;
        };
        const Case cases[] = {
            {FolderKind::Sticky, Someone::Neighbour, false}, {FolderKind::SharedGroup, Someone::Neighbour, false},
            {FolderKind::Sticky, Someone::User, true},       {FolderKind::SharedGroup, Someone::Keeper, true},
            {FolderKind::Plain, Someone::Neighbour, true},
        };
        for (const Step step : steps) {
            for (const Case &link : cases) {
                // A tick that writes ends the process.
                if (link.followed && step == Step::SettingAtTick)
                    continue;
                for (const bool protection : link.followed ? QList<bool>{true} : QList<bool>{true, false}) {
                    QTest::addRow("%s, %s link, %s, protection %s", folderKindName(link.kind), someoneName(link.owner),
                                  stepName(step), protection ? "on" : "off")
                        << link.kind << link.owner << Planted::Link << step << protection << link.followed;
                }
            }
        }
    }

    static void linkColumns()
    {
        QTest::addColumn<FolderKind>("kind");
        QTest::addColumn<Someone>("owner");
        QTest::addColumn<Planted>("planted");
        QTest::addColumn<Step>("step");
        QTest::addColumn<bool>("protection");
        QTest::addColumn<bool>("followed");
    }

    // A save that meets a link it must not follow replaces the name with the note, or fails and
    // keeps the edit.
    static void verifyNotWrittenThrough(const ModalWatcher &watcher, qsizetype boxesBefore, const MainWindow &form)
    {
        const QStringList boxes = watcher.texts().mid(boxesBefore);
        if (boxes.isEmpty()) {
            QVERIFY(inNormalMode(form));
            QVERIFY2(!QFileInfo(note).isSymLink(), "the save reported no failure and left the link");
            QCOMPARE(readBytes(note), QByteArray("typed"));
        } else {
            QCOMPARE(boxes, QStringList{cannotCreate});
            QVERIFY(inEditMode(form));
            QCOMPARE(form.Memo1->text(), QString("typed"));
        }
    }

private Q_SLOTS:
    void initTestCase() { SKIP_UNLESS_ROOT(); }
    void init() { scratch = std::make_unique<ScratchDir>(); }
    void cleanup() { scratch.reset(); }

    void noteTakenByALink_data()
    {
        linkColumns();
        linkRows({Step::NoteAtStart, Step::NoteAtStorno, Step::NoteAtSave});
    }

    // A refused link is a note that cannot be opened; a followed one is the note, as ever. The
    // note's place is settled at its first load: a link that takes the name afterwards is never
    // followed, whoever owns it, so Storno refuses every one.
    void noteTakenByALink()
    {
        QFETCH(FolderKind, kind);
        QFETCH(Someone, owner);
        QFETCH(Step, step);
        QFETCH(bool, protection);
        QFETCH(bool, followed);
        SystemLinkProtection system(protection);
        const QString untouched = makeVictim();
        NeighbourFolder folder(kind, scratch->path());
        putStartFiles(folder, false);
        if (step != Step::NoteAtStorno)
            folder.plantLink(owner, note, victim);
        if (QTest::currentTestFailed())
            return;

        ModalWatcher watcher;
        FormUnderTest form;
        if (step == Step::NoteAtStorno) {
            QCOMPARE(watcher.texts(), QStringList());
            form->BitBtn2->click();
            form->Memo1->setPlainText("typed");
            folder.plantLink(owner, note, victim);
            if (QTest::currentTestFailed())
                return;
            form->Button2->click();
            QCOMPARE(watcher.texts(), QStringList{cannotOpen});
            QVERIFY(inEditMode(form));
            QCOMPARE(form->Memo1->text(), QString("typed"));
            QCOMPARE(fileState(victim), untouched);
            return;
        }

        QCOMPARE(watcher.texts(), followed ? QStringList() : QStringList{cannotOpen});
        QCOMPARE(form->Memo1->text(), followed ? victimText : QString("Memo1\r\n"));
        if (step == Step::NoteAtSave) {
            form->BitBtn2->click();
            form->Memo1->setPlainText("typed");
            const qsizetype boxesBefore = watcher.boxes.size();
            form->Button1->click();
            if (followed) {
                QCOMPARE(watcher.texts().mid(boxesBefore), QStringList());
                QCOMPARE(readBytes(victim), QByteArray("typed"));
                QVERIFY2(QFileInfo(note).isSymLink(), "the user's link is gone");
                return;
            }
            verifyNotWrittenThrough(watcher, boxesBefore, form);
        }
        QCOMPARE(fileState(victim), untouched);
    }

    void noteSwappedForALinkBeforeTheSave_data()
    {
        QTest::addColumn<FolderKind>("kind");
        QTest::addColumn<Someone>("owner");
        QTest::addColumn<bool>("protection");
        for (const FolderKind kind : {FolderKind::Sticky, FolderKind::SharedGroup}) {
            for (const bool protection : {true, false}) {
                QTest::addRow("%s, the neighbour's link, protection %s", folderKindName(kind),
                              protection ? "on" : "off")
                    << kind << Someone::Neighbour << protection;
            }
        }
        // The note's place is settled at the load: a link that came later is not followed, even
        // one that would be followed at a load, as the folder owner's is.
        QTest::newRow("setgid group-writable, the folder keeper's link, protection on")
            << FolderKind::SharedGroup << Someone::Keeper << true;
    }

    // The swap comes between the load that checked the note and the save.
    void noteSwappedForALinkBeforeTheSave()
    {
        QFETCH(FolderKind, kind);
        QFETCH(Someone, owner);
        QFETCH(bool, protection);
        SystemLinkProtection system(protection);
        const QString untouched = makeVictim();
        NeighbourFolder folder(kind, scratch->path());
        putStartFiles(folder, false);
        if (QTest::currentTestFailed())
            return;

        ModalWatcher watcher;
        FormUnderTest form;
        QCOMPARE(form->Memo1->text(), QString("note\r\n"));
        form->BitBtn2->click();
        form->Memo1->setPlainText("typed");
        folder.plantLink(owner, note, victim);
        if (QTest::currentTestFailed())
            return;
        form->Button1->click();
        verifyNotWrittenThrough(watcher, 0, form);
        QCOMPARE(fileState(victim), untouched);
    }

    void hardLinkedNote_data()
    {
        QTest::addColumn<FolderKind>("kind");
        QTest::addColumn<Someone>("maker");
        QTest::addColumn<bool>("afterLoad");
        QTest::addColumn<bool>("protection");
        QTest::addColumn<bool>("inPlace");
        // The kernel lets the neighbour link a file they cannot write only with its protection off.
        for (const FolderKind kind : {FolderKind::Sticky, FolderKind::SharedGroup}) {
            for (const bool afterLoad : {false, true}) {
                QTest::addRow("%s, the neighbour's hard link %s", folderKindName(kind),
                              afterLoad ? "swapped in after the load" : "before start")
                    << kind << Someone::Neighbour << afterLoad << false << false;
            }
        }
        QTest::newRow("setgid group-writable, the user's own hard link")
            << FolderKind::SharedGroup << Someone::User << false << true << false;
        QTest::newRow("the user's own folder, the user's own hard link")
            << FolderKind::Plain << Someone::User << false << true << true;
    }

    // In a folder others can write, a save replaces a hard-linked note's name and never writes
    // into the file its other name holds; in the user's own folder it rewrites the note in place,
    // so that every name holds the new text.
    void hardLinkedNote()
    {
        QFETCH(FolderKind, kind);
        QFETCH(Someone, maker);
        QFETCH(bool, afterLoad);
        QFETCH(bool, protection);
        QFETCH(bool, inPlace);
        SystemLinkProtection system(protection);
        const QString untouched = makeVictim();
        NeighbourFolder folder(kind, scratch->path());
        putStartFiles(folder, false);
        if (!afterLoad)
            folder.plantHardLink(maker, note, victim);
        if (QTest::currentTestFailed())
            return;

        ModalWatcher watcher;
        FormUnderTest form;
        QCOMPARE(form->Memo1->text(), afterLoad ? QString("note\r\n") : victimText);
        form->BitBtn2->click();
        form->Memo1->setPlainText("typed");
        if (afterLoad)
            folder.plantHardLink(maker, note, victim);
        if (QTest::currentTestFailed())
            return;
        form->Button1->click();
        QCOMPARE(watcher.texts(), QStringList());
        QVERIFY(inNormalMode(form));
        QCOMPARE(readBytes(note), QByteArray("typed"));
        if (inPlace) {
            QCOMPARE(inodeOf(note), inodeOf(victim));
            QCOMPARE(readBytes(victim), QByteArray("typed"));
        } else {
            QCOMPARE(fileState(victim), untouched);
        }
    }

    // The user saves as an ordinary user, in place where a new file cannot stand in for the note
    // (a colleague's note, the user's own note in a group they are not in), and only into the
    // note that was loaded: a hard link to a file the user may write and the neighbour may not
    // (a third user's, open to the user's group), or the neighbour's own file open to all, put at
    // the name between the load and the save, is never written. The save then replaces the name
    // with a new file of the note's access, or fails and keeps the edit.
    void ordinaryUserSavesOnlyIntoTheLoadedNote_data()
    {
        QTest::addColumn<FolderKind>("kind");
        QTest::addColumn<QString>("whose");
        QTest::addColumn<QString>("swap");
        QTest::addColumn<bool>("protection");
        struct Case
        {
            FolderKind kind;
            const char *whose;
            const char *swap;
        };
        // The kernel lets the neighbour link a file they cannot write only with its protection off;
        // a file of their own they can put at the name either way.
        const Case cases[] = {
            {FolderKind::SharedGroup, "colleague's", "nothing"},
            {FolderKind::SharedGroup, "colleague's", "hard link"},
            {FolderKind::SharedGroup, "colleague's", "neighbour's file"},
            {FolderKind::SharedGroup, "user's", "hard link"},
            {FolderKind::SharedGroup, "user's", "neighbour's file"},
            {FolderKind::Sticky, "colleague's", "nothing"},
            {FolderKind::Sticky, "colleague's", "hard link"},
            {FolderKind::Sticky, "colleague's", "neighbour's file"},
            {FolderKind::Plain, "foreign group", "nothing"},
        };
        for (const Case &row : cases) {
            const QByteArray whose(row.whose), swap(row.swap);
            const QList<bool> protections = swap == "hard link"          ? QList<bool>{false}
                                            : swap == "neighbour's file" ? QList<bool>{true, false}
                                                                         : QList<bool>{true};
            const char *note = whose == "colleague's" ? "a colleague's note"
                               : whose == "user's"    ? "the user's own note"
                                                      : "the user's note in a group they are not in";
            for (const bool protection : protections) {
                QTest::addRow("%s, %s, %s, protection %s", folderKindName(row.kind), note,
                              swap == "nothing" ? "saved in place" : (swap + " swapped in").constData(),
                              protection ? "on" : "off")
                    << row.kind << QString(row.whose) << QString(row.swap) << protection;
            }
        }
    }

    void ordinaryUserSavesOnlyIntoTheLoadedNote()
    {
        QFETCH(FolderKind, kind);
        QFETCH(QString, whose);
        QFETCH(QString, swap);
        QFETCH(bool, protection);
        using namespace neighbour;
        SystemLinkProtection system(protection);
        // A third user's file that the user's group may write and the neighbour may not.
        victim = scratch->file(QStringLiteral("shared.conf"));
        writeBytes(victim, victimBytes);
        QVERIFY(::chown(qPrintable(victim), 0, userGroup) == 0 && ::chmod(qPrintable(victim), 0660) == 0);
        const QString untouched = fileState(victim);
        NeighbourFolder folder(kind, scratch->path());
        if (kind == FolderKind::Plain)
            QVERIFY(::chown(qPrintable(folder.path()), userId, userGroup) == 0);
        // In a sticky folder only the neighbour can swap a file: there the colleague is the neighbour.
        const uid_t noteOwner = whose == "colleague's" ? (kind == FolderKind::Sticky ? neighbourId : keeperId) : userId;
        const gid_t noteGroup = whose == "foreign group" ? otherGroup : sharedGroup;
        writeBytes(note, "note\r\n");
        QVERIFY(::chown(qPrintable(note), noteOwner, noteGroup) == 0);
        QVERIFY(::chmod(qPrintable(note), whose == "foreign group" ? 0640 : 0660) == 0);
        writeBytes(setting, "0\r\n");
        QVERIFY(::chown(qPrintable(setting), userId, userGroup) == 0);
        if (QTest::currentTestFailed())
            return;
        const QString noteBefore = fileState(note);
        const ino_t noteInode = inodeOf(note);

        ModalWatcher watcher;
        std::optional<AsOrdinaryUser> asUser(std::in_place);
        if (QTest::currentTestFailed())
            return;
        FormUnderTest form;
        QCOMPARE(watcher.texts(), QStringList());
        QCOMPARE(form->Memo1->text(), QString("note\r\n"));
        form->BitBtn2->click();
        form->Memo1->setPlainText("typed");
        asUser.reset(); // acting as the neighbour takes root
        if (swap == "hard link") {
            folder.plantHardLink(Someone::Neighbour, note, victim);
        } else if (swap == "neighbour's file") {
            folder.plantOwnFile(note, "the neighbour's\r\n");
        }
        if (QTest::currentTestFailed())
            return;
        const ino_t swapped = inodeOf(note);
        const QString swappedBefore = fileState(note);
        asUser.emplace();
        form->Button1->click();
        asUser.reset();

        QCOMPARE(fileState(victim), untouched);
        // The file found at the name is left as it was, or its name alone is taken.
        if (swap != "nothing" && inodeOf(note) == swapped)
            QCOMPARE(fileState(note), swappedBefore);
        if (swap == "nothing") {
            QCOMPARE(watcher.texts(), QStringList());
            QCOMPARE(inodeOf(note), noteInode);
            QCOMPARE(fileState(note), QString(noteBefore).replace("\"note\\x0d\\x0a\"", "\"typed\""));
            return;
        }
        verifyNotWrittenThrough(watcher, 0, form);
        if (watcher.texts().isEmpty()) {
            struct stat now = {};
            QVERIFY(lstat(qPrintable(note), &now) == 0);
            QCOMPARE(now.st_uid, noteOwner);
            QCOMPARE(now.st_mode & 07777, mode_t(0660));
        }
    }

    void settingFileTakenByALink_data()
    {
        linkColumns();
        // The ticks come last: a tick that writes through ends the process.
        for (const Step step : {Step::SettingAtStart, Step::SettingAtClick, Step::SettingAtTick}) {
            linkRows({step});
            // Another name for the same file is refused wherever it is and whoever made it. The
            // kernel lets the neighbour link a file they cannot write only with its protection off.
            QTest::addRow("%s, the neighbour's hard link, %s", folderKindName(FolderKind::Sticky), stepName(step))
                << FolderKind::Sticky << Someone::Neighbour << Planted::HardLink << step << false << false;
            QTest::addRow("%s, the user's own hard link, %s", folderKindName(FolderKind::Plain), stepName(step))
                << FolderKind::Plain << Someone::User << Planted::HardLink << step << true << false;
        }
    }

    // A refused link or hard link is "File access denied." at the read, the click and the tick,
    // and the file behind it keeps its bytes; a followed link is the setting file, as ever.
    void settingFileTakenByALink()
    {
        QFETCH(FolderKind, kind);
        QFETCH(Someone, owner);
        QFETCH(Planted, planted);
        QFETCH(Step, step);
        QFETCH(bool, protection);
        QFETCH(bool, followed);
        SystemLinkProtection system(protection);
        const QString untouched = makeVictim();
        NeighbourFolder folder(kind, scratch->path());
        putStartFiles(folder, step == Step::SettingAtTick);
        const auto plant = [&] {
            if (planted == Planted::Link)
                folder.plantLink(owner, setting, victim);
            else
                folder.plantHardLink(owner, setting, victim);
        };
        if (step == Step::SettingAtStart)
            plant();
        if (QTest::currentTestFailed())
            return;

        ModalWatcher watcher;
        FormUnderTest form;
        switch (step) {
        case Step::SettingAtStart:
            QCOMPARE(watcher.texts(), followed ? QStringList() : QStringList{denied});
            QCOMPARE(form->CheckBox1->isChecked(), followed);
            QCOMPARE(form->Timer1->isActive(), followed);
            break;
        case Step::SettingAtClick:
            QCOMPARE(watcher.texts(), QStringList());
            plant();
            if (QTest::currentTestFailed())
                return;
            form->CheckBox1->click();
            QCOMPARE(watcher.texts(), followed ? QStringList() : QStringList{denied});
            break;
        case Step::SettingAtTick:
            QVERIFY(form->Timer1->isActive());
            plant();
            if (QTest::currentTestFailed())
                return;
            {
                const auto endsTheProcess = QObject::connect(form.get(), &QObject::destroyed, [] {
                    qCritical("the tick wrote through the planted file and ends the process");
                });
                tick(form);
                QObject::disconnect(endsTheProcess);
            }
            QCOMPARE(watcher.texts(), QStringList{denied});
            QVERIFY(form->Timer1->isActive());
            break;
        default:
            QFAIL("not a step of the setting file");
        }
        if (followed)
            QCOMPARE(readBytes(victim), QByteArray("1\r\n"));
        else
            QCOMPARE(fileState(victim), untouched);
    }
};

KAVORIN_WIDGET_TEST_MAIN(TestNeighbour)
#include "tst_neighbour.moc"
