// A user outside the group that owns the program's data: the settings save
// and the logger say why they cannot write, and how to mend it, in Spanish.
#include "common/AppError.h"
#include "common/WriteAccess.h"
#include "editor/SettingsSave.h"
#include "settings/ConfigFile.h"

#include <QTemporaryDir>
#include <QtTest>
#include <grp.h>
#include <unistd.h>

namespace {

// Runs `fn` as nobody (the root test's own groups stay, root's alone).
template <typename Fn> void asNobody(Fn fn) {
    QVERIFY(::seteuid(65534) == 0);
    fn();
    QVERIFY(::seteuid(0) == 0);
}

void give(const QString &path, gid_t gid, QFileDevice::Permissions permissions) {
    QVERIFY(::chown(QFile::encodeName(path).constData(), 0, gid) == 0);
    QVERIFY(QFile::setPermissions(path, permissions));
}

const auto kGroupWritable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                            QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                            QFile::ReadOther | QFile::ExeOther;

} // namespace

class TstWriteRefused : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (geteuid() != 0)
            QSKIP("taking another user's place needs root");
    }

    void causeNamesTheGroupAndTheFix() {
        const group *dialout = getgrnam("dialout");
        QVERIFY(dialout);
        QTemporaryDir dir("/tmp/korvane-access-XXXXXX");
        give(dir.path(), dialout->gr_gid, kGroupWritable);
        const QString file = dir.filePath("Config.ini");
        QFile(file).open(QIODevice::WriteOnly);
        give(file, dialout->gr_gid,
             QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup |
                 QFile::ReadOther);
        QCOMPARE(WriteAccess::cause(file), QString()); // root writes anywhere

        asNobody([&] {
            QCOMPARE(WriteAccess::cause(file),
                     QString("Causa: su usuario (nobody) no pertenece al grupo dialout, el que "
                             "puede escribir en el archivo %1. Solucion: agregue el usuario al "
                             "grupo (sudo adduser nobody dialout) y vuelva a iniciar la sesion.")
                         .arg(file));
            // A file still to be made: its folder is asked.
            QVERIFY(
                WriteAccess::cause(dir.filePath("db.db3")).contains("la carpeta " + dir.path()));

            // The editor's save: the library's words, then the cause.
            ConfigFile config(file);
            try {
                SettingsSave::write(config, Settings{}, Settings{});
                QFAIL("nobody wrote the file");
            } catch (const AppError &e) {
                QCOMPARE(e.text(), "Unable to write to " + file + u'\n' + WriteAccess::cause(file));
            }
        });
    }
};

QTEST_MAIN(TstWriteRefused)
#include "tst_write_refused.moc"
