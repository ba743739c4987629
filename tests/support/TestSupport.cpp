/*
 * Shared helpers for the tests: a private temporary folder for each test process, a recorder that
 * takes over message boxes, SQLite readers, and file and clock helpers. BoxRecorder installs
 * itself as the MessageBoxes handler. Each box appends to three lists kept at the same index (box,
 * opened time, closed time). When holding is on, the handler stays inside holdOpen() until the
 * modal box closes. ExeDir copies the bundle's data folders into a QTemporaryDir and builds an
 * empty database from the schema file.
 */
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sqlite3.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

// Every test process, and every child it starts, has a temporary folder of
// its own, made before main(): the program's single-copy lock lives there, so
// neither a copy of the program running on this machine nor another test
// ever meets the tests' copies.
struct PrivateTemporaryFolder {
    // Pointing TMPDIR here makes QDir::tempPath(), QTemporaryDir and every child started
    // afterwards use this folder.
    PrivateTemporaryFolder() {
        const char *inherited = std::getenv("TMPDIR");
        std::string pattern =
            std::string(inherited && *inherited ? inherited : "/tmp") + "/korvane-test-XXXXXX";
        // If mkdtemp fails, path stays empty, TMPDIR is left unchanged and the destructor removes
        // nothing.
        if (::mkdtemp(pattern.data())) {
            path = pattern;
            // Open to the other users some tests switch to, as /tmp is.
            ::chmod(path.c_str(), 0755);
            ::setenv("TMPDIR", path.c_str(), 1);
        }
    }
    ~PrivateTemporaryFolder() {
        std::error_code ignored;
        // A forked child inherits owner but has a different pid, so its exit never removes the
        // parent's folder.
        if (!path.empty() && ::getpid() == owner)
            std::filesystem::remove_all(path, ignored);
    }
    std::string path;
    pid_t owner = ::getpid();
};
// A namespace-scope static, constructed before main() runs.
PrivateTemporaryFolder s_privateTemporaryFolder;

} // namespace

namespace TestSupport {

BoxRecorder::BoxRecorder() {
    MessageBoxes::setHandler([this](const MessageBoxes::Box &box) {
        const double now = monotonicNow();
        m_boxes.append(box);
        m_openedAt.append(now);
        m_closedAt.append(now);
        // Counts boxes dropped by clear() too, so the number stays fixed: with 3 cleared and 2 now
        // listed, this box is serial 4.
        const int serial = m_cleared + int(m_boxes.size()) - 1;
        const MessageBoxes::Answer answer = answerFor(box);
        if (m_hold != Hold::None) {
            holdOpen(box, answer);
            // If clear() ran during the nested loop and m_cleared is now 5, serial 4 gives index
            // -1, and no entry is written.
            const int index = serial - m_cleared; // clear() may have run meanwhile
            if (index >= 0 && index < m_closedAt.size())
                m_closedAt[index] = monotonicNow();
        }
        return answer;
    });
}

BoxRecorder::~BoxRecorder() {
    release();
    // Boxes already posted from a handler come here, not to the screen of
    // the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    MessageBoxes::setHandler({});
}

MessageBoxes::Answer BoxRecorder::answerFor(const MessageBoxes::Box &box) {
    // Queued answers go first, in order, one per box, whatever its buttons.
    if (!m_queued.empty()) {
        const auto answer = m_queued.front();
        m_queued.pop_front();
        return answer;
    }
    if (box.buttons == MessageBoxes::Buttons::YesNo)
        return m_defaultYesNo;
    if (box.buttons == MessageBoxes::Buttons::Yes)
        return MessageBoxes::Answer::Yes;
    return MessageBoxes::Answer::Ok;
}

void BoxRecorder::holdOpen(const MessageBoxes::Box &box, MessageBoxes::Answer answer) {
    QPointer<QMessageBox> shown = MessageBoxes::build(box);
    m_open.append(shown);
    m_openAnswers.append(answer);
    // A box opened from inside another box's loop adds a second entry, so this records the deepest
    // nesting seen.
    m_mostOpen = qMax(m_mostOpen, int(m_open.size()));

    // The timer lives on the stack during exec(), so it fires inside the nested loop; with
    // UntilReleased it is never started, and only release() or whileOpen closes the box.
    QTimer closer;
    closer.setSingleShot(true);
    QObject::connect(&closer, &QTimer::timeout, shown.data(), [shown, answer] {
        if (shown)
            shown->done(MessageBoxes::resultFor(answer));
    });
    if (m_hold == Hold::For)
        closer.start(m_holdMs);
    if (m_whileOpen) {
        // Once the box's own event loop runs.
        QTimer::singleShot(0, shown.data(), [this, shown] {
            if (shown && shown->isVisible() && m_whileOpen)
                m_whileOpen(shown.data());
        });
    }
    shown->exec();

    // Removes this box's entry and its answer together, so m_open and m_openAnswers stay aligned
    // by index.
    const int at = int(m_open.indexOf(shown));
    if (at >= 0) {
        m_open.removeAt(at);
        m_openAnswers.removeAt(at);
    }
    delete shown.data();
}

// Checked when a box arrives, so only boxes opened after this call are held.
void BoxRecorder::holdOpenFor(int ms) {
    m_hold = Hold::For;
    m_holdMs = ms;
}

void BoxRecorder::holdOpenUntilReleased() {
    m_hold = Hold::UntilReleased;
}

void BoxRecorder::answerAtOnce() {
    m_hold = Hold::None;
}

void BoxRecorder::release() {
    // Entries stay in the list; each one is removed by holdOpen() when its exec() returns.
    for (int i = 0; i < m_open.size(); ++i) {
        if (m_open[i])
            m_open[i]->done(MessageBoxes::resultFor(m_openAnswers[i]));
    }
}

void BoxRecorder::clear() {
    // Accumulates, so serial numbers of boxes still held stay unique after repeated clears.
    m_cleared += int(m_boxes.size());
    m_boxes.clear();
    m_openedAt.clear();
    m_closedAt.clear();
}

int BoxRecorder::countText(const QString &text) const {
    int n = 0;
    for (const auto &box : m_boxes)
        n += box.text == text ? 1 : 0;
    return n;
}

QStringList readColumn(const QString &db, const QByteArray &sql) {
    QStringList values;
    sqlite3 *h = nullptr;
    sqlite3_stmt *st = nullptr;
    // Opened read-only; if opening or preparing fails, the list comes back empty.
    if (sqlite3_open_v2(QFile::encodeName(db).constData(), &h, SQLITE_OPEN_READONLY, nullptr) ==
            SQLITE_OK &&
        sqlite3_prepare_v2(h, sql.constData(), -1, &st, nullptr) == SQLITE_OK)
        while (sqlite3_step(st) == SQLITE_ROW)
            values << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    sqlite3_close_v2(h);
    return values;
}

int countRows(const QString &db, const char *where) {
    // count(*) always yields one row, so the -1 default appears only when the query produced none.
    return readColumn(db, QByteArray("select count(*) from Lectura where ") + where)
        .value(0, QStringLiteral("-1"))
        .toInt();
}

double monotonicNow() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    // 5 s plus 250000000 ns gives 5.25.
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

namespace {
void copyTree(const QString &from, const QString &to) {
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString src = it.next();
        // Copying from "/b/img", the file "/b/img/x/y.png" goes to to + "/x/y.png".
        const QString dst = to + src.mid(from.size());
        if (QFileInfo(src).isDir())
            QDir().mkpath(dst);
        else
            QFile::copy(src, dst);
    }
}
} // namespace

ExeDir::ExeDir() {
    for (const char *sub : {"img", "alarm", "hlp"})
        copyTree(bundleDir() + u'/' + QLatin1String(sub), m_dir.path() + u'/' + QLatin1String(sub));
    // A fresh database from the schema: the bundle's own file may hold rows
    // of a demo run.
    QDir().mkpath(file("db"));
    sqlite3 *db = nullptr;
    // sqlite3_open creates the file; the whole schema runs as one script, and close also runs
    // after a failed open.
    if (sqlite3_open(file("db/Korvane.db3").toUtf8().constData(), &db) == SQLITE_OK)
        sqlite3_exec(db, readFile(sourceDir() + "/assets/db/schema.sql").constData(), nullptr,
                     nullptr, nullptr);
    sqlite3_close(db);
}

void ExeDir::writeConfig(const QByteArray &ini) const {
    writeFile(file("Config.ini"), ini);
}

QString sourceDir() {
    // Compile-time macros, fixed when the tests are built.
    return QStringLiteral(KORVANE_SOURCE_DIR);
}
QString bundleDir() {
    return QStringLiteral(KORVANE_BUNDLE_DIR);
}

void writeFile(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    // Truncate replaces the whole content; a missing folder leaves nothing written.
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

QByteArray readFile(const QString &path) {
    QFile f(path);
    // An unreadable file gives the same empty array as an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void makeOld(const QString &path, int seconds) {
    // Index 0 is the access time and index 1 the modification time; both become now minus seconds,
    // so 7200 dates the file two hours back.
    timespec times[2]{};
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= seconds;
    times[1] = times[0];
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW);
}

} // namespace TestSupport
