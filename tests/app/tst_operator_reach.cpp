// The main window for an operator at the keyboard, on a small screen or with
// large text, and without a browser.
#include "app/AppSetup.h"
#include "app/TFMain.h"
#include "log/TFDM.h"
#include "tests/support/TestSupport.h"

#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QtTest>

using TestSupport::BoxRecorder;
using TestSupport::ExeDir;

namespace {

// A private Xvfb of the given size; empty when none could start.
QString startXvfb(QProcess &xvfb, const QString &size) {
    // With no Xvfb on the PATH the result is empty, which callers take as failure.
    if (QStandardPaths::findExecutable("Xvfb").isEmpty())
        return {};
    // Display numbers 300 to 399 are tried in turn, skipping any that already has a socket or lock
    // file, so a running server is never reused.
    for (int n = 300; n < 400; ++n) {
        if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) ||
            QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
            continue;
        // The screen is the given size at depth 24, e.g. "1024x768" becomes "1024x768x24", with
        // TCP listening off.
        xvfb.start("Xvfb", {QStringLiteral(":%1").arg(n), "-screen", "0", size + "x24", "-nolisten",
                            "tcp"});
        xvfb.waitForStarted(5000);
        // The loop polls for up to 50 × 100 ms while Xvfb keeps running; the socket file appearing
        // means the display is ready.
        for (int i = 0; i < 50 && xvfb.state() == QProcess::Running; ++i) {
            if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)))
                return QStringLiteral(":%1").arg(n);
            QThread::msleep(100);
        }
        // This number failed, so the server is stopped before the next number is tried.
        xvfb.kill();
        xvfb.waitForFinished(2000);
    }
    return {};
}

// Where the child's window landed: geometry stays empty if xwininfo never found it, and scrolls is
// taken from what the child printed.
struct Placed {
    QRect geometry;
    bool scrolls = false;
};

// The main window as xwininfo reads it on an X server of `size`, the program
// started with `env` added (a child of this test, in its own folder).
Placed placeOn(const QString &size, const QStringList &env) {
    QProcess xvfb;
    const QString display = startXvfb(xvfb, size);
    // With no server, the default Placed is returned, with an empty geometry and scrolls false.
    if (display.isEmpty())
        return {};
    ExeDir dir;
    QProcess child;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert("DISPLAY", display);
    e.insert("QT_QPA_PLATFORM", "xcb");
    for (const QString &pair : env)
        e.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
    child.setProcessEnvironment(e);
    // The child is this same binary in its --show-main mode, which main handles before any test
    // runs.
    child.start(QCoreApplication::applicationFilePath(), {"--show-main", dir.path()});
    Placed placed;
    // xwininfo is polled up to 100 times at 100 ms intervals until it reports the window by its
    // title.
    for (int i = 0; i < 100 && placed.geometry.isEmpty(); ++i) {
        QThread::msleep(100);
        QProcess info;
        info.setProcessEnvironment(e);
        info.start("xwininfo", {"-display", display, "-name", "Korvane Direct 1.2"});
        info.waitForFinished(3000);
        const QString out = QString::fromUtf8(info.readAllStandardOutput());
        // Returns the first integer after "label:"; a missing label captures nothing and gives 0.
        auto number = [&](const char *label) {
            return QRegularExpression(QLatin1String(label) + ":\\s+(-?\\d+)")
                .match(out)
                .captured(1)
                .toInt();
        };
        if (out.contains("Width:"))
            placed.geometry =
                QRect(number("Absolute upper-left X"), number("Absolute upper-left Y"),
                      number("Width"), number("Height"));
    }
    // The child prints a single line, "scrolls" or "fixed", right after it shows the window.
    child.waitForReadyRead(3000);
    placed.scrolls = child.readAllStandardOutput().contains("scrolls");
    child.kill();
    child.waitForFinished(3000);
    // The child is killed before its X server is stopped.
    xvfb.terminate();
    xvfb.waitForFinished(3000);
    return placed;
}

} // namespace

class TstOperatorReach : public QObject {
    Q_OBJECT

    struct Started {
        ExeDir dir;
        TFDM fdm;
        std::unique_ptr<TFMain> window;
        Started() {
            // The config gives the window a COM1 entry pointing at a path under the test folder
            // instead of a device.
            dir.writeConfig("[Puertos]\nCOM1=" + dir.file("ttyNOTHERE").toUtf8() + "\n");
            // The window is built after the config is written, because it is handed the folder
            // that holds that config.
            window = std::make_unique<TFMain>(dir.path(), fdm);
            window->show();
            window->activateWindow();
        }
    };

private slots:
    void menusAndHelpByKeyboardCaptionsUnchanged() {
        // The recorder is created first so that it captures the box raised by F1.
        BoxRecorder boxes;
        Started s;
        TFMain &w = *s.window;
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QMenuBar *bar = w.menuBar();
        const QList<QAction *> menus = bar->actions();
        QStringList captions;
        for (QAction *a : menus)
            captions << a->text();
        QCOMPARE(captions, QStringList({"Archivo", QString::fromUtf8("Conexión"), "Registros",
                                        "Opciones", "Ventana", "Ayuda"}));
        // F1 (first: the headless platform leaves a closed menu the active
        // window): the help, which here nothing can open; the operator is told so.
        QCOMPARE(w.VerAyuda1->text(), QString("Ver Ayuda"));
        QTest::qWait(50);
        QTest::keyClick(&w, Qt::Key_F1);
        QTRY_COMPARE(boxes.count(), 1);
        QCOMPARE(boxes.lastText(),
                 QString("No se pudo abrir la ayuda: no hay un navegador ni el programa xdg-open "
                         "(paquete xdg-utils) para abrirla.\nAbra con un navegador el "
                         "archivo:\n") +
                     s.dir.file("hlp/index.html"));

        // Index i pairs with menu i: Alt+A opens Archivo, and so on up to Alt+Y for Ayuda.
        const char letters[] = {'A', 'C', 'R', 'O', 'V', 'Y'};
        for (int i = 0; i < 6; ++i) {
            QTest::keyClick(&w, Qt::Key(letters[i]), Qt::AltModifier);
            QTRY_VERIFY2(bar->activeAction() == menus[i], qPrintable(menus[i]->text()));
            QTRY_VERIFY(menus[i]->menu()->isVisible());
            QTest::keyClick(menus[i]->menu(), Qt::Key_Escape);
            // The first Escape closes the menu and the second leaves the menu bar; the bar must
            // have no active action before the next letter is tried.
            QTest::keyClick(bar, Qt::Key_Escape);
            QTRY_VERIFY(!bar->activeAction());
        }
        // F10 alone enters the bar at its first menu.
        QTest::keyClick(&w, Qt::Key_F10);
        QTRY_COMPARE(bar->activeAction(), menus[0]);
        QTest::keyClick(menus[0]->menu(), Qt::Key_Escape);
        QTest::keyClick(bar, Qt::Key_Escape);
        QTRY_VERIFY(!bar->activeAction());

        // The command buttons take the focus from the keyboard.
        QCOMPARE(w.BotonCerrar->focusPolicy(), Qt::TabFocus);
        for (QPushButton *b : w.Boton)
            QCOMPARE(b->focusPolicy(), Qt::TabFocus);
    }

    void windowFitsSmallScreensAndLargeText() {
        if (QStandardPaths::findExecutable("Xvfb").isEmpty() ||
            QStandardPaths::findExecutable("xwininfo").isEmpty())
            QSKIP("Xvfb and xwininfo are needed");
        // Where it fits, the window keeps its one size.
        const Placed wide = placeOn("1280x800", {});
        QVERIFY(!wide.scrolls);
        // At 1280x800 the window fits without scrolling and is 904 pixels wide.
        QCOMPARE(wide.geometry.width(), 904);

        // These are three tighter cases: a smaller screen, 144 dpi fonts, and both together.
        for (const auto &[size, env] :
             {std::pair{QString("1024x768"), QStringList{}},
              std::pair{QString("1280x800"), QStringList{"QT_FONT_DPI=144"}},
              std::pair{QString("1024x768"), QStringList{"QT_FONT_DPI=144"}}}) {
            const Placed p = placeOn(size, env);
            // The screen rectangle comes from the size string, e.g. "1024x768" gives 0,0 1024×768,
            // and the window must lie wholly inside it.
            const QRect screen(0, 0, size.section(u'x', 0, 0).toInt(),
                               size.section(u'x', 1).toInt());
            QVERIFY2(screen.contains(p.geometry), qPrintable(QStringLiteral("%1 %2: %3,%4 %5x%6")
                                                                 .arg(size, env.join(u' '))
                                                                 .arg(p.geometry.x())
                                                                 .arg(p.geometry.y())
                                                                 .arg(p.geometry.width())
                                                                 .arg(p.geometry.height())));
            // An empty geometry would mean xwininfo never found the window.
            QVERIFY(!p.geometry.isEmpty());
        }
        const Placed small = placeOn("1024x768", {"QT_FONT_DPI=144"});
        // Only the small screen with large text makes the window wrap its contents in a scroll
        // area.
        QVERIFY(small.scrolls);
    }
};

int main(int argc, char **argv) {
    // The child of windowFitsSmallScreensAndLargeText: the main window alone.
    if (argc == 3 && QByteArray(argv[1]) == "--show-main") {
        QApplication app(argc, argv);
        configureApplication();
        TFDM fdm;
        TFMain window(QString::fromLocal8Bit(argv[2]), fdm);
        window.show();
        // The answer is whether the window holds a QScrollArea named Desplazamiento; placeOn reads
        // this line to fill Placed::scrolls.
        const bool scrolls = window.findChild<QScrollArea *>("Desplazamiento") != nullptr;
        QTextStream(stdout) << (scrolls ? "scrolls" : "fixed") << Qt::endl;
        // The event loop keeps the window up until placeOn kills the child.
        return app.exec();
    }
    QApplication app(argc, argv);
    TstOperatorReach test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_operator_reach.moc"
