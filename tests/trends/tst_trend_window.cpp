/*
 * Drives the trend window end to end against a real SQLite log built in a temporary folder. Each
 * test fills rows with LogRows, opens a TFTendencias through Rig, waits on its loaded signal and
 * then checks the plot's data, the view range, the status label and any file written. Save dialogs
 * are replaced by a chooser that pops names from Rig::answers, so a picture, printout or export
 * needs its file name queued before the click. BoxRecorder counts the message boxes shown, and
 * most tests end by requiring none. The printout checks run the external pdftotext and pdftoppm
 * tools on the PDF written when no printer is installed.
 */
#include "app/TFMain.h"
#include "log/TFDM.h"
#include "tests/support/LogRows.h"
#include "tests/support/TestSupport.h"
#include "trends/CsvExport.h"
#include "trends/DateTimeField.h"
#include "trends/TFTendencias.h"
#include "trends/TrendGeometry.h"
#include "trends/TrendPlot.h"
#include "trends/TrendTime.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenuBar>
#include <QPrinterInfo>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>
#include <csignal>
#include <sqlite3.h>
#include <sys/resource.h>

using TestSupport::BoxRecorder;
using TestSupport::ExeDir;
using TestSupport::LogRows;

namespace {

// A trend window on a throw-away log; the save dialogs answer from a list.
struct Rig {
    // Temporary folder the log and every saved file go under; db() and the file names in answers
    // are built from it.
    ExeDir exe;
    // Read by the window only when open() builds it, so any change, such as the missing file name
    // in aMissingDatabaseIsShownNotBoxed, must come before open().
    RuntimeSettings settings;
    // Names the file chooser hands out, first in first out; once it is empty the chooser returns
    // an empty string, which the window takes as a dialog called off.
    QStringList answers;
    std::unique_ptr<TFTendencias> window;

    Rig() {
        settings.DbDir = exe.path() + QStringLiteral("/db/");
        settings.DbFileName = QStringLiteral("Korvane.db3");
        // Panels 0 and 2 get "Si" as their first field and a unit;
        // opensOnTheLastDayAndFollowsNewRows expects exactly these two ticked, with panel 0
        // labelled "Valor 1 (bar)", while panel 1 keeps its default and stays unticked.
        settings.Panels[0] = {QStringLiteral("Si"), 1, 5, 2, -10, QStringLiteral("bar"), 0, 0};
        settings.Panels[2] = {QStringLiteral("Si"), 0, 1, 1, 0, QStringLiteral("%"), 0, 0};
    }
    QString db() const { return exe.file("db/Korvane.db3"); }
    // Each call replaces any window made before, and the chooser is installed before show() so no
    // dialog can be asked for without it.
    TFTendencias &open() {
        window = std::make_unique<TFTendencias>(settings);
        // The three strings the window passes are ignored: only the queue decides the answer.
        window->setFileChooser([this](const QString &, const QString &, const QString &) {
            return answers.isEmpty() ? QString() : answers.takeFirst();
        });
        window->show();
        return *window;
    }
    // Waits for the read under way to reach the plot.
    bool loaded() {
        // The spy only hears emissions made after it exists, so call loaded() straight after the
        // step that starts a read; it gives false after 15 seconds without one.
        QSignalSpy spy(window.get(), &TFTendencias::loaded);
        return spy.wait(15000);
    }
};

} // namespace

class TstTrendWindow : public QObject {
    Q_OBJECT

private slots:
    void theMenuOpensOneWindowPerClick();
    void opensOnTheLastDayAndFollowsNewRows();
    void rangesPickedAndQuickChoices();
    void pictureAndPrintout();
    void exportsBothLogs();
    void exportsOfManyRowsWhileRowsAreStored();
    void aPictureOrPrintoutCutShortLeavesTheOldFile();
    void aMissingDatabaseIsShownNotBoxed();
    void datesTypedInThePickersLandAsTyped();
    void aLogThatEndedDaysAgoOpensOnItsLastDay();
    void timeWithoutLoggingIsAMarkedGap();
};

void TstTrendWindow::theMenuOpensOneWindowPerClick() {
    BoxRecorder boxes;
    ExeDir dir;
    // The port points at a device file that is never created, so start-up may report it; those
    // boxes are cleared before the menu is checked.
    dir.writeConfig("[Puertos]\nCOM1=" + dir.file("ttyNOTHERE").toUtf8() + "\n");
    TFDM fdm;
    TFMain main(dir.path(), fdm);
    main.show();
    boxes.clear(); // whatever the start-up said
    // The third menu of the bar is taken as the one with both log items, and the check below pins
    // its two actions by text and object name.
    QMenu *registros = main.menuBar()->actions()[2]->menu();
    QStringList items;
    for (QAction *a : registros->actions())
        items << a->text() + u'/' + a->objectName();
    QCOMPARE(items, QStringList({"Ver Registros Guardados/VerRegistrosGuardados1",
                                 "Ver Tendencias/VerTendencias1"}));
    main.VerTendencias1->trigger();
    // Two triggers must give two windows, not one reused.
    main.VerTendencias1->trigger();
    const auto windows = main.findChildren<TFTendencias *>();
    QCOMPARE(windows.size(), 2);
    for (TFTendencias *w : windows) {
        QCOMPARE(w->objectName(), QStringLiteral("FTendencias"));
        QCOMPARE(w->windowTitle(), QStringLiteral("Tendencias"));
        QVERIFY(w->isVisible());
        QVERIFY(!w->isModal());
        QVERIFY(w->testAttribute(Qt::WA_DeleteOnClose));
    }
    QVERIFY(!QApplication::activeModalWidget());
    // With WA_DeleteOnClose the window is deleted later from the event loop, hence the retried
    // count.
    windows[0]->close();
    QTRY_COMPARE(main.findChildren<TFTendencias *>().size(), 1);
    QVERIFY2(boxes.count() == 0, qPrintable(boxes.lastText()));
}

void TstTrendWindow::opensOnTheLastDayAndFollowsNewRows() {
    BoxRecorder boxes;
    Rig rig;
    const qint64 now = TrendTime::now();
    {
        LogRows rows(rig.db());
        // 100 rows 20 seconds apart, from now - 3000 to now - 1020: all inside the last day, so
        // the window opens on a 86400-second view ending at now, in live mode.
        for (int i = 0; i < 100; ++i)
            rows.add(now - 3000 + i * 20, quint16(i), {100, 0, i + 1, 0});
    }
    TFTendencias &w = rig.open();
    QVERIFY(rig.loaded());
    QCOMPARE(w.Grafico->data()->rows, qint64(100));
    QVERIFY2(w.LblEstado->text().startsWith(QStringLiteral("100 registros")),
             qPrintable(w.LblEstado->text()));
    // Three seconds of slack cover the clock moving on while the window opens.
    QVERIFY(std::abs(w.viewTo() - now) <= 3);
    QCOMPARE(w.viewTo() - w.viewFrom(), qint64(86400));
    QVERIFY(w.live());
    QVERIFY(w.LblVivo->isVisible());
    QCOMPARE(w.Grafico->columns(), w.Grafico->data()->columns);
    // The panels in use are shown, with their units.
    QVERIFY(w.ChkValor[0]->isChecked());
    QVERIFY(!w.ChkValor[1]->isChecked());
    QVERIFY(w.ChkValor[2]->isChecked());
    QCOMPARE(w.ChkValor[0]->text(), QStringLiteral("Valor 1 (bar)"));

    // The logger stores a row: the live plot takes it in by itself.
    sqlite3 *db = nullptr;
    // A second connection stands in for the logger; the window must pick the row up by polling,
    // with no call from the test, within eight seconds.
    sqlite3_open(QFile::encodeName(rig.db()).constData(), &db);
    const QByteArray insert =
        "insert into Lectura (Fecha,Word3) values('" + TrendTime::text(TrendTime::now()) + "',55)";
    QCOMPARE(sqlite3_exec(db, insert.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close_v2(db);
    QTRY_COMPARE_WITH_TIMEOUT(w.Grafico->data()->rows, qint64(101), 8000);
    QCOMPARE(boxes.count(), 0);
}

void TstTrendWindow::rangesPickedAndQuickChoices() {
    BoxRecorder boxes;
    Rig rig;
    // 2020-06-01 is far in the past, so on opening the view cannot hold these rows and every range
    // below is picked by hand.
    const qint64 first = *TrendTime::parse(QStringLiteral("2020-06-01 10:00:00"));
    {
        LogRows rows(rig.db());
        rows.add(first, 0x8000, {10, 0, 0, 0});
        rows.add(first + 600, 0, {20, 0, 0, 0});
    }
    TFTendencias &w = rig.open();
    QVERIFY(rig.loaded());

    // A range in the past, typed into the pickers: nothing stored there.
    w.Hasta->setDateTime(TrendTime::toDateTime(first - 86400));
    w.Desde->setDateTime(TrendTime::toDateTime(first - 2 * 86400));
    QVERIFY(rig.loaded());
    QCOMPARE(w.viewFrom(), first - 2 * 86400);
    // A range ending in the past leaves live mode, and the live label goes with it.
    QVERIFY(!w.live());
    QVERIFY(!w.LblVivo->isVisible());
    QCOMPARE(w.Grafico->dataMessage(), QStringLiteral("No hay registros en el rango elegido"));

    // "Todo" runs from the first row to the present.
    w.BtnTodo->click();
    QVERIFY(rig.loaded());
    QCOMPARE(w.viewFrom(), first);
    QVERIFY(std::abs(w.viewTo() - TrendTime::now()) <= 3);
    QCOMPARE(TrendTime::fromDateTime(w.Desde->dateTime()), first);
    QCOMPARE(w.Grafico->data()->rows, qint64(2));
    QVERIFY(w.live());

    // The quick choices keep the end and set the span: a week is 604800 seconds, an hour 3600.
    w.BtnSemana->click();
    QCOMPARE(w.viewTo() - w.viewFrom(), qint64(7 * 86400));
    w.BtnHora->click();
    QCOMPARE(w.viewTo() - w.viewFrom(), qint64(3600));
    QVERIFY(rig.loaded());
    // Nothing stored in the last hour, but the last row's values hold.
    QVERIFY(w.Grafico->dataMessage().startsWith(
        QStringLiteral("No hay registros en el rango elegido: se mantienen")));

    // The wheel zooms around the mouse, into a range that is read again.
    const qint64 span = w.viewTo() - w.viewFrom();
    // An angle delta of (0, 120) is one wheel notch forward, sent at the middle of the plot's
    // width; the view must narrow around that point and be read again.
    QWheelEvent wheel(QPointF(w.Grafico->width() / 2.0, 100), QPointF(), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w.Grafico, &wheel);
    QVERIFY(w.viewTo() - w.viewFrom() < span);
    QVERIFY(rig.loaded());
    QCOMPARE(boxes.count(), 0);
}

void TstTrendWindow::pictureAndPrintout() {
    BoxRecorder boxes;
    Rig rig;
    {
        LogRows rows(rig.db());
        rows.add(TrendTime::now() - 600, 1, {100, 0, 50, 0});
    }
    TFTendencias &w = rig.open();
    QVERIFY(rig.loaded());
    // The name is given without suffix; the window adds ".png", and the image is opened under the
    // full name.
    const QString png = rig.exe.file("grafico"); // the suffix is added
    rig.answers << png;
    w.BtnImagenClick();
    const QImage image(png + QStringLiteral(".png"));
    // The plot under three lines of title, range and units.
    QCOMPARE(image.size(), w.Grafico->size() + QSize(0, 84));
    int inked = 0;
    for (int y = 0; y < 84; ++y)
        for (int x = 0; x < image.width(); ++x)
            inked += image.pixel(x, y) != qRgb(255, 255, 255) ? 1 : 0;
    QVERIFY2(inked > 500, qPrintable(QString::number(inked)));
    // No date label cut at the right edge: its last column is blank under the axis.
    for (int y = image.height() - 30; y < image.height(); ++y)
        QCOMPARE(image.pixel(image.width() - 1, y), qRgb(255, 255, 255));
    QVERIFY(w.LblEstado->text().startsWith(QStringLiteral("Imagen guardada en ")));

    // A long state wraps: the window still fits a 1280-pixel screen with
    // "Cerrar" on it.
    w.LblEstado->setText(QString(40, u'x').repeated(8) + QStringLiteral(" - base sin resumen: los "
                                                                        "rangos largos cargan "
                                                                        "más lento"));
    QVERIFY2(w.minimumSizeHint().width() <= 1280,
             qPrintable(QString::number(w.minimumSizeHint().width())));
    w.resize(1280, w.height());
    QTRY_VERIFY(w.width() <= 1280);
    QVERIFY(w.BtnCerrar->mapTo(&w, QPoint(w.BtnCerrar->width(), 0)).x() <= w.width());

    // With a printer installed the printout would go to it, so the PDF checks only run without
    // one.
    if (!QPrinterInfo::defaultPrinter().isNull())
        QSKIP("A printer is installed here: the printout would go to it.");
    const QString pdf = rig.exe.file("grafico.pdf");
    rig.answers << pdf;
    w.BtnImprimirClick();
    // Without a printer one information box says the graph will be saved as PDF, and the queued
    // name receives it.
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(boxes.boxes()[0].kind, MessageBoxes::Kind::Information);
    QCOMPARE(boxes.lastText(), QStringLiteral("No hay ninguna impresora instalada: el gráfico se "
                                              "guardará como archivo PDF."));
    QProcess text;
    // pdftotext with "-" writes the page text to standard output, which must hold the title,
    // range, series label, the "E16" text, the list of values and the "Estación" line.
    text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    QVERIFY(text.waitForFinished(20000));
    const QString printed = QString::fromUtf8(text.readAllStandardOutput());
    QVERIFY2(printed.contains(QStringLiteral("Korvane Direct 1.2 - Tendencias")),
             qPrintable(printed));
    QVERIFY(printed.contains(QStringLiteral("Desde ")));
    QVERIFY(printed.contains(QStringLiteral("Valor 1 (bar)")));
    QVERIFY(printed.contains(QStringLiteral("E16")));
    QVERIFY(printed.contains(QStringLiteral("Valores: Valor 1 (bar), Valor 3 (%)")));
    QVERIFY(printed.contains(QStringLiteral("Estación ")));
    // Nothing printed within the reports' 10 mm (28.3 points) of an edge.
    QProcess boxes2;
    // With -bbox each word comes with its box in points; every box must lie 28 points (10 mm is
    // about 28.35) inside a landscape A4 page of 842 by 595 points, and more than ten words must
    // be found.
    boxes2.start(QStringLiteral("pdftotext"), {"-bbox", pdf, QStringLiteral("-")});
    QVERIFY(boxes2.waitForFinished(20000));
    const QString words = QString::fromUtf8(boxes2.readAllStandardOutput());
    const QRegularExpression word(
        QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" "
                       "yMax=\"([0-9.]+)\""));
    int seen = 0;
    for (auto it = word.globalMatch(words); it.hasNext(); ++seen) {
        const auto m = it.next();
        QVERIFY2(m.captured(1).toDouble() >= 28 && m.captured(2).toDouble() >= 28 &&
                     m.captured(3).toDouble() <= 842 - 28 && m.captured(4).toDouble() <= 595 - 28,
                 qPrintable(m.captured(0)));
    }
    QVERIFY(seen > 10);

    // Each step is one line on paper, not hairlines side by side: down a
    // column of the page, value 1's colour comes as a single band.
    QProcess raster;
    // The page rasterised at 300 dpi into hoja.png; each sampled column is scanned for runs of
    // pixels near the colour of series 0, within a summed RGB distance of 90.
    raster.start(QStringLiteral("pdftoppm"),
                 {"-r", "300", "-png", "-singlefile", pdf, rig.exe.file("hoja")});
    QVERIFY(raster.waitForFinished(30000));
    const QImage sheet(rig.exe.file("hoja.png"));
    QVERIFY(!sheet.isNull());
    const QColor blue = TrendPlot::seriesColour(0);
    auto isBlue = [&](int x, int y) {
        const QColor c = sheet.pixelColor(x, y);
        return std::abs(c.red() - blue.red()) + std::abs(c.green() - blue.green()) +
                   std::abs(c.blue() - blue.blue()) <
               90;
    };
    // The one row is ten minutes old: its level line is at the right end.
    int columnsWithLine = 0;
    // Only the rightmost tenth of the page is sampled, every third column: the row is ten minutes
    // old in a day-long view, so its level line lies there. Each column that shows the colour must
    // show one band at least three pixels tall, and at least three such columns must be found.
    for (int x = sheet.width() * 9 / 10; x < sheet.width(); x += 3) {
        QList<int> runs;
        bool inRun = false;
        for (int y = 0; y < sheet.height(); ++y) {
            const bool b = isBlue(x, y);
            if (b && !inRun)
                runs << 0;
            if (b)
                ++runs.last();
            inRun = b;
        }
        if (runs.isEmpty())
            continue;
        ++columnsWithLine;
        QVERIFY2(runs.size() == 1 && runs[0] >= 3,
                 qPrintable(QStringLiteral("x %1: %2 bands").arg(x).arg(runs.size())));
    }
    QVERIFY(columnsWithLine >= 3);

    // Called off in the dialog: nothing printed, nothing said.
    w.BtnImprimirClick();
    QCOMPARE(boxes.count(), 2);
}

void TstTrendWindow::exportsBothLogs() {
    BoxRecorder boxes;
    Rig rig;
    const qint64 now = TrendTime::now();
    {
        LogRows rows(rig.db());
        for (int i = 0; i < 30; ++i)
            rows.add(now - 3000 + i, 0, {100, 0, 0, 0});
        rows.addCommand(now - 100, 2);
    }
    TFTendencias &w = rig.open();
    QVERIFY(rig.loaded());
    QSignalSpy done(&w, &TFTendencias::exportFinished);
    // Given without suffix, so ".csv" is added; "comandos.csv" below is given with it and used as
    // it stands.
    rig.answers << rig.exe.file("datos");
    w.BtnExportarClick();
    QVERIFY(done.wait(15000));
    QCOMPARE(done.last().first().toBool(), true);
    const QByteArray csv = TestSupport::readFile(rig.exe.file("datos.csv"));
    QCOMPARE(csv.count('\n'), 31);
    // The decimal point depends on the locale; under the C locale the value is written with '.'.
    QVERIFY(csv.contains(";240.0;")); // this test runs in the C locale
    QVERIFY(w.LblEstado->text().startsWith(QStringLiteral("Exportadas 30 filas a ")));

    rig.answers << rig.exe.file("comandos.csv");
    w.BtnExportarComandosClick();
    QVERIFY(done.wait(15000));
    QCOMPARE(TestSupport::readFile(rig.exe.file("comandos.csv")).count('\n'), 2);

    // No name chosen: nothing happens.
    w.BtnExportarClick();
    // With no answer queued nothing is written and no export task starts.
    QVERIFY(!w.exportTask()->running());
    QCOMPARE(boxes.count(), 0);
}

// Long exports, one after the other, while the window thread is kept busy
// and rows keep coming: the progress window is updated many times and the
// export's end comes in among the updates.
void TstTrendWindow::exportsOfManyRowsWhileRowsAreStored() {
    BoxRecorder boxes;
    Rig rig;
    const qint64 now = TrendTime::now();
    // 300000 rows, one a second, ending one second before now; the BEGIN and COMMIT around them
    // keep the fill to one transaction.
    constexpr int kRows = 300000;
    {
        LogRows rows(rig.db());
        rows.exec("BEGIN");
        for (int i = 0; i < kRows; ++i)
            rows.add(now - kRows + i, i & 0xFF, {i & 0xFF, 7, 9, 11});
        rows.exec("COMMIT");
    }
    TFTendencias &w = rig.open();
    QVERIFY(rig.loaded());
    // showAll widens the view to every row, so each export below takes in all of them.
    w.showAll();
    QVERIFY(rig.loaded());

    // The logger's inserts, and a window thread with work of its own.
    sqlite3 *logger = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(rig.db()).constData(), &logger), SQLITE_OK);
    // The logger's connection waits at most 50 ms for a lock the export may hold; an insert that
    // still fails is dropped, as its result is not checked.
    sqlite3_busy_timeout(logger, 50);
    qint64 next = now + 1;
    QTimer store;
    // One insert every 20 ms, each one second later than the last, so rows keep arriving while
    // every export runs.
    store.setInterval(20);
    connect(&store, &QTimer::timeout, [&] {
        const QByteArray sql =
            "insert into Lectura (Fecha,Word1) values('" + TrendTime::text(next++) + "',1)";
        sqlite3_exec(logger, sql.constData(), nullptr, nullptr, nullptr);
    });
    QTimer busy;
    // Every millisecond the window thread sleeps 300 µs, so progress updates and the end of the
    // export queue up behind other work.
    busy.setInterval(1);
    connect(&busy, &QTimer::timeout, [] { QThread::usleep(300); });
    store.start();
    busy.start();

    QSignalSpy done(&w, &TFTendencias::exportFinished);
    for (int run = 0; run < 10; ++run) {
        const QString target = rig.exe.file(QStringLiteral("largo%1.csv").arg(run));
        rig.answers << target;
        w.BtnExportarClick();
        // The export button stays disabled until exportFinished, so a second export cannot start
        // on top of one still running.
        QVERIFY(!w.BtnExportar->isEnabled());
        QVERIFY(done.wait(120000));
        QCOMPARE(done.last().first().toBool(), true);
        QVERIFY(w.BtnExportar->isEnabled());
        // More lines than kRows: the header alone makes one more, and rows stored meanwhile may
        // add others.
        QVERIFY(TestSupport::readFile(target).count('\n') > kRows);
        // No progress window may be left visible once the export has ended.
        QVERIFY(!w.findChild<QProgressDialog *>() ||
                !w.findChild<QProgressDialog *>()->isVisible());
    }
    store.stop();
    sqlite3_close_v2(logger);
    QCOMPARE(boxes.count(), 0);
}

// A file-size limit stops the picture and the PDF printout: each time one
// box names the file and the cause, and the file saved earlier under that
// name stays as it was, with nothing beside it.
void TstTrendWindow::aPictureOrPrintoutCutShortLeavesTheOldFile() {
    if (!QPrinterInfo::defaultPrinter().isNull())
        QSKIP("A printer is installed here: the printout would go to it.");
    BoxRecorder boxes;
    Rig rig;
    {
        LogRows rows(rig.db());
        rows.add(TrendTime::now() - 600, 1, {100, 0, 50, 0});
    }
    TFTendencias &w = rig.open();
    QVERIFY(rig.loaded());
    const QString folder = rig.exe.file("salida");
    QDir().mkpath(folder);
    const QByteArray old = "anterior";
    // Ignoring SIGXFSZ makes a write past the size limit fail with an error instead of ending the
    // process.
    std::signal(SIGXFSZ, SIG_IGN);
    for (const char *name : {"grafico.png", "grafico.pdf"}) {
        const QString path = folder + u'/' + QLatin1String(name);
        TestSupport::writeFile(path, old);
        rig.answers << path;
        boxes.clear();
        // A soft limit of 2048 bytes on any file this process writes, with the hard limit left
        // unbounded so the soft one can be raised back just after the click.
        rlimit limit{2048, RLIM_INFINITY};
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limit), 0);
        if (QByteArray(name).endsWith("png"))
            w.BtnImagenClick();
        else
            w.BtnImprimirClick();
        // The limit is lifted before the checks so that the test's own reads and later writes are
        // not cut short.
        limit.rlim_cur = RLIM_INFINITY;
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limit), 0);
        QCOMPARE(boxes.lastText(), "No se pudo escribir el archivo " + path +
                                       ": El archivo supera el tamaño máximo permitido.");
        QCOMPARE(boxes.boxes().last().kind, MessageBoxes::Kind::Error);
        // The file written before the attempt must keep its old bytes, and the folder must hold it
        // alone: no partial or temporary file beside it.
        QCOMPARE(TestSupport::readFile(path), old);
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 1);
        QFile::remove(path);
    }
}

void TstTrendWindow::aMissingDatabaseIsShownNotBoxed() {
    BoxRecorder boxes;
    Rig rig;
    // Changed before open(), as the window reads the settings when it is built.
    rig.settings.DbFileName = QStringLiteral("NoExiste.db3");
    TFTendencias &w = rig.open();
    QVERIFY(rig.loaded());
    QVERIFY2(
        w.Grafico->dataMessage().startsWith(QStringLiteral("No se pudo abrir la base de datos: ")),
        qPrintable(w.Grafico->dataMessage()));
    // The failure shows in the plot's message and the status label, with no box, and the missing
    // file must not be created.
    QCOMPARE(w.LblEstado->text(), QStringLiteral("Sin datos"));
    QVERIFY(!QFile::exists(rig.exe.file("db/NoExiste.db3")));
    QCOMPARE(boxes.count(), 0);
}

// Builds the application and runs every private slot of TstTrendWindow; the slot bodies defined
// below it are part of the same class and run as well.
QTEST_MAIN(TstTrendWindow)

void TstTrendWindow::datesTypedInThePickersLandAsTyped() {
    BoxRecorder boxes;
    Rig rig;
    {
        LogRows rows(rig.db());
        rows.add(*TrendTime::parse(QStringLiteral("2024-03-08 10:00:00")), 0, {10, 0, 0, 0});
    }
    TFTendencias &w = rig.open();
    QVERIFY(rig.loaded());
    // Hasta first, so that the range is never reversed while typing.
    for (auto [picker, text] :
         {std::pair{w.Hasta, "09/03/2024 12:30:00"}, std::pair{w.Desde, "07/03/2024 00:00:00"}}) {
        picker->setFocus();
        // Ctrl+A selects the whole field so the typed text replaces it; Return commits it.
        QTest::keyClick(picker, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(picker, QString::fromLatin1(text));
        QTest::keyClick(picker, Qt::Key_Return);
        QCOMPARE(picker->dateTime().toString("dd/MM/yyyy HH:mm:ss"), QString::fromLatin1(text));
    }
    QVERIFY(rig.loaded());
    QCOMPARE(w.viewFrom(), *TrendTime::parse(QStringLiteral("2024-03-07 00:00:00")));
    QCOMPARE(w.viewTo(), *TrendTime::parse(QStringLiteral("2024-03-09 12:30:00")));
    QCOMPARE(w.Grafico->data()->rows, qint64(1));

    // No such day: refused in sight, the range stays.
    w.Desde->selectAll();
    QTest::keyClicks(w.Desde, "31/02/2024 00:00:00");
    QTest::keyClick(w.Desde, Qt::Key_Return);
    QVERIFY(w.Desde->refused());
    QVERIFY(w.LblEstado->text().startsWith(QStringLiteral("Fecha no valida")));
    QCOMPARE(w.viewFrom(), *TrendTime::parse(QStringLiteral("2024-03-07 00:00:00")));
    // The parser also takes single-digit day, month and hour and no seconds.
    QCOMPARE(DateTimeField::parse("7/3/2024 8:05"),
             std::optional(QDateTime(QDate(2024, 3, 7), QTime(8, 5))));
    QCOMPARE(boxes.count(), 0);
}

void TstTrendWindow::aLogThatEndedDaysAgoOpensOnItsLastDay() {
    BoxRecorder boxes;
    Rig rig;
    const qint64 last = TrendTime::now() - 3 * 86400;
    {
        LogRows rows(rig.db());
        for (int i = 0; i < 10; ++i)
            rows.add(last - 3600 + i * 400, 0, {10 + i, 0, 0, 0});
    }
    TFTendencias &w = rig.open();
    QVERIFY(rig.loaded());
    // The view ends 60 seconds after the newest row and spans a day back from there, so it is not
    // live.
    QCOMPARE(w.viewTo(), last - 3600 + 9 * 400 + 60);
    QCOMPARE(w.viewTo() - w.viewFrom(), qint64(86400));
    QCOMPARE(w.Grafico->data()->rows, qint64(10));
    QVERIFY(!w.live());
    QVERIFY2(w.LblEstado->text().startsWith(QStringLiteral("El registro más reciente es del ")),
             qPrintable(w.LblEstado->text()));
    // A range the operator picks drops the note.
    w.BtnHora->click();
    QVERIFY(rig.loaded());
    QVERIFY(!w.LblEstado->text().startsWith(QStringLiteral("El registro")));
    QCOMPARE(boxes.count(), 0);
}

void TstTrendWindow::timeWithoutLoggingIsAMarkedGap() {
    BoxRecorder boxes;
    Rig rig;
    const qint64 now = TrendTime::now();
    {
        LogRows rows(rig.db());
        // Two rows, 19900 seconds apart, on either side of the stretch without logging.
        rows.add(now - 20000, 0, {100, 0, 0, 0});
        rows.add(now - 100, 0, {200, 0, 0, 0});
        // Logging stopped at -19000 and started again at -1000.
        QVERIFY(rows.exec("insert into Periodos values('" + TrendTime::text(now - 20500) + "','" +
                          TrendTime::text(now - 19000) + "'),('" + TrendTime::text(now - 1000) +
                          "',NULL)"));
    }
    TFTendencias &w = rig.open();
    QVERIFY(rig.loaded());
    const TrendData *d = w.Grafico->data();
    QCOMPARE(int(d->gaps.size()), 1);
    QCOMPARE(d->gaps[0].from, now - 19000);
    QCOMPARE(d->gaps[0].to, now - 1000);
    // The readout inside the gap says no data was being saved; just after logging resumed it
    // carries no such note.
    QVERIFY(w.Grafico->readout(now - 5000).endsWith("Sin registro: no se estaban guardando datos"));
    QVERIFY(!w.Grafico->readout(now - 500).contains("Sin registro"));

    // Hatched in the picture: the middle of the gap is grey, not the value's colour.
    const QImage plot = w.Grafico->image(w.Grafico->size());
    // The time axis is built as the plot builds its own, to find the pixel column of now - 10000,
    // the middle of the gap.
    const TimeAxis axis{w.viewFrom(), w.viewTo(), 74, double(w.Grafico->columns())};
    const int x = int(axis.x(double(now - 10000)));
    int grey = 0;
    for (int y = 20; y < plot.height() - 40; ++y) {
        const QColor c = plot.pixelColor(x, y);
        // A grey pixel has equal red, green and blue below 250, which rules out white and the
        // series colour; more than 20 down that column show the hatching.
        grey += c.red() == c.green() && c.green() == c.blue() && c.red() < 250 ? 1 : 0;
    }
    QVERIFY2(grey > 20, qPrintable(QString::number(grey)));
    QCOMPARE(boxes.count(), 0);
}

#include "tst_trend_window.moc"
