#include "common/AppError.h"
#include "common/SafeWrite.h"
#include "settings/ConfigFile.h"
#include "settings/InPlaceWrite.h"
#include "tests/support/FullDisk.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <csignal>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using TestSupport::readFile;
using TestSupport::writeFile;

namespace {

// Runs `fn` as a user who may write the file but not its folder: as root,
// with the effective user switched to nobody (the file given to nobody);
// as anyone else, with the folder made read-only.
void asUserWithoutFolderRights(const QString &dir, const QString &file,
                               const std::function<void()> &fn) {
    const QFileDevice::Permissions folder = QFile::permissions(dir);
    if (geteuid() == 0) {
        const uid_t nobody = 65534;
        QVERIFY(::chown(QFile::encodeName(file).constData(), nobody, nobody) == 0);
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                       QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                       QFile::ExeOther);
        QVERIFY(::seteuid(nobody) == 0);
        struct BackToRoot {
            ~BackToRoot() {
                if (::seteuid(0) != 0)
                    std::abort();
            }
        } backToRoot;
        fn();
    } else {
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::ExeOwner);
        fn();
    }
    QFile::setPermissions(dir, folder);
}

} // namespace

class TstConfigFile : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString path() const { return m_dir.path() + QStringLiteral("/Config.ini"); }

private slots:
    void init() { QFile::remove(path()); }

    void missingFileReadsDefaultsAndCreatesNothing() {
        ConfigFile ini(path());
        QCOMPARE(ini.readString("Comunicacion", "DB", "No"), QString("No"));
        QCOMPARE(ini.readInteger("Comunicacion", "BaudRate", 7), 7);
        QVERIFY(!QFile::exists(path()));
    }

    void namesMatchWithoutCaseAndValuesAreTrimmed() {
        writeFile(path(), "; comment\n[comunicacion]\n  baudrate = 3 \nDB=Si\nEmpty=\n"
                          "Quoted=\" spaced \"\n");
        ConfigFile ini(path());
        QCOMPARE(ini.readInteger("Comunicacion", "BaudRate", 7), 3);
        QCOMPARE(ini.readString("COMUNICACION", "db", "No"), QString("Si"));
        // A present empty value is empty, not the default.
        QCOMPARE(ini.readString("Comunicacion", "Empty", "def"), QString());
        QCOMPARE(ini.readString("Comunicacion", "Quoted", ""), QString(" spaced "));
        QCOMPARE(ini.readString("Otra", "DB", "No"), QString("No"));
    }

    void everyValueReadsBackAsWritten() {
        // Files as they stand read as before: blanks at the ends and one pair
        // of quotes are dropped.
        writeFile(path(), "[Alarmas]\nClaveMail=\"abc\"\nOtra=  'a b' \n");
        ConfigFile ini(path());
        QCOMPARE(ini.readString("Alarmas", "ClaveMail", ""), QString("abc"));
        QCOMPARE(ini.readString("Alarmas", "Otra", ""), QString("a b"));
        // So the writer quotes a value that would change on its way back.
        for (const QString &value :
             {QStringLiteral(" abc"), QStringLiteral("abc\t"), QStringLiteral("\"abc\""),
              QStringLiteral("'abc'"), QStringLiteral("\"\""), QStringLiteral("  "),
              QStringLiteral("\" a \""), QStringLiteral("\"abc"), QStringLiteral("a\"b\"")}) {
            ini.writeString("Alarmas", "ClaveMail", value);
            QCOMPARE(ConfigFile(path()).readString("Alarmas", "ClaveMail", "<missing>"), value);
        }
        // A value that reads back as it stands is written as it is.
        ini.writeString("Alarmas", "ClaveMail", "a \"b\" c");
        QVERIFY(readFile(path()).contains("\nClaveMail=a \"b\" c\n"));
    }

    void integersDecimalOrHexElseDefault() {
        writeFile(path(), "[P]\nA=0x10\nB=$1f\nC=0X0A\nD=abc\nE=-12\nF=12abc\nG=\nH=99999999999\n"
                          "I=$FFFFFFFF\nJ=0x\n");
        ConfigFile ini(path());
        QCOMPARE(ini.readInteger("P", "A", 1), 16);
        QCOMPARE(ini.readInteger("P", "B", 1), 31);
        QCOMPARE(ini.readInteger("P", "C", 1), 10);
        QCOMPARE(ini.readInteger("P", "D", 1), 1);
        QCOMPARE(ini.readInteger("P", "E", 1), -12);
        QCOMPARE(ini.readInteger("P", "F", 1), 1);
        QCOMPARE(ini.readInteger("P", "G", 1), 1);
        QCOMPARE(ini.readInteger("P", "H", 1), 1);
        QCOMPARE(ini.readInteger("P", "I", 1), -1);
        QCOMPARE(ini.readInteger("P", "J", 1), 1);
    }

    void textIsReadUpTo2047Characters() {
        writeFile(path(), "[T]\nLong=" + QByteArray(3000, 'x') + "\n");
        ConfigFile ini(path());
        QCOMPARE(ini.readString("T", "Long", "").size(), 2047);
    }

    void writeReplacesInPlaceAndKeepsTheRest() {
        const QByteArray before = "; Korvane\r\n[Comunicacion]\r\nPuertoCom=0\r\n; keep me\r\n"
                                  "Otro=x\r\n\r\n[Extra]\r\nClave=1\r\n";
        writeFile(path(), before);
        ConfigFile ini(path());
        ini.writeInteger("comunicacion", "PUERTOCOM", 3);
        QByteArray expected = before;
        expected.replace("PuertoCom=0", "PUERTOCOM=3");
        QCOMPARE(readFile(path()), expected);
        QCOMPARE(ini.readInteger("Comunicacion", "PuertoCom", 0), 3);
    }

    void writeAddsMissingKeyAndSection() {
        writeFile(path(), "[Comunicacion]\nPuertoCom=0\n\n[Extra]\nClave=1\n");
        ConfigFile ini(path());
        ini.writeString("Comunicacion", "DB", "Si");
        ini.writeString("Alarmas", "Email", "a@b.c");
        QCOMPARE(readFile(path()), QByteArray("[Comunicacion]\nPuertoCom=0\nDB=Si\n\n[Extra]\n"
                                              "Clave=1\n\n[Alarmas]\nEmail=a@b.c\n"));
    }

    void newFileListsKeysInWriteOrder() {
        ConfigFile ini(path());
        ini.writeInteger("Comunicacion", "PuertoCom", 0);
        ini.writeInteger("Comunicacion", "BaudRate", 7);
        ini.writeString("BotonesMenu", "Boton1", "No");
        QCOMPARE(
            readFile(path()),
            QByteArray("[Comunicacion]\nPuertoCom=0\nBaudRate=7\n\n[BotonesMenu]\nBoton1=No\n"));
    }

    void windows1252FileSurvivesAReadWriteCycle() {
        // "°C" as the single byte 0xB0, an euro sign as 0x80, CRLF endings.
        const QByteArray before = "[Paneles]\r\nUnidad1=\xB0"
                                  "C\r\nUnidad2=\x80\r\nA1=1\r\n";
        writeFile(path(), before);
        ConfigFile ini(path());
        QCOMPARE(ini.readString("Paneles", "Unidad1", ""), QString::fromUtf8("°C"));
        QCOMPARE(ini.readString("Paneles", "Unidad2", ""), QString::fromUtf8("€"));
        ini.writeInteger("Paneles", "A1", 5);
        QByteArray expected = before;
        expected.replace("A1=1", "A1=5");
        QCOMPARE(readFile(path()), expected);
        ini.writeString("Paneles", "Unidad3", QString::fromUtf8("m³ ñ"));
        QVERIFY(readFile(path()).contains("Unidad3=m\xB3 \xF1\r\n"));
    }

    void characterOutsideTheCodePageTurnsTheFileToUtf8() {
        // Written on Windows: CRLF, "é" and "°" as single bytes, the code
        // page's mark, a comment; then the editor saves a unit "kΩ".
        const QByteArray before = "; Windows-1252\r\n; planta \xE9"
                                  "ste\r\n[Paneles]\r\nUnidad1=\xB0"
                                  "C\r\nUnidad2=\x80\r\n[BotonesMenu]\r\nTxt1=Bomba ba\xF1o\r\n";
        writeFile(path(), before);
        ConfigFile ini(path());
        ini.writeAll({{"Paneles", "Unidad3", QString::fromUtf8("kΩ")},
                      {"BotonesMenu", "Txt1", QString::fromUtf8("Bomba baño")}});
        QCOMPARE(readFile(path()), QByteArray("; planta éste\r\n[Paneles]\r\nUnidad1=°C\r\n"
                                              "Unidad2=€\r\nUnidad3=kΩ\r\n[BotonesMenu]\r\n"
                                              "Txt1=Bomba baño\r\n"));
        ConfigFile nextStart(path());
        QCOMPARE(nextStart.readString("Paneles", "Unidad3", ""), QString::fromUtf8("kΩ"));
        QCOMPARE(nextStart.readString("Paneles", "Unidad1", ""), QString::fromUtf8("°C"));
        QCOMPARE(nextStart.readString("Paneles", "Unidad2", ""), QString::fromUtf8("€"));
        QCOMPARE(nextStart.readString("BotonesMenu", "Txt1", ""), QString::fromUtf8("Bomba baño"));
        // Once UTF-8, it stays UTF-8 for the code page's own characters too.
        nextStart.writeString("Paneles", "Unidad1", QString::fromUtf8("°F"));
        QVERIFY(readFile(path()).contains("Unidad1=°F\r\n"));
    }

    void utf8FileStaysUtf8() {
        writeFile(path(), "[Paneles]\nUnidad1=°C\n");
        ConfigFile ini(path());
        QCOMPARE(ini.readString("Paneles", "Unidad1", ""), QString::fromUtf8("°C"));
        ini.writeString("Paneles", "Unidad2", QString::fromUtf8("ºF"));
        QCOMPARE(readFile(path()), QByteArray("[Paneles]\nUnidad1=°C\nUnidad2=ºF\n"));
    }

    void failedWriteRaisesAndLeavesTheFile() {
        writeFile(path(), "[A]\nK=1\n");
        QFile::setPermissions(path(), QFile::ReadOwner | QFile::ReadGroup);
        ConfigFile ini(path());
        try {
            ini.writeString("A", "K", "2");
            QFAIL("a read-only file was written");
        } catch (const AppError &e) {
            QCOMPARE(e.text(), QStringLiteral("Unable to write to %1").arg(path()));
        }
        QFile::setPermissions(path(), QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(readFile(path()), QByteArray("[A]\nK=1\n"));

        ConfigFile nowhere(m_dir.path() + QStringLiteral("/no/such/dir/Config.ini"));
        QVERIFY_THROWS_EXCEPTION(AppError, nowhere.writeString("A", "K", "1"));
    }

    void fileWritableInAFolderThatIsNotIsWrittenInPlace() {
        QTemporaryDir dir;
        const QString file = dir.path() + QStringLiteral("/Config.ini");
        writeFile(file, "[Comunicacion]\nPuertoCom=0\n");
        asUserWithoutFolderRights(dir.path(), file, [&] {
            ConfigFile ini(file);
            ini.writeInteger("Comunicacion", "PuertoCom", 2);
            ini.writeAll({{"Comunicacion", "DB", "Si"}, {"Alarmas", "Alarma1", "1"}});
            QCOMPARE(ini.readInteger("Comunicacion", "PuertoCom", 0), 2);
        });
        QCOMPARE(readFile(file), QByteArray("[Comunicacion]\nPuertoCom=2\nDB=Si\n\n[Alarmas]\n"
                                            "Alarma1=1\n"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Config.ini"});
        // The copy kept while the file was written is gone with the write.
        for (const QString &copy : InPlaceWrite::copyPaths(file))
            QVERIFY(!QFileInfo::exists(copy));
    }

    // No room on the disk, or a file-size limit: the save fails with the
    // file's name and the cause, and the old file is whole, with nothing
    // beside it.
    void aFullDiskLeavesTheOldFileWhole() {
        const QByteArray before = "[Comunicacion]\nPuertoCom=0\n[Alarmas]\nAsunto1=Alarma\n";
        for (const bool mount : {true, false}) {
            QTemporaryDir dir;
            const int code = FullDisk::inChild([&] {
                const QString file = dir.path() + QStringLiteral("/Config.ini");
                if (mount && !FullDisk::mountSmall(dir.path()))
                    return 77;
                writeFile(file, before);
                if (mount)
                    FullDisk::fill(dir.path());
                else
                    FullDisk::limitFileSize(before.size());
                ConfigFile ini(file);
                QString text;
                try {
                    ini.writeAll({{"Alarmas", "Mensaje1", QString(300, u'x')},
                                  {"Comunicacion", "PuertoCom", "3"}});
                } catch (const AppError &e) {
                    text = e.text();
                }
                QStringList files = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
                files.removeAll(QStringLiteral("relleno"));
                const QString cause = mount ? QStringLiteral("No hay espacio en el disco")
                                            : QStringLiteral("supera el tamaño");
                if (!text.startsWith(QStringLiteral("Unable to write to ") + file) ||
                    !text.contains(cause) || readFile(file) != before ||
                    files != QStringList{"Config.ini"} ||
                    ini.readInteger("Comunicacion", "PuertoCom", -1) != 0) {
                    std::fprintf(stderr, "mount=%d text=\"%s\" files=%s\n", mount, qPrintable(text),
                                 qPrintable(files.join(u',')));
                    return 1;
                }
                return 0;
            });
            if (code == 77)
                continue; // no mount allowed: the size limit still runs
            QCOMPARE(code, 0);
        }
    }

    // A save stopped just before its rename leaves its temporary file
    // behind; a later save clears it once no save could still be writing it,
    // and nothing else: an administrator's copies, or another operator's
    // save under way, stay.
    void leftoversOfAStoppedSaveGoAtTheNext() {
        writeFile(path(), "[A]\nK=1\n");
        const QStringList stale = {".Config.ini.korvane-tmp-a1B2c3", ".Config.ini.korvane-tmp-ZZZZZZ"};
        const QStringList kept = {"Config.ini.backup", "Config.ini.viejo1", "Config.ini.a1B2c3",
                                  ".Config.ini.korvane-tmp-Zz9Yx8", "Config.ini.bak",
                                  ".Otro.ini.korvane-tmp-a1B2c3"};
        for (const QString &name : stale + kept)
            writeFile(m_dir.path() + u'/' + name, "[A]\n");
        for (const QString &name : stale + QStringList{"Config.ini.backup", "Config.ini.viejo1"})
            TestSupport::makeOld(m_dir.path() + u'/' + name, 2 * 3600);
        ConfigFile ini(path());
        ini.writeInteger("A", "K", 2);
        QStringList expected = kept + QStringList{"Config.ini"};
        expected.sort();
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
        for (const QString &name : kept)
            QFile::remove(m_dir.path() + u'/' + name);
    }

    // A link in a folder that other accounts can write is followed only when
    // it is this user's own or root's: someone else's link would make the
    // save overwrite whatever file it names.
    void aLinkSomeoneElsePlantedIsNotFollowed() {
        if (geteuid() != 0)
            QSKIP("needs root, to give the link another owner");
        QTemporaryDir shared;
        QTemporaryDir elsewhere;
        QVERIFY(::chmod(QFile::encodeName(shared.path()).constData(), 01777) == 0);
        const QString victim = elsewhere.path() + QStringLiteral("/perfil");
        writeFile(victim, "mio\n");
        const QString link = shared.path() + QStringLiteral("/Config.ini");
        QVERIFY(QFile::link(victim, link));
        const uid_t nobody = 65534;
        QVERIFY(::lchown(QFile::encodeName(link).constData(), nobody, nobody) == 0);
        ConfigFile ini(link);
        QString text;
        try {
            ini.writeString("A", "K", "1");
        } catch (const AppError &e) {
            text = e.text();
        }
        QVERIFY2(text.startsWith(QStringLiteral("Unable to write to ") + link) &&
                     text.contains(QStringLiteral("es un enlace de la cuenta nobody")),
                 qPrintable(text));
        QCOMPARE(readFile(victim), QByteArray("mio\n"));
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(QDir(elsewhere.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"perfil"});

        // The same link as this user's own is followed, as the package's is.
        QVERIFY(::lchown(QFile::encodeName(link).constData(), 0, 0) == 0);
        ini.writeString("A", "K", "2");
        QCOMPARE(readFile(victim), QByteArray("mio\n\n[A]\nK=2\n"));
    }

    // The file holds the mail password: one the program makes is its
    // user's alone, or its group's in a folder shared by a group.
    void aNewFileIsNeverWorldReadable() {
        const mode_t umaskWas = ::umask(022);
        auto modeOf = [](const QString &file) {
            struct stat st {};
            ::stat(QFile::encodeName(file).constData(), &st);
            return st.st_mode & 07777;
        };
        QTemporaryDir plain;
        ConfigFile(plain.path() + QStringLiteral("/Config.ini")).writeString("A", "K", "1");
        QCOMPARE(modeOf(plain.path() + QStringLiteral("/Config.ini")), mode_t(0600));

        QTemporaryDir group;
        QVERIFY(::chmod(QFile::encodeName(group.path()).constData(), 02770) == 0);
        ConfigFile(group.path() + QStringLiteral("/Config.ini")).writeString("A", "K", "1");
        QCOMPARE(modeOf(group.path() + QStringLiteral("/Config.ini")), mode_t(0660));

        // An existing file keeps its mode, whatever it is.
        QVERIFY(::chmod(QFile::encodeName(plain.path() + QStringLiteral("/Config.ini")).constData(),
                        0640) == 0);
        ConfigFile(plain.path() + QStringLiteral("/Config.ini")).writeString("A", "K", "2");
        QCOMPARE(modeOf(plain.path() + QStringLiteral("/Config.ini")), mode_t(0640));
        ::umask(umaskWas);
    }

    // Whoever writes, no value can break the file's lines: a line break is
    // refused with nothing written; brackets, '=' and ';' in a value are
    // plain text and read back as written.
    void aValueCannotBreakTheFile() {
        const QByteArray before = "[Alarmas]\nAsunto1=viejo\n[Comunicacion]\nDB=No\n";
        writeFile(path(), before);
        ConfigFile ini(path());
        for (const QString &bad :
             {QStringLiteral("a\nb"), QStringLiteral("a\r\nb"), QStringLiteral("fin\r"),
              QStringLiteral("\n[Comunicacion]\nDB=Si")}) {
            for (const auto &[section, key] :
                 QList<QPair<QString, QString>>{{"Alarmas", "Asunto1"}, {"Nueva", "K"}}) {
                try {
                    ini.writeAll({{"Comunicacion", "PuertoCom", "2"}, {section, key, bad}});
                    QFAIL("a line break was written");
                } catch (const AppError &e) {
                    QCOMPARE(e.text(), QStringLiteral("Unable to write to %1\nEl valor de %2/%3 "
                                                      "tiene un salto de linea.")
                                           .arg(path(), section, key));
                }
            }
        }
        for (const auto &[section, key] : QList<QPair<QString, QString>>{
                 {"A]", "K"}, {"A", "K=1"}, {"A", "[K]"}, {"A", ";K"}, {"A\n", "K"}, {"A", ""}})
            QVERIFY_THROWS_EXCEPTION(AppError, ini.writeString(section, key, "1"));
        QCOMPARE(readFile(path()), before);

        for (const QString &odd : {QStringLiteral("[Comunicacion]"), QStringLiteral("DB=Si"),
                                   QStringLiteral("; nota ]["), QStringLiteral("x]=[y")}) {
            ini.writeString("Alarmas", "Asunto1", odd);
            QCOMPARE(ConfigFile(path()).readString("Alarmas", "Asunto1", ""), odd);
            QCOMPARE(ConfigFile(path()).readString("Comunicacion", "DB", ""), QString("No"));
        }
    }

    // The save in place killed at any moment, over and over: the next start
    // reads the old settings or the new ones, never a part, and never the
    // defaults of an empty file.
    void aWriteInPlaceKilledHalfWayReadsWhole() {
        QTemporaryDir dir;
        const QString file = dir.path() + QStringLiteral("/Config.ini");
        QByteArray ini = "[Marca]\nInicio=0\n[Datos]\n";
        for (int i = 0; i < 20000; ++i)
            ini += "Clave" + QByteArray::number(i) + '=' + QByteArray(100, 'd') + '\n';
        ini += "[Fin]\nMarca=0\n";
        writeFile(file, ini);
        const uid_t nobody = 65534;
        const bool root = geteuid() == 0;
        if (root) {
            QVERIFY(::chown(QFile::encodeName(file).constData(), nobody, nobody) == 0);
            QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
        } else
            QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);

        int cut = 0;
        for (int run = 0; run < 100 && cut < 3; ++run) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                if (root && ::setuid(nobody) != 0)
                    ::_exit(3);
                ConfigFile writer(file);
                for (int k = 0;; ++k) {
                    const QString v = QString::number(run * 1000 + k + 1);
                    try {
                        writer.writeAll({{"Marca", "Inicio", v}, {"Fin", "Marca", v}});
                    } catch (...) {
                        ::_exit(2);
                    }
                }
            }
            // Killed the moment the file is seen shorter than whole: in the
            // middle of its writing (or, some runs, just after).
            const QByteArray name = QFile::encodeName(file);
            QElapsedTimer waited;
            waited.start();
            struct stat st {};
            while (waited.elapsed() < 5000 &&
                   (::stat(name.constData(), &st) != 0 || st.st_size >= ini.size())) {
            }
            ::kill(pid, SIGKILL);
            int status = 0;
            ::waitpid(pid, &status, 0);
            QVERIFY2(WIFSIGNALED(status), "the writer failed before it was killed");

            const QByteArray raw = readFile(file);
            if (raw.size() < ini.size() || !raw.contains("[Fin]"))
                ++cut; // killed while the file was being written
            const ConfigFile next(file);
            const QString first = next.readString("Marca", "Inicio", "<none>");
            QCOMPARE(next.readString("Fin", "Marca", "<none>"), first);
            QVERIFY(first != "<none>");
            QCOMPARE(next.readString("Datos", "Clave19999", ""), QString(100, u'd'));
        }
        QVERIFY2(cut > 0, "no kill came while the file was written");
        // The copies, and the temporary files of the kills beside them.
        for (const QString &copy : InPlaceWrite::copyPaths(file)) {
            QFile::remove(copy);
            const QFileInfo info(copy);
            for (const QString &name : info.dir().entryList(QDir::Files | QDir::Hidden))
                if (SafeWrite::isLeftoverOf(name, info.fileName()))
                    QFile::remove(info.dir().filePath(name));
        }
        if (!root)
            QFile::setPermissions(dir.path(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // A save killed while its temporary file is written: Config.ini is the
    // old one, whole, and the next save clears what the kill left.
    void aSaveKilledHalfWayLeavesTheOldFileAndNoLeftovers() {
        QTemporaryDir dir;
        const QString file = dir.path() + QStringLiteral("/Config.ini");
        QByteArray ini = "[Marca]\nInicio=0\n[Datos]\n";
        for (int i = 0; i < 20000; ++i)
            ini += "Clave" + QByteArray::number(i) + '=' + QByteArray(100, 'd') + '\n';
        ini += "[Fin]\nMarca=0\n";
        writeFile(file, ini);
        for (int run = 0; run < 3; ++run) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                ConfigFile writer(file);
                for (int k = 1;; ++k) {
                    try {
                        writer.writeAll({{"Marca", "Inicio", QString::number(k)},
                                         {"Fin", "Marca", QString::number(k)}});
                    } catch (...) {
                        ::_exit(2);
                    }
                }
            }
            // Killed once a temporary file is seen.
            QElapsedTimer waited;
            waited.start();
            bool seen = false;
            while (!seen && waited.elapsed() < 5000)
                seen = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size() > 1;
            ::kill(pid, SIGKILL);
            int status = 0;
            ::waitpid(pid, &status, 0);
            QVERIFY(seen && WIFSIGNALED(status));
            const ConfigFile next(file);
            QCOMPARE(next.readString("Fin", "Marca", "<none>"),
                     next.readString("Marca", "Inicio", "<none>"));
            QCOMPARE(next.readString("Datos", "Clave19999", ""), QString(100, u'd'));
        }
        // What the kills left is cleared by the first save once no save
        // could still be writing it.
        const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        QVERIFY(left.size() > 1);
        ConfigFile(file).writeString("Marca", "Inicio", "x");
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), left);
        for (const QString &name : left)
            TestSupport::makeOld(dir.filePath(name), 2 * 3600);
        ConfigFile(file).writeString("Marca", "Inicio", "y");
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Config.ini"});
    }

    void saveThroughTheInstalledLinkKeepsLinkGroupAndMode() {
        // As installed: the program's Config.ini is a link into a settings
        // folder of the operators' group; the file is 0660, the group's only.
        if (geteuid() != 0)
            QSKIP("needs root, to give the file another owner and group");
        QTemporaryDir program;
        QTemporaryDir settings;
        const QString link = program.path() + "/Config.ini";
        const QString target = settings.path() + "/Config.ini";
        const gid_t operators = 20; // any group but the saver's own
        const uid_t owner = 1;
        const uid_t nobody = 65534;
        auto statOf = [](const QString &path) {
            struct stat st {};
            ::lstat(QFile::encodeName(path).constData(), &st);
            return st;
        };
        auto writeAs = [&](bool asOperator, int value) {
            writeFile(target, "[Comunicacion]\nPuertoCom=0\n");
            QVERIFY(::chown(QFile::encodeName(target).constData(), owner, operators) == 0);
            QVERIFY(::chmod(QFile::encodeName(target).constData(), 0660) == 0);
            QVERIFY(::chmod(QFile::encodeName(settings.path()).constData(), 0777) == 0);
            const ino_t before = statOf(target).st_ino;
            {
                struct BackToRoot {
                    bool active = false;
                    ~BackToRoot() {
                        if (active)
                            (void)(::seteuid(0) + ::setegid(0) + ::setgroups(0, nullptr));
                    }
                } backToRoot;
                if (asOperator) {
                    // An operator in the group, whose own group is another.
                    backToRoot.active = true;
                    QVERIFY(::setgroups(1, &operators) == 0);
                    QVERIFY(::setegid(nobody) == 0 && ::seteuid(nobody) == 0);
                }
                ConfigFile ini(link);
                ini.writeInteger("Comunicacion", "PuertoCom", value);
            }
            const struct stat after = statOf(target);
            QVERIFY(S_ISLNK(statOf(link).st_mode));
            QCOMPARE(QFile::symLinkTarget(link), target);
            QCOMPARE(readFile(target),
                     "[Comunicacion]\nPuertoCom=" + QByteArray::number(value) + "\n");
            QVERIFY(after.st_ino != before); // a new file renamed over the old
            QCOMPARE(after.st_gid, operators);
            QCOMPARE(after.st_mode & 07777, mode_t(0660));
            // Root keeps the owner too; an operator may not give a file away.
            QCOMPARE(after.st_uid, asOperator ? nobody : owner);
            QCOMPARE(QDir(settings.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Config.ini"});
            QCOMPARE(QDir(program.path()).entryList(QDir::Files | QDir::System),
                     QStringList{"Config.ini"});
        };
        QVERIFY(::chmod(QFile::encodeName(program.path()).constData(), 0755) == 0);
        QVERIFY(QFile::link(target, link));
        writeAs(false, 3);
        writeAs(true, 4);
    }

    void writeAllIsOneWriteOfManyKeys() {
        const QByteArray before = "; planta 2\n[Comunicacion]\nBaudRate=3\n[Otra]\nX=1\n";
        writeFile(path(), before);
        const QList<ConfigFile::Entry> entries = {{"Comunicacion", "PuertoCom", "1"},
                                                  {"comunicacion", "BAUDRATE", "7"},
                                                  {"BotonesMenu", "Boton1", "Si"},
                                                  {"BotonesMenu", "Txt1", "Bomba"},
                                                  {"Comunicacion", "DB", "No"}};
        // The same as one write per key, in order.
        ConfigFile one(path());
        for (const auto &e : entries)
            one.writeString(e.section, e.key, e.value);
        const QByteArray keyByKey = readFile(path());
        writeFile(path(), before);
        ConfigFile all(path());
        all.writeAll(entries);
        QCOMPARE(readFile(path()), keyByKey);

        // A file that cannot be written is left whole.
        writeFile(path(), before);
        QFile::setPermissions(path(), QFile::ReadOwner);
        QVERIFY_THROWS_EXCEPTION(AppError, all.writeAll(entries));
        QFile::setPermissions(path(), QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(readFile(path()), before);
    }

    void readsSeeWhatAnotherProgramWrote() {
        writeFile(path(), "[A]\nK=1\n");
        ConfigFile ini(path());
        QCOMPARE(ini.readInteger("A", "K", 0), 1);
        // Same size, written at once: still a different file.
        writeFile(path(), "[A]\nK=2\n");
        QCOMPARE(ini.readInteger("A", "K", 0), 2);
        QFile::remove(path());
        QCOMPARE(ini.readInteger("A", "K", 0), 0);
        writeFile(path(), "[A]\nK=3\n");
        QCOMPARE(ini.readInteger("A", "K", 0), 3);
    }

    void writingOneKeyNeverChangesHowAnotherReads() {
        // A Windows-1252 file whose only byte that is not valid UTF-8 is the
        // degree sign; the other value's bytes C3 A9 read "Ã©" in that code page.
        writeFile(path(), "[Comunicacion]\r\nRecordTime=\xC3\xA9\r\n[Paneles]\r\nUnidad1=\xB0"
                          "C\r\n");
        ConfigFile ini(path());
        const QString before = ini.readString("Comunicacion", "RecordTime", "");
        QCOMPARE(before, QString::fromUtf8("Ã©"));
        ini.writeString("Paneles", "Unidad1", "mm.");
        QCOMPARE(ini.readString("Comunicacion", "RecordTime", ""), before);
        // The next start reads it the same way.
        ConfigFile nextStart(path());
        QCOMPARE(nextStart.readString("Comunicacion", "RecordTime", ""), before);
        QCOMPARE(nextStart.readString("Paneles", "Unidad1", ""), QString("mm."));
        nextStart.writeString("Paneles", "Unidad1", QString::fromUtf8("°C"));
        QCOMPARE(ConfigFile(path()).readString("Comunicacion", "RecordTime", ""), before);
        QVERIFY(readFile(path()).endsWith("Unidad1=\xB0"
                                          "C\r\n"));
    }

    void firstOfDuplicateSectionsAndKeysCounts() {
        writeFile(path(), "[A]\nK=1\nK=2\n[A]\nK=3\n");
        ConfigFile ini(path());
        QCOMPARE(ini.readInteger("A", "K", 0), 1);
        ini.writeInteger("A", "K", 9);
        QCOMPARE(readFile(path()), QByteArray("[A]\nK=9\nK=2\n[A]\nK=3\n"));
    }
};

QTEST_GUILESS_MAIN(TstConfigFile)
#include "tst_config_file.moc"
