// The plant link inside the running station: the display pass feeds the
// live image, the logger's rows go out from the log, the station says where
// the link stands, against the simulated controller and a real mosquitto
// broker.
#include "app/Station.h"
#include "log/TFDM.h"
#include "plant/PlantLink.h"
#include "tests/support/MqttBroker.h"
#include "tests/support/Simulator.h"
#include "tests/support/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using namespace TestSupport;
using Messages = QList<MqttSubscriber::Message>;

namespace {
// Returns an empty object when the payload is not a JSON object, so the lookups below read as
// false, zero or null instead of failing.
QJsonObject json(const QByteArray &payload) {
    return QJsonDocument::fromJson(payload).object();
}
} // namespace

// Runs a whole station against the simulated controller and a local broker, then checks what a
// subscriber to every topic under the station's prefix receives.
class TstPlantStation : public QObject {
    Q_OBJECT
private slots:
    void theStationPublishesWhatItShowsAndLogs() {
        BoxRecorder boxes;
        MqttBroker broker;
        QVERIFY2(broker.start(), qPrintable(broker.error()));
        MqttSubscriber sub(broker.port(), QStringLiteral("fabrica/linea-1/#"));
        // Subscribed before the station starts, so its first state and live messages are not lost
        // to this subscriber.
        QVERIFY(sub.waitSubscribed(QStringLiteral("fabrica/linea-1/prueba")));
        ExeDir dir;
        Simulator sim;
        QVERIFY(sim.start());
        // Panel 1 uses these factors; with analog 1 at 100 it must show 240.0, the value checked
        // below. The password is set only so every payload can later be searched for it.
        dir.writeConfig("[Comunicacion]\nDataBits=3\nStopBits=0\nFlowControl=2\nDB=Si\n"
                        "RecordTime=-1\n[Puertos]\nCOM1=" +
                        sim.devicePath().toUtf8() +
                        "\n[Paneles]\nPanel1=Si\nDecimal1=1\nA1=5\nB1=2\nC1=-10\nUnidad1=bar\n"
                        "[Planta]\nHabilitado=1\nServidor=127.0.0.1\nPuerto=" +
                        QByteArray::number(broker.port()) +
                        "\nEstacion=linea-1\nPrefijo=fabrica\nClave=no-se-publica\nSinCifrar=1\n");
        TFDM fdm;
        Station s(fdm);
        TestSupport::showWhatItTells(s);
        bool shown = false;
        QString state, reason; // as the status bar shows them
        // Connected before start() so the first report of the link's state is caught.
        connect(&s, &Station::plantStateChanged, this,
                [&](bool on, PlantWorker::State now, const QString &why) {
                    shown = on;
                    state = PlantLink::stateText(now);
                    reason = why;
                });
        s.start(dir.path());
        QVERIFY(s.plant().running());
        QTRY_VERIFY_WITH_TIMEOUT(shown, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(state, QString("Planta: en linea"), 5000);

        QVERIFY(sim.command(QStringLiteral("analog 1 100")));
        // Input 16 is index 15 of "entradas", which counts from zero.
        QVERIFY(sim.command(QStringLiteral("in 16 1")));
        QVERIFY(s.connectPort({}));
        // Finds the newest live message by walking backwards. It returns an empty object until one
        // has come, so the checks below stay false.
        auto vivo = [&](const Messages &m) {
            for (auto it = m.rbegin(); it != m.rend(); ++it)
                if (it->topic == "fabrica/linea-1/vivo")
                    return json(it->payload);
            return QJsonObject();
        };
        QVERIFY(sub.waitFor(
            [&](const Messages &m) {
                const QJsonObject v = vivo(m);
                return v.value("conectado").toBool() &&
                       v.value("entradas").toArray().at(15).toInt() == 1 &&
                       v.value("valores").toArray().at(0).toObject().value("valor").toDouble() ==
                           240.0;
            },
            10000));
        const QJsonObject v = vivo(sub.messages());
        QCOMPARE(v.value("palabras").toArray().at(1).toInt(), 128);
        // Only panel 1 is enabled, so exactly one value goes out.
        QCOMPARE(v.value("valores").toArray().size(), 1);
        QCOMPARE(v.value("valores").toArray().at(0).toObject().value("unidad").toString(),
                 QString("bar"));

        // The logger's rows follow, in order, with what the controller held.
        QVERIFY(sub.waitFor(
            [&](const Messages &m) {
                for (const auto &x : m)
                    if (x.topic == "fabrica/linea-1/lectura" &&
                        json(x.payload).value("entradas").toArray().at(15).toInt() == 1)
                        return true;
                return false;
            },
            10000));
        // The broker stays up throughout, so ids must run 1, 2, 3… with no gap and no repeat.
        qint64 previous = 0;
        for (const auto &x : sub.on(QStringLiteral("fabrica/linea-1/lectura"))) {
            const qint64 id = json(x.payload).value("id").toInteger();
            QCOMPARE(id, previous + 1);
            previous = id;
        }

        QCOMPARE(boxes.count(), 0);
        // Disconnected: the image says so at once.
        s.disconnectPort();
        // An empty object also reads as not connected, but earlier live messages showed it
        // connected, so only a new message can end the wait.
        QVERIFY(sub.waitFor([&](const Messages &m) { return !vivo(m).value("conectado").toBool(); },
                            5000));

        // Nothing carries the password; nothing but the station's own topics.
        for (const auto &x : sub.messages()) {
            QVERIFY(!x.payload.contains("no-se-publica"));
            QVERIFY(x.topic.startsWith("fabrica/linea-1/"));
        }
        QCOMPARE(boxes.count(), 0);

        // The broker goes away: the station says so once, no box.
        broker.stop();
        // The station shows the broker's loss without a message box; the reason must not be empty.
        QTRY_COMPARE_WITH_TIMEOUT(state, QString("Planta: sin enlace"), 5000);
        QVERIFY(shown);
        QVERIFY(!reason.isEmpty());
        QTest::qWait(3000); // a few failed attempts
        // Failed reconnection attempts during the wait add no outages: one loss of the broker
        // counts as one.
        QCOMPARE(s.plant().status()->outages, 1);
        QCOMPARE(boxes.count(), 0);
    }
};

QTEST_MAIN(TstPlantStation)
#include "tst_plant_station.moc"
