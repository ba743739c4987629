/*
 * Loads and saves the two acknowledged rowids as "Lectura=" and "Escritura=" lines. load fills
 * both counters and records them as the saved values, so that a save with nothing changed writes
 * nothing. save replaces the file whole through SafeWrite and moves the saved marks only after the
 * commit succeeds.
 */
#include "plant/AckedRows.h"

#include "common/SafeWrite.h"

#include <QFile>
#include <QFileInfo>

QString AckedRows::pathFor(const QString &databasePath) {
    const QFileInfo info(databasePath);
    // Example: "db/Korvane.sqlite" gives "db/Korvane.planta"; completeBaseName drops only the last
    // suffix, so "a.b.sqlite" gives "a.b.planta".
    return info.path() + u'/' + info.completeBaseName() + QStringLiteral(".planta");
}

void AckedRows::load() {
    lectura = escritura = 0;
    QFile f(m_path);
    if (f.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : f.readAll().split('\n')) {
            const int eq = line.indexOf('=');
            if (eq < 0)
                continue;
            bool ok = false;
            const qint64 value = line.mid(eq + 1).trimmed().toLongLong(&ok);
            // Lines without '=', values that are not whole numbers and negative values are
            // skipped, leaving that counter at 0. Unknown names are ignored, and a repeated name
            // keeps its last value.
            if (!ok || value < 0)
                continue;
            const QByteArray name = line.left(eq).trimmed();
            if (name == "Lectura")
                lectura = value;
            else if (name == "Escritura")
                escritura = value;
        }
    }
    // After a load, a save with unchanged counters returns true without touching the file.
    m_savedLectura = lectura;
    m_savedEscritura = escritura;
}

bool AckedRows::save() {
    if (lectura == m_savedLectura && escritura == m_savedEscritura)
        return true;
    // Whole or not at all, and never through a link another account left
    // in the log's folder, which the operators' group may write.
    SafeWrite::removeLeftovers(m_path);
    SafeWrite::Replacement f(m_path);
    const QByteArray text = "Lectura=" + QByteArray::number(lectura) +
                            "\nEscritura=" + QByteArray::number(escritura) + '\n';
    if (!f.open() || !f.write(text) || !f.commit()) {
        m_error = f.errorText();
        return false;
    }
    // These marks move only here, so a failed write leaves them behind and the next save tries
    // again.
    m_savedLectura = lectura;
    m_savedEscritura = escritura;
    m_error.clear();
    return true;
}
