/*
 * Tests DisplayCycle by driving single display passes over a DeviceImage whose registers the test
 * sets by hand, while a recording Surface captures the captions and icon pictures each pass
 * produces. Rig bundles the settings, the image, the surface and the cycle, and Rig::pass runs one
 * pass at once instead of waiting for the timer. PanelFormat's scaling and number formatting are
 * checked on their own first, and later tests use a BoxRecorder to watch the message boxes a pass
 * raises.
 */
#include "device/DeviceImage.h"
#include "display/DisplayCycle.h"
#include "display/PanelFormat.h"
#include "settings/Settings.h"
#include "tests/support/TestSupport.h"

#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

using TestSupport::BoxRecorder;

// Records what a pass drew.
struct Surface : DisplaySurface {
    // Icons and panels are numbered from 1, so each array is indexed with n - 1: 16 icon slots and
    // 4 panel captions.
    std::array<bool, 16> enabled{};
    std::array<qint64, 16> pictureKey{};
    std::array<QSize, 16> pictureSize{};
    std::array<QString, 4> caption;
    int pictureSets = 0;
    // The test decides which icons count as in use; the cycle asks here before drawing one.
    bool iconEnabled(int n) const override { return enabled[n - 1]; }
    void setIconPicture(int n, const QPixmap &p) override {
        // The pixmap cache key tells whether a pass handed over the same decoded picture or a new
        // one.
        pictureKey[n - 1] = p.cacheKey();
        pictureSize[n - 1] = p.size();
        ++pictureSets;
    }
    void showPanel(int p, const PanelReading &r, const QString &unit) override {
        caption[p - 1] = PanelFormat::caption(r, unit, u'.');
    }
};

class TstDisplayCycle : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    // Writes a solid red square of the given side into the temporary folder and returns its path,
    // replacing any file already there.
    QString picture(const QString &name, int side) {
        const QString path = m_dir.path() + u'/' + name;
        QImage img(side, side, QImage::Format_ARGB32);
        img.fill(Qt::red);
        img.save(path);
        return path;
    }

    struct Rig {
        RuntimeSettings settings;
        DeviceImage image;
        Surface surface;
        DisplayCycle cycle{settings, image, surface};
        Rig() { TestSupport::showWhatItTells(cycle); }
        // Starting the timer and then calling its slot directly runs one pass right away; the
        // tests then check that the timer is no longer active.
        void pass() {
            cycle.Reloj_Graficos.start();
            cycle.Reloj_GraficosTimer();
        }
    };

private slots:
    void scalingAndFormats() {
        // 100 * 5 / 2 - 10 = 250 - 10 = 240.
        QCOMPARE(*PanelFormat::scale(100, 5, 2, -10), 240.0);
        QCOMPARE(*PanelFormat::format(240.0, 1, u'.'), QString("240.0"));
        QCOMPARE(*PanelFormat::format(240.0, 1, u','), QString("240,0"));
        QCOMPARE(*PanelFormat::format(12.346, 0, u'.'), QString("12"));
        QCOMPARE(*PanelFormat::format(12.346, 2, u'.'), QString("12.35"));
        // Halves round away from zero (12.345 gives 12.35, 2.5 gives 3), and -0.04 at one decimal
        // gives 0.0 with no minus sign.
        QCOMPARE(*PanelFormat::format(12.345, 2, u'.'), QString("12.35"));
        QCOMPARE(*PanelFormat::format(2.5, 0, u'.'), QString("3"));
        QCOMPARE(*PanelFormat::format(-0.04, 1, u'.'), QString("0.0"));
        QCOMPARE(*PanelFormat::format(1234567.0, 0, u'.'), QString("1234567"));
        // Only 0 to 2 decimals are accepted; 3 or -1 give no value.
        QVERIFY(!PanelFormat::format(1.0, 3, u'.'));
        QVERIFY(!PanelFormat::format(1.0, -1, u'.'));
        // The product is a 32-bit integer.
        QCOMPARE(*PanelFormat::scale(255, 2147483647, 1, 0), double(int32_t(255u * 2147483647u)));
        // A divisor of zero gives no value.
        QVERIFY(!PanelFormat::scale(10, 1, 0, 0));
    }

    void panelsShowScaledValuesWithUnits() {
        Rig r;
        for (auto &p : r.settings.Panels) {
            p.Enabled = "Si";
            p.Unit = "bar";
        }
        // Panel n reads register n + 2: register 3 = 100 with these factors gives 240, shown as
        // 240.0.
        r.settings.Panels[0] = {"Si", 1, 5, 2, -10, "bar", 0, 0};
        r.settings.Panels[1].C = 10;
        r.settings.Panels[2].Decimals = 7;
        r.settings.Panels[3].B = 0;
        r.image.reg(3) = 100;
        r.image.reg(4) = 0;
        r.image.reg(5) = 50;
        r.image.reg(6) = 9;
        r.pass();
        QCOMPARE(r.surface.caption[0], QString("240.0 bar"));
        QCOMPARE(r.cycle.panelValue(1), 240.0);
        // Panel 2 reads register 4 = 0, which always shows "--".
        QCOMPARE(r.surface.caption[1], QString("-- bar")); // raw 0, whatever C is
        // Panel 3 has 7 decimals, which format rejects, so only the unit is shown.
        QCOMPARE(r.surface.caption[2], QString(" bar"));   // no valid format yet
        // Panel 4 reads register 6 = 9, but B = 0 cannot be divided by and gives the error text.
        QCOMPARE(r.surface.caption[3], QString("Error B=0 bar"));
        QVERIFY(r.cycle.reading(1).shown());
        QVERIFY(!r.cycle.reading(4).shown()); // no number on the panel

        // A panel not enabled is not touched.
        r.settings.Panels[0].Enabled = "si";
        r.surface.caption[0] = "kept";
        r.image.reg(3) = 0;
        r.pass();
        QCOMPARE(r.surface.caption[0], QString("kept"));
        QCOMPARE(r.cycle.reading(1).shows, PanelReading::Shows::NoValue);
        QVERIFY(!r.cycle.reading(1).shown());
        QCOMPARE(r.cycle.panelValue(1), 240.0); // raw 0 keeps the last value
    }

    void inputsFromTheTwoRegisters() {
        Rig r;
        // Register 1 holds inputs 1 to 8 and register 2 inputs 9 to 16, low bit first: 5 sets bits
        // 0 and 2 (inputs 1 and 3), and 128 sets bit 7 of register 2 (input 16).
        r.image.reg(1) = 5;
        r.image.reg(2) = 128;
        r.pass();
        for (int n = 1; n <= 16; ++n)
            QCOMPARE(r.cycle.inputs().input(n), (n == 1 || n == 3 || n == 16) ? 1 : 0);
    }

    void iconsFollowInputsAndPictureFiles() {
        Rig r;
        const QString off = picture("off.png", 10);
        const QString on = picture("on.png", 20);
        for (auto &icon : r.settings.Icons) {
            icon.OffPath = off;
            icon.OnPath = on;
        }
        r.surface.enabled[0] = true; // only icon 1 is in use
        // 3 turns on inputs 1 and 2, so icon 1 takes the 20-pixel on picture.
        r.image.reg(1) = 3;
        r.pass();
        QCOMPARE(r.surface.pictureSize[0], QSize(20, 20));
        QCOMPARE(r.surface.pictureSize[1], QSize()); // not enabled: untouched
        QCOMPARE(r.surface.pictureSets, 1);
        const qint64 first = r.surface.pictureKey[0];
        r.pass();
        QCOMPARE(r.surface.pictureKey[0], first); // decoded once, not every pass

        // The on picture replaced on disk shows at the next pass.
        QTest::qWait(20);
        picture("on.png", 30);
        r.pass();
        QCOMPARE(r.surface.pictureSize[0], QSize(30, 30));
        // With input 1 off, icon 1 goes back to the 10-pixel off picture.
        r.image.reg(1) = 0;
        r.pass();
        QCOMPARE(r.surface.pictureSize[0], QSize(10, 10));
    }

    // Five passes meet the same missing file but raise one box only; icon 2 is still drawn and the
    // trigger runs on every pass.
    void aMissingPictureIsReportedOnceAndThePassCompletes() {
        BoxRecorder boxes;
        Rig r;
        const QString off = picture("off2.png", 10);
        r.settings.Icons[0].OffPath = m_dir.path() + "/missing.png";
        r.settings.Icons[1].OffPath = off;
        r.settings.Panels[0].Enabled = "Si";
        r.surface.enabled[0] = r.surface.enabled[1] = true;
        int triggers = 0;
        r.cycle.setTriggers([&](const InputState &) { ++triggers; });
        for (int i = 0; i < 5; ++i)
            r.pass();
        // The box comes after the pass, from the event loop.
        QCOMPARE(boxes.count(), 0);
        QCoreApplication::processEvents();
        QCOMPARE(boxes.count(), 1);
        QVERIFY(boxes.lastText().startsWith("Cannot open file \""));
        QCOMPARE(boxes.boxes()[0].title, QString("Korvane Direct 1.2"));
        QCOMPARE(r.surface.pictureSize[1], QSize(10, 10));
        QCOMPARE(triggers, 5);
        QVERIFY(!r.cycle.Reloj_Graficos.isActive());
    }

    void passesGoOnWhileAPictureBoxIsOpen() {
        BoxRecorder boxes;
        boxes.holdOpenFor(800);
        Rig r;
        r.settings.Icons[0].OffPath = m_dir.path() + "/missing.png";
        r.surface.enabled[0] = true;
        int passes = 0;
        r.cycle.setTriggers([&](const InputState &) { ++passes; });
        // The poll chain starts the display timer once a chain, here every 150 ms.
        QTimer chain;
        chain.setInterval(150);
        QObject::connect(&chain, &QTimer::timeout, [&] { r.cycle.Reloj_Graficos.start(); });
        chain.start();
        int passesWhileOpen = -1;
        // Counts the passes made during 600 ms of the 800 ms the box stays open; a 150 ms chain
        // should give about four, so at least three are required.
        boxes.whileOpen([&](QMessageBox *) {
            const int before = passes;
            QTest::qWait(600);
            passesWhileOpen = passes - before;
        });
        QTRY_COMPARE_WITH_TIMEOUT(boxes.count(), 1, 3000);
        QTRY_COMPARE(boxes.openNow(), 0);
        QVERIFY2(passesWhileOpen >= 3, qPrintable(QString::number(passesWhileOpen)));
        QCOMPARE(boxes.count(), 1);
    }

    void theTimerRunsOncePerStart() {
        Rig r;
        int triggers = 0;
        r.cycle.setTriggers([&](const InputState &) { ++triggers; });
        r.cycle.Reloj_Graficos.start();
        // 450 ms is long enough for one pass, and one start still gives one trigger because the
        // timer does not restart itself.
        QTest::qWait(450);
        QCOMPARE(triggers, 1);
        QVERIFY(!r.cycle.Reloj_Graficos.isActive());
    }

    void aFailingTriggerDoesNotStopThePass() {
        BoxRecorder boxes;
        Rig r;
        // The thrown exception becomes one box from the event loop, and the pass still ends with
        // the timer stopped.
        r.cycle.setTriggers([](const InputState &) { throw std::runtime_error("boom"); });
        r.pass();
        QVERIFY(!r.cycle.Reloj_Graficos.isActive());
        QCoreApplication::processEvents();
        QCOMPARE(boxes.count(), 1);
    }
};

QTEST_MAIN(TstDisplayCycle)
#include "tst_display_cycle.moc"
