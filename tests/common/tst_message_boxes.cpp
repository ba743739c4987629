// The message-box seam: boxes answered at once, or held open as real modal
// boxes in a nested event loop while the program's timers go on.
#include "common/MessageBoxes.h"
#include "tests/support/TestSupport.h"

#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QtTest>

#include <sys/resource.h>

using MessageBoxes::Answer;
using TestSupport::BoxRecorder;

// Each function makes its own BoxRecorder on the stack, so settings such as holdOpenFor last only
// for that function.
class TstMessageBoxes : public QObject {
    Q_OBJECT

private slots:
    void heldBoxIsRealAndTimersGoOnBehindIt() {
        BoxRecorder boxes;
        // The box stays open for 400 ms and then closes with its default answer, which is Ok for
        // an Ok-only box.
        boxes.holdOpenFor(400);
        QTimer ticker;
        // Ticks of 50 ms over a 400 ms hold give about 8 if the nested loop keeps timers running;
        // asking for at least 5 leaves slack.
        ticker.setInterval(50);
        int ticks = 0;
        connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start();

        QString seenTitle;
        bool seenVisible = false;
        int openInside = 0;
        // The callback runs while the box is open, inside the nested loop. It records what it sees
        // there, because once show() returns the box is gone.
        boxes.whileOpen([&](QMessageBox *box) {
            seenTitle = box->windowTitle();
            seenVisible = box->isVisible() && box->isModal();
            openInside = MessageBoxes::openNow();
        });
        const int before = MessageBoxes::shownSoFar();
        const Answer answer = MessageBoxes::show(nullptr, MessageBoxes::Kind::Warning, "Abierto",
                                                 MessageBoxes::Buttons::Ok);
        QCOMPARE(answer, Answer::Ok);
        // The title follows the Kind, not the text "Abierto".
        QCOMPARE(seenTitle, QString("Warning"));
        QVERIFY(seenVisible);
        QCOMPARE(openInside, 1);
        QCOMPARE(MessageBoxes::openNow(), 0);
        QCOMPARE(MessageBoxes::shownSoFar(), before + 1);
        const double held = boxes.closedAt(0) - boxes.openedAt(0);
        // The hold must last more than 0.35 s (400 ms less timer slack) and less than 2 s.
        QVERIFY2(held > 0.35 && held < 2.0, qPrintable(QString::number(held)));
        QVERIFY2(ticks >= 5, qPrintable(QString::number(ticks)));
        QCOMPARE(boxes.openNow(), 0);
    }

    void aBoxInsideATimerHandlerStopsThatTimer() {
        // Why the program reports from the event loop: Qt does not fire a
        // timer again while its own handler waits in a modal box.
        BoxRecorder boxes;
        boxes.holdOpenFor(400);
        QTimer own;
        own.setInterval(50);
        int ownTicks = 0;
        // Only the first tick opens a box. ownTicks stays at 1 for the whole 400 ms hold because
        // the timer does not fire again while its handler waits.
        connect(&own, &QTimer::timeout, [&] {
            if (++ownTicks == 1)
                MessageBoxes::error(nullptr, "Dentro del reloj");
        });
        own.start();
        // Waits until the one box has opened and closed again.
        QTRY_VERIFY_WITH_TIMEOUT(boxes.count() == 1 && boxes.openNow() == 0, 3000);
        QCOMPARE(ownTicks, 1);
        QTRY_VERIFY(ownTicks >= 2); // and it goes on once the box is closed
    }

    void releaseClosesNestedBoxesWithTheirAnswers() {
        BoxRecorder boxes;
        // Boxes stay open until release(). The No set by answerNext is given to the first, outer
        // box; inner starts as Ok so an inner box that never returned would fail the check.
        boxes.holdOpenUntilReleased();
        boxes.answerNext(Answer::No);
        Answer inner = Answer::Ok;
        int openWithBoth = 0;
        boxes.whileOpen([&](QMessageBox *) {
            // The callback runs as each box opens. With one box open it is the outer box; on the
            // second call the inner box is open on top of it.
            if (boxes.openNow() == 1) {
                // A second box from the event loop while the first is open.
                QTimer::singleShot(10, [&] {
                    inner = MessageBoxes::show(nullptr, MessageBoxes::Kind::Confirm, "Segunda",
                                               MessageBoxes::Buttons::YesNo);
                });
            } else {
                openWithBoth = boxes.openNow();
                QCOMPARE(boxes.openBox()->text(), QString("Segunda"));
                // Closes both boxes: the outer one returns No, as set by answerNext, and the inner
                // one returns Yes.
                boxes.release();
            }
        });
        const Answer outer = MessageBoxes::show(nullptr, MessageBoxes::Kind::Confirm, "Primera",
                                                MessageBoxes::Buttons::YesNo);
        QCOMPARE(outer, Answer::No);
        QCOMPARE(inner, Answer::Yes);
        QCOMPARE(openWithBoth, 2);
        QCOMPARE(boxes.mostOpenAtOnce(), 2);
        QCOMPARE(boxes.count(), 2);
        QCOMPARE(boxes.openNow(), 0);
    }

    void linesStayWholeAsLongAsTheyFitTheScreen() {
        const QString question =
            "La aplicacion se cerrara y terminara cualquier comunicacion iniciada con el "
            "dispositivo.\n¿Desea continuar y salir de la aplicacion? - (Hay una comunicacion "
            "iniciada)";
        // 400 copies of "palabra " make one line of about 3200 characters, wider than the screen,
        // which the box must wrap.
        const QString tooWide = QString("palabra ").repeated(400);
        BoxRecorder boxes;
        // The 10 s is only an upper bound: the callback ends each box with done(Yes) as soon as it
        // has measured it.
        boxes.holdOpenFor(10000);
        QMap<QString, QStringList> problems;
        boxes.whileOpen([&](QMessageBox *box) {
            auto *label = box->findChild<QLabel *>("qt_msgbox_label");
            // Keyed by the box text, so each box gets an entry even with no problems. A map size
            // of 3 below therefore proves all three boxes opened.
            QStringList &found = problems[box->text()];
            const QRect area = box->screen()->availableGeometry();
            if (!label) {
                found << "no label";
            } else if (box->text() == tooWide) {
                if (!label->wordWrap() || box->width() > area.width())
                    found << "a line wider than the screen is not wrapped";
            } else {
                if (!area.contains(box->frameGeometry()))
                    found << "not on the screen";
                const QFontMetrics fm(label->font());
                for (const QString &line : box->text().split('\n')) {
                    // Each line is measured in the label's font against the label's content width;
                    // a wider line would be wrapped or cut.
                    if (fm.horizontalAdvance(line) > label->contentsRect().width())
                        found << "cut: " + line;
                }
                // For text that fits the screen, wrapping counts as a problem, since its lines
                // should stay whole.
                if (label->wordWrap())
                    found << "wraps";
            }
            box->done(QMessageBox::Yes);
        });
        MessageBoxes::show(nullptr, MessageBoxes::Kind::Confirm, question,
                           MessageBoxes::Buttons::YesNo);
        MessageBoxes::show(nullptr, MessageBoxes::Kind::Warning,
                           "Atencion: El equipo esta conectado al sistema, si continua se "
                           "desconectará.\n ¿Desea continuar con la configuración?",
                           MessageBoxes::Buttons::YesNo);
        MessageBoxes::show(nullptr, MessageBoxes::Kind::Error, tooWide);
        QCOMPARE(problems.size(), 3);
        for (auto it = problems.cbegin(); it != problems.cend(); ++it)
            QVERIFY2(it.value().isEmpty(), qPrintable(it.value().join("; ")));
    }

    void anOpenBoxLeavesTheProcessIdle() {
        // A box nobody clicks may stay open for hours on a station: while it
        // waits, the process must sleep, not lay the box out again and again.
        auto cpuSeconds = [] {
            // User plus system CPU time of the whole process, in seconds. For example, user 1 s
            // 200000 µs and system 0 s 50000 µs give 1.25.
            rusage use{};
            getrusage(RUSAGE_SELF, &use);
            return double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
                   double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
        };
        const QString text = "Falla de comunicacion, verifique configuracion Puerto Serie y que su "
                             "PLC este conectado y funcionando!\nSegunda linea";
        BoxRecorder boxes;
        // Holds the box for 3.5 s and starts measuring 500 ms in, so about 3 s are measured, more
        // than the 2.5 s required below.
        boxes.holdOpenFor(3500);
        double cpuFrom = -1, wallFrom = -1;
        bool shown = false;
        boxes.whileOpen([&](QMessageBox *box) {
            shown = box->isVisible();
            // Once the box has been shown and painted.
            QTimer::singleShot(500, box, [&] {
                cpuFrom = cpuSeconds();
                wallFrom = TestSupport::monotonicNow();
            });
        });
        MessageBoxes::show(nullptr, MessageBoxes::Kind::Error, text);
        const double cpu = cpuSeconds() - cpuFrom;
        const double wall = TestSupport::monotonicNow() - wallFrom;
        qInfo("%.3f s of CPU in %.2f s with the box open", cpu, wall);
        QVERIFY(shown);
        QVERIFY(cpuFrom >= 0 && wall > 2.5);
        // Below 5% of one core: 3 s of wall time allows at most 0.15 s of CPU.
        QVERIFY2(cpu / wall < 0.05, qPrintable(QString("%1 s of CPU in %2 s with the box open")
                                                   .arg(cpu, 0, 'f', 3)
                                                   .arg(wall, 0, 'f', 2)));
    }

    void answeredAtOnceByDefault() {
        BoxRecorder boxes;
        // With no hold set, the recorder answers at once with the only button offered.
        QCOMPARE(
            MessageBoxes::show(nullptr, MessageBoxes::Kind::Error, "x", MessageBoxes::Buttons::Yes),
            Answer::Yes);
        // Changes the immediate answer for Yes/No boxes.
        boxes.setDefaultYesNo(Answer::No);
        QCOMPARE(MessageBoxes::show(nullptr, MessageBoxes::Kind::Confirm, "y",
                                    MessageBoxes::Buttons::YesNo),
                 Answer::No);
        QCOMPARE(boxes.count(), 2);
        // Zero boxes open at once shows that both were answered without opening, yet each record
        // still carries the title taken from its kind.
        QCOMPARE(boxes.mostOpenAtOnce(), 0);
        QCOMPARE(boxes.boxes().at(0).title, QString("Error"));
    }
};

QTEST_MAIN(TstMessageBoxes)
#include "tst_message_boxes.moc"
