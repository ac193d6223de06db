// SPDX-License-Identifier: MIT
#include "core/errors.h"
#include "core/rewritecopy.h"
#include "storage/notefile.h"
#include "storage/settingfile.h"
#include "support/failingcalls.h"
#include "support/scratch.h"

#include <QFileInfo>
#include <QProcess>

#include <functional>
#include <grp.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Nobody else can turn a save against its user: a link is followed only where the kernel's
// protected_symlinks rule would follow it, a save never writes through a name that changed
// after it was checked, and the new note carries exactly the access of the old one.
namespace {

constexpr uid_t neighbour = 4242;
constexpr uid_t folderOwner = 4243;

struct stat statusOf(const char *path)
{
    struct stat status
    {
    };
    lstat(path, &status);
    return status;
}

// A command's standard output; the test fails when it cannot run.
QByteArray output(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return "<" + program.toUtf8() + " failed: " + process.readAllStandardError() + ">";
    return process.readAllStandardOutput();
}

} // namespace

class TestFileSafety : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        if (geteuid() != 0)
            QSKIP("giving files and links to other users needs root");
    }
    void cleanup() { failingcalls::disarm(); }

    // The link kavor_l.dat -> victim sits in a folder of the given mode and owner; the link
    // belongs to the given user. Each file operation follows it or refuses it, and a refused
    // link's target is never read or written.
    void linksAreFollowedOnlyWhereTrusted_data()
    {
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<uint>("folderUid");
        QTest::addColumn<uint>("linkUid");
        QTest::addColumn<bool>("followed");
        QTest::newRow("sticky world-writable, another user's link") << 01777 << 0u << uint(neighbour) << false;
        QTest::newRow("shared group folder, another user's link") << 02775 << 0u << uint(neighbour) << false;
        QTest::newRow("world-writable, no sticky bit, another user's link") << 0777 << 0u << uint(neighbour) << false;
        QTest::newRow("sticky world-writable, the user's own link") << 01777 << 0u << 0u << true;
        QTest::newRow("sticky world-writable, the folder owner's link")
            << 01777 << uint(folderOwner) << uint(folderOwner) << true;
        QTest::newRow("folder only its owner writes, another user's link") << 0755 << 0u << uint(neighbour) << true;
    }

    void linksAreFollowedOnlyWhereTrusted()
    {
        QFETCH(int, folderMode);
        QFETCH(uint, folderUid);
        QFETCH(uint, linkUid);
        QFETCH(bool, followed);
        ScratchDir scratch;
        writeBytes("victim", "the victim's own text\r\n");
        QVERIFY(chmod("victim", 0600) == 0);
        QVERIFY(mkdir("shared", 0700) == 0);
        for (const char *name : {"kavor_l.dat", "Kavor_l.vyp"}) {
            const QByteArray link = QByteArray("shared/") + name;
            QVERIFY(symlink(qPrintable(scratch.file("victim")), link.constData()) == 0);
            QVERIFY(lchown(link.constData(), linkUid, linkUid) == 0);
        }
        QVERIFY(chown("shared", folderUid, 0) == 0);
        QVERIFY(chmod("shared", mode_t(folderMode)) == 0);
        QDir::setCurrent(scratch.file("shared"));
        const struct stat victimBefore = statusOf(qPrintable(scratch.file("victim")));

        const QString load = failureOf([] { qbytes(NoteFile(notefile::fileName).load(1024)); });
        const QString save = failureOf([] { NoteFile(notefile::fileName).save("the note\r\n"); });
        int settingRead = 0;
        try {
            settingfile::readFlag();
        } catch (const EInOutError &failure) {
            settingRead = failure.errorCode;
        }
        int settingWrite = 0;
        try {
            settingfile::writeFlag(true);
        } catch (const EInOutError &failure) {
            settingWrite = failure.errorCode;
        }
        QDir::setCurrent(scratch.path());

        if (followed) {
            QCOMPARE(load, QString());
            QCOMPARE(save, QString());
            QCOMPARE(settingRead, 106); // it reads the victim's first word
            QCOMPARE(settingWrite, 0);
            QCOMPARE(readBytes("victim"), QByteArray("1\r\n"));
            return;
        }
        QCOMPARE(load, QString("Cannot open file kavor_l.dat"));
        QCOMPARE(save, QString("Cannot create file kavor_l.dat"));
        QCOMPARE(settingRead, 5);
        QCOMPARE(settingWrite, 5);
        QCOMPARE(readBytes("victim"), QByteArray("the victim's own text\r\n"));
        const struct stat victimAfter = statusOf("victim");
        QCOMPARE(victimAfter.st_ino, victimBefore.st_ino);
        QCOMPARE(victimAfter.st_uid, victimBefore.st_uid);
        QCOMPARE(victimAfter.st_mode, victimBefore.st_mode);
        QVERIFY2(S_ISLNK(statusOf("shared/kavor_l.dat").st_mode), "the refused link was replaced");
    }

    // Another program swaps the note for a link to its victim while the save is between its
    // steps: the save replaces the name and never writes through it.
    void linkSwappedInDuringTheSaveIsReplaced_data()
    {
        QTest::addColumn<QByteArray>("function");
        QTest::addColumn<int>("nth");
        QTest::newRow("after the new text is written") << QByteArray("write") << 1;
        QTest::newRow("after the new file is synced") << QByteArray("fsync") << 1;
        QTest::newRow("after it is linked into the folder") << QByteArray("linkat") << 1;
    }

    void linkSwappedInDuringTheSaveIsReplaced()
    {
        QFETCH(QByteArray, function);
        QFETCH(int, nth);
        ScratchDir scratch;
        writeBytes("victim", "the victim's own text\r\n");
        writeBytes(notefile::fileName, "old note\r\n");
        failingcalls::runAfter(function.constData(), nth, [] {
            unlink("kavor_l.dat");
            [[maybe_unused]] const int linked = symlink("victim", "kavor_l.dat");
        });
        QCOMPARE(failureOf([] { NoteFile(notefile::fileName).save("new note\r\n"); }), QString());
        failingcalls::disarm();
        QCOMPARE(readBytes("victim"), QByteArray("the victim's own text\r\n"));
        QVERIFY2(S_ISREG(statusOf("kavor_l.dat").st_mode), "the swapped-in link is still there");
        QCOMPARE(readBytes(notefile::fileName), QByteArray("new note\r\n"));
    }

    // Where the note is is settled by its first load: a link that takes its name afterwards is
    // never followed, not even one that the rule would follow at a first look (the user's own,
    // or the folder owner's). A load and a save refuse it.
    void noteIsFoundOnceAndKept()
    {
        ScratchDir scratch;
        writeBytes("victim", "the victim's own text\r\n");
        writeBytes(notefile::fileName, "old note\r\n");
        NoteFile note(notefile::fileName);
        QCOMPARE(qbytes(note.load(1024)), QByteArray("old note\r\n"));
        QVERIFY(unlink("kavor_l.dat") == 0 && symlink("victim", "kavor_l.dat") == 0);

        QCOMPARE(failureOf([&] { note.load(1024); }), QString("Cannot open file kavor_l.dat"));
        QCOMPARE(failureOf([&] { note.save("new note\r\n"); }), QString("Cannot create file kavor_l.dat"));
        QCOMPARE(readBytes("victim"), QByteArray("the victim's own text\r\n"));
        QVERIFY2(S_ISLNK(statusOf("kavor_l.dat").st_mode), "the link was replaced");
    }

    // What the note's access was, the new note has: owner, group, mode with its special bits,
    // its ACL and extended attributes, and no ACL that the folder would give a new file.
    void saveKeepsTheNotesAccess()
    {
        ScratchDir scratch;
        QVERIFY2(output("setfacl", {"-d", "-m", "u:4244:rwx", "."}).isEmpty(), "cannot give the folder a default ACL");
        writeBytes(notefile::fileName, "PIN 1234\r\n");
        QVERIFY(chown(qPrintable(notefile::fileName), neighbour, neighbour) == 0);
        QCOMPARE(output("setfacl", {"-b", "-m", "u::rw-,u:4245:r--,g::---,m::r--,o::---", notefile::fileName}),
                 QByteArray());
        QCOMPARE(output("setfattr", {"-n", "user.tag", "-v", "kept", notefile::fileName}), QByteArray());
        QVERIFY(chmod(qPrintable(notefile::fileName), 07640) == 0);
        const QByteArray acl = output("getfacl", {"-cn", notefile::fileName});
        const QByteArray attributes = output("getfattr", {"-d", "-m", "-", notefile::fileName});
        QVERIFY2(acl.contains("user:4245:r--"), acl.constData());
        const struct stat before = statusOf("kavor_l.dat");

        NoteFile(notefile::fileName).save("PIN 5678\r\n");

        const struct stat after = statusOf("kavor_l.dat");
        QVERIFY2(after.st_ino != before.st_ino, "not replaced but rewritten in place");
        QCOMPARE(readBytes(notefile::fileName), QByteArray("PIN 5678\r\n"));
        QCOMPARE(after.st_uid, uid_t(neighbour));
        QCOMPARE(after.st_gid, gid_t(neighbour));
        QCOMPARE(after.st_mode & 07777, mode_t(07640));
        QCOMPARE(output("getfacl", {"-cn", notefile::fileName}), acl);
        QCOMPARE(output("getfattr", {"-d", "-m", "-", notefile::fileName}), attributes);
    }

    // A note with a second name: in a folder only its owner writes to, the save rewrites the
    // file they share; where others write, it replaces the name alone, so that a hard link
    // planted to someone's file never writes into that file.
    void hardLinkedNote_data()
    {
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<bool>("shared");
        QTest::newRow("private folder: the other name sees the new note") << 0700 << true;
        QTest::newRow("sticky world-writable folder: the other name keeps its text") << 01777 << false;
    }

    void hardLinkedNote()
    {
        QFETCH(int, folderMode);
        QFETCH(bool, shared);
        ScratchDir scratch;
        QVERIFY(chmod(".", mode_t(folderMode)) == 0);
        writeBytes("other-name", "old note\r\n");
        QVERIFY(link("other-name", "kavor_l.dat") == 0);
        NoteFile(notefile::fileName).save("new note\r\n");
        QCOMPARE(readBytes(notefile::fileName), QByteArray("new note\r\n"));
        QCOMPARE(readBytes("other-name"), shared ? QByteArray("new note\r\n") : QByteArray("old note\r\n"));
    }

    // A note that is a mount point cannot be renamed over: it is rewritten where it is.
    void noteThatIsAMountPoint()
    {
        ScratchDir scratch;
        writeBytes("elsewhere", "old note\r\n");
        writeBytes(notefile::fileName, "");
        QVERIFY2(mount(qPrintable(scratch.file("elsewhere")), qPrintable(scratch.file(notefile::fileName)), nullptr,
                       MS_BIND, nullptr) == 0,
                 "cannot bind-mount a file");
        const auto unmount = qScopeGuard([&] { umount2(qPrintable(scratch.file(notefile::fileName)), MNT_DETACH); });
        QCOMPARE(failureOf([] { NoteFile(notefile::fileName).save("new note\r\n"); }), QString());
        QCOMPARE(readBytes("elsewhere"), QByteArray("new note\r\n"));
    }

    // An ordinary user saving a note they may write but not replace: another user's note, one in
    // a folder they cannot create files in, their own note whose group they are not in (a new file
    // cannot be given it), or one with an attribute only root may set. It is rewritten in place
    // and keeps all it had; no copy of the old text is left, beside it or in the state folder.
    void noteTheUserMayWriteButNotReplace_data()
    {
        QTest::addColumn<uint>("noteUid");
        QTest::addColumn<uint>("noteGid");
        QTest::addColumn<uint>("folderUid");
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<int>("noteMode");
        QTest::addColumn<QString>("attribute");
        QTest::newRow("another user's note, writable by all") << 0u << 0u << 0u << 01777 << 0666 << QString();
        QTest::newRow("the user's note in a folder they cannot write")
            << uint(neighbour) << uint(neighbour) << 0u << 0755 << 0666 << QString();
        QTest::newRow("the user's note in a group they are not in")
            << uint(neighbour) << uint(folderOwner) << uint(neighbour) << 0755 << 0640 << QString();
        QTest::newRow("the user's note with an attribute only root may set")
            << uint(neighbour) << uint(neighbour) << uint(neighbour) << 0755 << 0600 << QString("security.kavorin");
    }

    void noteTheUserMayWriteButNotReplace()
    {
        QFETCH(uint, noteUid);
        QFETCH(uint, noteGid);
        QFETCH(uint, folderUid);
        QFETCH(int, folderMode);
        QFETCH(int, noteMode);
        QFETCH(QString, attribute);
        ScratchDir scratch;
        StateFolder state(neighbour, neighbour);
        QVERIFY(chmod(qPrintable(scratch.path()), 0711) == 0);
        QVERIFY(mkdir("folder", 0700) == 0);
        QDir::setCurrent(scratch.file("folder"));
        writeBytes(notefile::fileName, "old note\r\n");
        QVERIFY(chown(qPrintable(notefile::fileName), noteUid, noteGid) == 0);
        QVERIFY(chmod(qPrintable(notefile::fileName), mode_t(noteMode)) == 0);
        if (!attribute.isEmpty())
            QCOMPARE(output("setfattr", {"-n", attribute, "-v", "kept", notefile::fileName}), QByteArray());
        QVERIFY(chown(".", folderUid, folderUid) == 0 && chmod(".", mode_t(folderMode)) == 0);
        const struct stat before = statusOf("kavor_l.dat");
        const QByteArray attributes = output("getfattr", {"-d", "-m", "-", notefile::fileName});

        const pid_t child = fork();
        QVERIFY2(child >= 0, "cannot fork");
        if (child == 0) {
            const gid_t group = neighbour;
            if (setgroups(1, &group) != 0 || setresgid(neighbour, neighbour, neighbour) != 0 ||
                setresuid(neighbour, neighbour, neighbour) != 0)
                _exit(2);
            _exit(failureOf([] { NoteFile(notefile::fileName).save("new note\r\n"); }).isEmpty() ? 0 : 1);
        }
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0, "the save as an ordinary user failed");
        QCOMPARE(readBytes(notefile::fileName), QByteArray("new note\r\n"));
        const struct stat after = statusOf("kavor_l.dat");
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_uid, before.st_uid);
        QCOMPARE(after.st_gid, before.st_gid);
        QCOMPARE(after.st_mode, before.st_mode);
        QCOMPARE(output("getfattr", {"-d", "-m", "-", notefile::fileName}), attributes);
        QCOMPARE(QDir().entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{notefile::fileName});
        QCOMPARE(state.files(), QStringList());
    }

    // A copy of the old text beside the note, as a rewrite cut off would leave it, is used only
    // where it can be trusted: a regular file with one name, the user's (or the note's owner's),
    // no wider in access than the note, for this very note. Any other is neither used nor
    // touched; the user's own copy cut short while it was made is removed, the note kept.
    void copyOfTheOldTextIsTrustedOnlyWhenItIsTheUsers_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("used");
        QTest::addColumn<bool>("left");
        QTest::newRow("the user's own copy") << "own" << true << false;
        QTest::newRow("the user's own copy, cut short") << "cut short" << false << false;
        QTest::newRow("the neighbour's copy") << "neighbour's" << false << true;
        QTest::newRow("a copy others may read") << "wider" << false << true;
        QTest::newRow("a copy with a second name") << "second name" << false << true;
        QTest::newRow("a link to the user's copy") << "link" << false << true;
        QTest::newRow("a copy made for another file") << "another file" << false << true;
    }

    void copyOfTheOldTextIsTrustedOnlyWhenItIsTheUsers()
    {
        QFETCH(QString, kind);
        QFETCH(bool, used);
        QFETCH(bool, left);
        ScratchDir scratch;
        StateFolder state;
        QVERIFY(chmod(".", 01777) == 0);
        writeBytes(notefile::fileName, "the note as it is\r\n");
        QVERIFY(chmod(qPrintable(notefile::fileName), 0600) == 0);
        const struct stat note = statusOf("kavor_l.dat");
        rewritecopy::Identity identity{std::uint64_t(note.st_dev), std::uint64_t(note.st_ino)};
        const QString name = QString::fromStdString(rewritecopy::fileName(notefile::fileName, identity));
        if (kind == "another file")
            identity.file += 1;
        std::string bytes = rewritecopy::make(identity, "the old text\r\n", "a new text\r\n");
        if (kind == "cut short")
            bytes.resize(bytes.size() - 3);
        const QString copy = kind == "link" ? QStringLiteral("elsewhere") : name;
        writeBytes(copy, qbytes(bytes));
        QVERIFY(chmod(qPrintable(copy), kind == "wider" ? 0644 : 0600) == 0);
        if (kind == "neighbour's")
            QVERIFY(chown(qPrintable(copy), neighbour, neighbour) == 0);
        if (kind == "second name")
            QVERIFY(link(qPrintable(copy), "other-name") == 0);
        if (kind == "link")
            QVERIFY(symlink("elsewhere", qPrintable(name)) == 0);

        const QByteArray expected = used ? "the old text\r\n" : "the note as it is\r\n";
        QCOMPARE(qbytes(NoteFile(notefile::fileName).load(1024)), expected);
        QCOMPARE(readBytes(notefile::fileName), expected);
        QCOMPARE(QFileInfo::exists(name) || QFileInfo(name).isSymLink(), left);
        if (left && kind != "link")
            QCOMPARE(qbytes(bytes), readBytes(name));
    }

    // A setting file that shares its file with another name is refused at every step, and the
    // other name's file is untouched.
    void hardLinkedSettingFileIsRefused()
    {
        ScratchDir scratch;
        writeBytes("victim", "secret\r\n");
        QVERIFY(link("victim", "Kavor_l.vyp") == 0);
        const auto errorOf = [](const std::function<void()> &call) {
            try {
                call();
            } catch (const EInOutError &failure) {
                return failure.errorCode;
            }
            return 0;
        };
        QCOMPARE(errorOf([] { settingfile::readFlag(); }), 5);
        QCOMPARE(errorOf([] { settingfile::writeFlag(true); }), 5);
        QCOMPARE(readBytes("victim"), QByteArray("secret\r\n"));
    }
};

QTEST_GUILESS_MAIN(TestFileSafety)
#include "tst_filesafety.moc"
