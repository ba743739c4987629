// The program's windows on a real X server (a private Xvfb), read back the
// way a window manager reads them, with xprop and xwininfo: exact titles, the
// main window's size hints, the About box's place.
#include "app/AppSetup.h"
#include "app/TFAcerca.h"
#include "app/TFEspera.h"
#include "app/TFMain.h"
#include "common/MessageBoxes.h"
#include "device/ComSerie.h"
#include "device/CommandOutput.h"
#include "log/TFDM.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QtTest>

using TestSupport::BoxRecorder;
using TestSupport::ExeDir;

namespace {

// Runs the tool with LC_ALL set to C.UTF-8, so its output uses the English wording that the
// patterns below match and titles come back as UTF-8. It waits at most 5 s and returns whatever
// reached stdout, which is empty if the tool never started.
QString runTool(const QString &tool, const QStringList &args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LC_ALL", "C.UTF-8");
    p.setProcessEnvironment(env);
    p.start(tool, args);
    p.waitForFinished(5000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString windowId(const QWidget *w) {
    // Gives the window id in the hexadecimal form that xprop and xwininfo take after -id. For
    // example, a winId of 4194311 becomes "0x400007".
    return QStringLiteral("0x%1").arg(w->winId(), 0, 16);
}

// WM_NAME and _NET_WM_NAME as xprop reads them.
QStringList titlesOf(const QWidget *w) {
    const QString out = runTool("xprop", {"-id", windowId(w), "WM_NAME", "_NET_WM_NAME"});
    QStringList titles;
    // Each property xprop prints with a value looks like NAME(TYPE) = "text", and group 1 takes
    // the text between the outer quotes. Lines of any other shape are skipped, so a missing
    // property shortens the list.
    static const QRegularExpression line(QStringLiteral("^\\S+\\([A-Z0-9_]+\\) = \"(.*)\"$"),
                                         QRegularExpression::MultilineOption);
    auto it = line.globalMatch(out);
    while (it.hasNext())
        titles << it.next().captured(1);
    return titles;
}

// Reads one line of the WM_NORMAL_HINTS text: with which = "minimum", "program specified minimum
// size: 904 by 665" gives QSize(904, 665). With no such line it returns an invalid QSize, which
// never equals a real size.
QSize hint(const QString &normalHints, const char *which) {
    const QRegularExpression re(
        QStringLiteral("program specified %1 size: (\\d+) by (\\d+)").arg(QLatin1String(which)));
    const auto m = re.match(normalHints);
    return m.hasMatch() ? QSize(m.captured(1).toInt(), m.captured(2).toInt()) : QSize();
}

// Where the window's top-left corner lies on the root window; the pattern accepts a minus sign for
// a window partly off the screen. If a line is missing, captured(1) is empty and toInt gives 0.
QPoint absoluteTopLeft(const QWidget *w) {
    const QString out = runTool("xwininfo", {"-id", windowId(w)});
    const auto x = QRegularExpression("Absolute upper-left X:\\s+(-?\\d+)").match(out);
    const auto y = QRegularExpression("Absolute upper-left Y:\\s+(-?\\d+)").match(out);
    return QPoint(x.captured(1).toInt(), y.captured(1).toInt());
}

// With KORVANE_SCREENSHOT_DIR set, the screen as each window shows, for a
// look at titles, bevels and places (import, from imagemagick).
void shoot(const QString &name) {
    const QString dir = qEnvironmentVariable("KORVANE_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    // Leaves 300 ms for the window to be painted before the root window is captured.
    QTest::qWait(300);
    QDir().mkpath(dir);
    runTool("import", {"-window", "root", dir + u'/' + name + ".png"});
}

} // namespace

// All test functions share one main window: initTestCase builds and shows it, the slots run in
// declaration order against it, and cleanupTestCase destroys it. aboutBoxIsCentredOnTheDesktop
// moves it, so it comes after the checks that read its size.
class TstX11Windows : public QObject {
    Q_OBJECT

    ExeDir m_dir;
    TFDM m_fdm;
    // The recorder is created before the main window and reset after it, so it is in place for the
    // window's whole life.
    std::unique_ptr<BoxRecorder> m_boxes;
    std::unique_ptr<TFMain> m_main;

private slots:
    void initTestCase() {
        // main() selects xcb only when it brought up an Xvfb, so without one the whole test skips
        // here.
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("no X server: Xvfb is missing");
        if (QStandardPaths::findExecutable("xprop").isEmpty() ||
            QStandardPaths::findExecutable("xwininfo").isEmpty())
            QSKIP("xprop and xwininfo (x11-utils) are missing");
        m_boxes = std::make_unique<BoxRecorder>();
        // Points COM1 at a file in the test directory that this test never creates, so the main
        // window starts without a working port and no device is touched.
        m_dir.writeConfig("[Puertos]\nCOM1=" + m_dir.file("ttyNOTHERE").toUtf8() + "\n");
        m_main = std::make_unique<TFMain>(m_dir.path(), m_fdm);
        m_main->show();
        // Waits until the window is exposed, so its native id exists and its properties are set
        // before xprop reads them.
        QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
    }

    void titlesReadExactly() {
        // Both the older WM_NAME and the newer _NET_WM_NAME must hold the exact title; comparing a
        // two-item list also fails if either property is missing.
        QCOMPARE(titlesOf(m_main.get()), QStringList({"Korvane Direct 1.2", "Korvane Direct 1.2"}));
        shoot("main");

        TFAcerca about(m_main.get());
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        QCOMPARE(titlesOf(&about), QStringList({"Acerca de Korvane", "Acerca de Korvane"}));
        shoot("about");
        about.hide();

        ComSerie port;
        CommandOutput output(port, {});
        // Made a child of the main window, so it is closed through closeByProgram and deleted here
        // rather than left alive until the main window goes.
        auto *espera = new TFEspera(output, m_main.get()); // shown only: no pulse
        espera->show();
        QVERIFY(QTest::qWaitForWindowExposed(espera));
        QCOMPARE(titlesOf(espera), QStringList({"Envio de Comando", "Envio de Comando"}));
        shoot("espera");
        espera->closeByProgram();
        delete espera;

        // The box is built and shown with show(), not run modally, so the test goes on while it is
        // open and xprop can read it. The unique_ptr deletes it when the function ends.
        std::unique_ptr<QMessageBox> box(MessageBoxes::build(
            {MessageBoxes::Kind::Confirm, QStringLiteral("Confirm"),
             QStringLiteral("La aplicacion se cerrara y terminara cualquier comunicacion "
                            "iniciada con el dispositivo.\n¿Desea continuar y salir de la "
                            "aplicacion? - (No hay comunicacion iniciada)"),
             MessageBoxes::Buttons::YesNo, m_main.get()}));
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box.get()));
        QCOMPARE(titlesOf(box.get()), QStringList({"Confirm", "Confirm"}));
        shoot("close-question");
    }

    void mainWindowHasOneFixedSize() {
        const QString hints = runTool("xprop", {"-id", windowId(m_main.get()), "WM_NORMAL_HINTS"});
        // The menu bar sits above the 904 by 642 central widget in the same window, so a 25-pixel
        // bar gives 904 by 667.
        const QSize expected(904, 642 + m_main->menuBar()->height());
        QCOMPARE(m_main->centralWidget()->size(), QSize(904, 642));
        QCOMPARE(m_main->size(), expected);
        // A fixed size means the minimum and maximum hints both equal the window size, so a window
        // manager offers no resizing. The raw hints text is printed if either check fails.
        QVERIFY2(hint(hints, "minimum") == expected, qPrintable(hints));
        QVERIFY2(hint(hints, "maximum") == expected, qPrintable(hints));
    }

    void aboutBoxIsCentredOnTheDesktop() {
        // Wherever the operator has put the main window.
        m_main->move(0, 0);
        // Lets the move reach the server before the About box is placed.
        QTest::qWait(100);
        TFAcerca about(m_main.get());
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        QTest::qWait(100);
        const QRect area = about.screen()->availableGeometry();
        // On the 1280x800 Xvfb screen with nothing taking space from it, this gives ((1280-504)/2,
        // (800-322)/2) = (388, 239). This assumes the available area starts at 0,0.
        const QPoint expected((area.width() - 504) / 2, (area.height() - 322) / 2);
        const QPoint at = absoluteTopLeft(&about);
        // Allows 2 pixels in total for rounding.
        QVERIFY2((at - expected).manhattanLength() <= 2,
                 qPrintable(QString("%1,%2").arg(at.x()).arg(at.y())));
        QCOMPARE(about.size(), QSize(504, 322));
        shoot("about-main-moved");
    }

    void cleanupTestCase() {
        m_main.reset();
        m_boxes.reset();
    }
};

// A private X server for this test alone; without one the test skips.
int main(int argc, char **argv) {
    // Declared outside the application's scope so that Xvfb outlives QApplication and is stopped
    // only after it.
    QProcess xvfb;
    QString display;
    if (!QStandardPaths::findExecutable("Xvfb").isEmpty()) {
        // Tries displays 200 to 299, skips any number whose socket or lock file already exists,
        // and stops at the first server that comes up.
        for (int n = 200; n < 300 && display.isEmpty(); ++n) {
            if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) ||
                QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
                continue;
            xvfb.start("Xvfb", {QStringLiteral(":%1").arg(n), "-screen", "0", "1280x800x24",
                                "-nolisten", "tcp"});
            xvfb.waitForStarted(5000);
            // Polls every 100 ms, up to 50 times (about 5 s), for the server's socket to appear.
            // It gives up early if Xvfb exits, for example after losing a race for the number.
            for (int i = 0; i < 50 && xvfb.state() == QProcess::Running; ++i) {
                if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n))) {
                    display = QStringLiteral(":%1").arg(n);
                    break;
                }
                QThread::msleep(100);
            }
            // A server that never made its socket is killed before the next number is tried, so at
            // most one Xvfb is left running.
            if (display.isEmpty()) {
                xvfb.kill();
                xvfb.waitForFinished(2000);
            }
        }
    }
    // These variables must be set before QApplication picks its platform. With no display they are
    // left as they are, and initTestCase skips unless the platform is already xcb.
    if (!display.isEmpty()) {
        qputenv("DISPLAY", display.toUtf8());
        qputenv("QT_QPA_PLATFORM", "xcb");
        qunsetenv("WAYLAND_DISPLAY");
    }
    int rc = 0;
    {
        // Scoped so that the application and the test object are destroyed, ending their X
        // connection, before Xvfb is terminated.
        QApplication app(argc, argv);
        configureApplication();
        TstX11Windows test;
        rc = QTest::qExec(&test, argc, argv);
    }
    if (xvfb.state() == QProcess::Running) {
        xvfb.terminate();
        xvfb.waitForFinished(3000);
    }
    return rc;
}

#include "tst_x11_windows.moc"
