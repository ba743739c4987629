/*
 * Runs the Sparkplug B codec from the pinned npm package under Node.js, as a child process, so the
 * tests can check payloads with it. ready() checks for node, takes a file lock in the node
 * directory and runs install() only when the installed package or lock file differs from the pin,
 * then keeps the result in m_ready. run() writes one request per line to the script's standard
 * input and reads back one JSON object per output line; decode() and encode() build those lines.
 * Every failure leaves its reason in m_error and an empty result.
 */
#include "tests/support/EclipseCodec.h"

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLockFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

namespace TestSupport {

namespace {
const char kPackage[] = "sparkplug-payload";

QString nodeDir() {
    return QStringLiteral(KORVANE_NODE_DIR);
}
QString pinDir() {
    return sourceDir() + QStringLiteral("/tests/support/sparkplug-codec");
}
QString script() {
    return sourceDir() + QStringLiteral("/tests/support/sparkplug_codec.js");
}

// Compares the two files byte for byte; a file that cannot be opened makes it false, so a node
// directory with no lock file yet counts as different and leads to an install.
bool sameFile(const QString &a, const QString &b) {
    QFile fa(a), fb(b);
    return fa.open(QIODevice::ReadOnly) && fb.open(QIODevice::ReadOnly) &&
           fa.readAll() == fb.readAll();
}

// The version the pin asks for, as package.json names it.
QString pinnedVersion() {
    const QJsonObject pkg = QJsonDocument::fromJson(readFile(pinDir() + "/package.json")).object();
    // The text under dependencies is compared with the installed package's version as plain
    // strings, so the two match only when they are written the same way.
    return pkg.value("dependencies").toObject().value(kPackage).toString();
}

bool installed() {
    const QString dir = nodeDir();
    const QJsonObject pkg =
        QJsonDocument::fromJson(
            readFile(dir + QStringLiteral("/node_modules/") + kPackage + "/package.json"))
            .object();
    // Both checks must hold, so a change to any dependency in the pinned lock file also leads to a
    // reinstall, even when the package's own version is unchanged.
    return pkg.value("version").toString() == pinnedVersion() &&
           sameFile(dir + "/package-lock.json", pinDir() + "/package-lock.json");
}
} // namespace

bool EclipseCodec::ready() {
    if (m_ready)
        return true;
    // Checked before the lock is taken, so a machine without node fails at once with the install
    // hint.
    if (QStandardPaths::findExecutable("node").isEmpty()) {
        m_error = QStringLiteral("Node.js (node) is not installed: tools/install-deps.sh installs "
                                 "Debian's nodejs and npm where the machine has none");
        return false;
    }
    QDir().mkpath(nodeDir());
    // Suites running side by side install it once.
    QLockFile lock(nodeDir() + "/install.lock");
    // A stale time of 0 means the lock is never treated as stale because of its age, so a slow
    // `npm ci` in another suite is not broken into.
    lock.setStaleLockTime(0);
    // lock() waits until the lock is free. The lock is held until this method returns, so a suite
    // that waited then finds installed() true and skips the install.
    if (!lock.lock()) {
        m_error = QStringLiteral("cannot lock %1/install.lock").arg(nodeDir());
        return false;
    }
    // Checking installed() first means a machine that already has the pin only reads two files.
    m_ready = installed() || install();
    return m_ready;
}

bool EclipseCodec::install() {
    const QString dir = nodeDir();
    const QString what =
        QStringLiteral("the Eclipse Sparkplug B codec (npm %1 %2)").arg(kPackage, pinnedVersion());
    if (QStandardPaths::findExecutable("npm").isEmpty()) {
        m_error = QStringLiteral("npm is not installed, so %1 cannot be installed into %2: "
                                 "tools/install-deps.sh installs it")
                      .arg(what, dir);
        return false;
    }
    // The old file is removed first because QFile::copy does not overwrite an existing file; the
    // lock file copied here is what installed() later compares.
    for (const char *name : {"package.json", "package-lock.json"}) {
        QFile::remove(dir + u'/' + QLatin1String(name));
        if (!QFile::copy(pinDir() + u'/' + QLatin1String(name), dir + u'/' + QLatin1String(name))) {
            m_error = QStringLiteral("cannot copy %1 into %2").arg(QLatin1String(name), dir);
            return false;
        }
    }
    // Exactly the locked versions; no package's install scripts run.
    QProcess npm;
    npm.setProcessChannelMode(QProcess::MergedChannels);
    // --prefix puts node_modules under the node directory, which is where installed() and
    // NODE_PATH look, and --prefer-offline uses the npm cache where it can.
    npm.start("npm", {"ci", "--prefix", dir, "--ignore-scripts", "--no-audit", "--no-fund",
                      "--prefer-offline"});
    const bool finished = npm.waitForFinished(10 * 60 * 1000);
    const QString output = QString::fromUtf8(npm.readAll()).trimmed();
    // installed() is checked again, so an npm that exits with 0 but leaves another version still
    // counts as a failure.
    if (!finished || npm.exitStatus() != QProcess::NormalExit || npm.exitCode() != 0 ||
        !installed()) {
        npm.kill();
        // Only the last 2000 characters of npm's merged output are kept, which is where its error
        // usually appears.
        m_error = QStringLiteral("could not install %1 into %2 with `npm ci` (it is the tests' "
                                 "independent Sparkplug decoder; the npm registry must be "
                                 "reachable once): %3")
                      .arg(what, dir, output.right(2000));
        return false;
    }
    return true;
}

// The result is empty when the codec cannot be installed, node does not start, or the script
// fails; a short result means fewer answers than requests, and m_error then says so.
QList<QJsonObject> EclipseCodec::run(const char *mode, const QList<QByteArray> &lines) {
    QList<QJsonObject> out;
    if (!ready())
        return out;
    QProcess node;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // NODE_PATH lets the script's require find the package in the build tree's node_modules rather
    // than next to the script.
    env.insert("NODE_PATH", nodeDir() + "/node_modules");
    node.setProcessEnvironment(env);
    node.start("node", {script(), QLatin1String(mode)});
    if (!node.waitForStarted()) {
        m_error = QStringLiteral("node did not start: %1").arg(node.errorString());
        return out;
    }
    for (const QByteArray &line : lines)
        node.write(line + '\n');
    // Closing standard input marks the end of the requests; a script that reads to end of input
    // would otherwise never finish, and the wait below would run out its bound.
    node.closeWriteChannel();
    // A bound for a stuck child, not a measure: thousands of payloads take
    // well under a second.
    if (!node.waitForFinished(5 * 60 * 1000) || node.exitCode() != 0) {
        node.kill();
        m_error = QStringLiteral("sparkplug_codec.js %1 failed: %2")
                      .arg(QLatin1String(mode), QString::fromUtf8(node.readAllStandardError()));
        return out;
    }
    // Empty lines are skipped, including the one after the last newline. A line that is not a JSON
    // object becomes an empty object.
    for (const QByteArray &line : node.readAllStandardOutput().split('\n')) {
        if (!line.isEmpty())
            out.append(QJsonDocument::fromJson(line).object());
    }
    // A count mismatch only sets m_error: the parsed objects are still returned, so a caller that
    // pairs answers with payloads by index should compare the sizes.
    if (out.size() != lines.size())
        m_error = QStringLiteral("sparkplug_codec.js %1 answered %2 lines for %3")
                      .arg(QLatin1String(mode))
                      .arg(out.size())
                      .arg(lines.size());
    return out;
}

// Each line is the payload in base64, followed, when types are given, by a space and one compact
// object keyed by alias in decimal; for example, alias 3 with datatype 9 gives "<base64> {"3":9}"
// on every line.
QList<QJsonObject> EclipseCodec::decode(const QList<QByteArray> &payloads, const Types &types) {
    QByteArray typesJson;
    if (!types.isEmpty()) {
        QJsonObject byAlias;
        for (auto it = types.begin(); it != types.end(); ++it)
            byAlias.insert(QString::number(it.key()), qint64(it.value()));
        typesJson = ' ' + QJsonDocument(byAlias).toJson(QJsonDocument::Compact);
    }
    QList<QByteArray> lines;
    for (const QByteArray &p : payloads)
        lines.append(p.toBase64() + typesJson);
    return run("decode", lines);
}

QByteArray EclipseCodec::encode(const QJsonObject &payload) {
    // value(0) gives an empty object when run() returned nothing, so that case falls through to
    // the empty result with run()'s message in m_error.
    const QJsonObject answer =
        run("encode", {QJsonDocument(payload).toJson(QJsonDocument::Compact)}).value(0);
    if (!answer.contains("base64")) {
        if (answer.contains("error"))
            m_error = QStringLiteral("the Eclipse codec refused to encode: %1")
                          .arg(answer.value("error").toString());
        return {};
    }
    return QByteArray::fromBase64(answer.value("base64").toString().toLatin1());
}

} // namespace TestSupport
