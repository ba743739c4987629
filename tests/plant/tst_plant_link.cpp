// The plant link against a real mosquitto broker on 127.0.0.1: what reaches a
// real subscriber, store and forward across broker and program outages, the
// will after a kill, passwords and TLS, a broker that never answers.
#include "device/DeviceImage.h"
#include "display/DisplayCycle.h"
#include "display/PanelFormat.h"
#include "plant/AckedRows.h"
#include "plant/MqttClient.h"
#include "plant/PlantLink.h"
#include "plant/PlantPayloads.h"
#include "plant/PlantWorker.h"
#include "settings/ConfigFile.h"
#include "settings/PlantSettings.h"
#include "settings/Settings.h"
#include "tests/support/LogRows.h"
#include "tests/support/MqttBroker.h"
#include "tests/support/SmtpSink.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <csignal>

using namespace TestSupport;
using Messages = QList<MqttSubscriber::Message>;

namespace {

const qint64 kT0 = 1700000000; // rows' local times, as seconds

QJsonObject json(const QByteArray &payload) {
    return QJsonDocument::fromJson(payload).object();
}

PlantSettings plainSettings(int port, const QString &station = QStringLiteral("norte-1")) {
    PlantSettings s;
    s.Habilitado = true;
    s.Servidor = QStringLiteral("127.0.0.1");
    s.Puerto = port;
    s.Estacion = station;
    return s;
}

PlantWorker::Options fastOptions(const PlantSettings &s, const QString &db) {
    PlantWorker::Options o;
    o.settings = s;
    o.databasePath = db;
    o.firstRetryMs = 200;
    o.lastRetryMs = 1000;
    o.answerTimeoutMs = 1500;
    o.rowPollMs = 50;
    return o;
}

// The ids of the row messages on a topic, in the order they came.
QList<qint64> idsOn(MqttSubscriber &sub, const QString &topic) {
    QList<qint64> ids;
    for (const auto &m : sub.on(topic))
        ids.append(json(m.payload).value(QStringLiteral("id")).toInteger());
    return ids;
}

// Every id 1..last came, each new id in increasing order (a repeat of an
// older one is allowed after a reconnection).
bool everyRowInOrder(const QList<qint64> &ids, qint64 last, QString &why) {
    qint64 highest = 0;
    for (qint64 id : ids) {
        if (id > highest + 1) {
            why = QStringLiteral("row %1 skipped before %2").arg(highest + 1).arg(id);
            return false;
        }
        highest = std::max(highest, id);
    }
    if (highest != last) {
        why = QStringLiteral("highest %1 of %2").arg(highest).arg(last);
        return false;
    }
    return true;
}

bool waitState(PlantWorker &w, PlantWorker::State state, int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        if (w.status().state == state)
            return true;
        QTest::qWait(20);
    }
    return w.status().state == state;
}

} // namespace

class TestPlantLink : public QObject {
    Q_OBJECT
private slots:
    void settingsAndPayloads();
    void ackedRowsFile();
    void forwardsAcrossBrokerOutage();
    void resumesAfterProgramRestart();
    void liveImageFromTheWindow();
    void liveValuesAsThePanelsShowThem();
    void passwordAndProbe();
    void tlsVerifiesTheBroker();
    void willAfterKill();
    void stalledBrokerNeverHoldsTheWindow();
};

void TestPlantLink::settingsAndPayloads() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Config.ini"));
    {
        // Nothing stored: off, default port and prefix, the host's name.
        ConfigFile config(path);
        const PlantSettings s = Settings::read(config, dir.path()).Plant;
        QVERIFY(!s.Habilitado);
        QCOMPARE(s.port(), 1883);
        QCOMPARE(s.Prefijo, QStringLiteral("korvane"));
        QVERIFY(PlantSettings::validStation(s.station()));
    }
    {
        // Only 1 is on; a prefix that would reach the topic's structure falls
        // back; a station name the link cannot use is kept, and said so.
        writeFile(path,
                  "[Planta]\nHabilitado=si\nTLS=1\nEstacion=a/#\nPrefijo=x/+\nPuerto=99999\n");
        ConfigFile config(path);
        const PlantSettings s = Settings::read(config, dir.path()).Plant;
        QVERIFY(!s.Habilitado);
        QVERIFY(s.TLS);
        QCOMPARE(s.port(), 8883);
        QCOMPARE(s.Estacion, QStringLiteral("a/#"));
        QCOMPARE(s.invalidReason(),
                 QStringLiteral("El nombre de la estacion solo admite letras, digitos, - y _"));
        QCOMPARE(s.Prefijo, QStringLiteral("korvane"));
    }
    {
        // Written and read back unchanged, keys of other sections untouched.
        writeFile(path, "[Alarmas]\nAlarma1=1\n");
        ConfigFile config(path);
        PlantSettings s = plainSettings(1884, QStringLiteral("sur_2"));
        s.Usuario = QStringLiteral("operador");
        s.Clave = QStringLiteral("c=l;a#ve");
        s.SinCifrar = true;
        s.Prefijo = QStringLiteral("planta/linea-3");
        Settings all;
        all.Plant = s;
        QList<ConfigFile::Entry> entries = all.entries(all);
        entries.removeIf([](const ConfigFile::Entry &e) { return e.section != "Planta"; });
        config.writeAll(entries);
        QCOMPARE(Settings::read(config, dir.path()).Plant, s);
        QCOMPARE(config.readInteger(QStringLiteral("Alarmas"), QStringLiteral("Alarma1"), 0), 1);
        QVERIFY(s.invalidReason().isEmpty());
        s.Estacion = QStringLiteral("sur 2");
        QVERIFY(!s.invalidReason().isEmpty());
        s.Estacion.clear();
        s.Servidor.clear();
        QVERIFY(!s.invalidReason().isEmpty());
    }

    // A stored local time goes out with its UTC twin; a row without a date
    // still goes out, its ts null.
    const QJsonObject row =
        json(PlantPayloads::lectura(7, QStringLiteral("2024-03-01 10:00:00"), {true, false, true},
                                    {5, 128, 0, std::nullopt, 200, 1}));
    QCOMPARE(row.value("id").toInteger(), 7);
    QCOMPARE(row.value("fecha").toString(), QStringLiteral("2024-03-01 10:00:00"));
    const QDateTime local(QDate(2024, 3, 1), QTime(10, 0));
    QCOMPARE(row.value("ts").toString(), local.toUTC().toString(Qt::ISODate));
    QCOMPARE(row.value("entradas").toArray().size(), 16);
    QCOMPARE(row.value("entradas").toArray().at(2).toInt(), 1);
    QCOMPARE(row.value("entradas").toArray().at(1).toInt(), 0);
    QVERIFY(row.value("palabras").toArray().at(3).isNull());
    QCOMPARE(row.value("palabras").toArray().at(4).toInt(), 200);
    const QJsonObject command = json(PlantPayloads::comando(3, QString(), {false, true}));
    QVERIFY(command.value("ts").isNull());
    QCOMPARE(command.value("salidas").toArray().size(), 8);
    QCOMPARE(command.value("salidas").toArray().at(1).toInt(), 1);
}

void TestPlantLink::ackedRowsFile() {
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("Korvane.db3"));
    QCOMPARE(AckedRows::pathFor(db), dir.filePath(QStringLiteral("Korvane.planta")));
    AckedRows a(AckedRows::pathFor(db));
    a.load();
    QCOMPARE(a.lectura, 0);
    a.lectura = 86400;
    a.escritura = 12;
    QVERIFY(a.save());
    AckedRows b(a.path());
    b.load();
    QCOMPARE(b.lectura, 86400);
    QCOMPARE(b.escritura, 12);
    // A damaged file counts as nothing sent: rows go again, none is skipped.
    writeFile(a.path(), "Lectura=abc\nEscritura=-5\n");
    b.load();
    QCOMPARE(b.lectura, 0);
    QCOMPARE(b.escritura, 0);
    // A folder that refuses the file: reported, and nothing is pretended.
    AckedRows c(dir.filePath(QStringLiteral("no/such/dir/Korvane.planta")));
    c.lectura = 1;
    QVERIFY(!c.save());
    QVERIFY(!c.errorString().isEmpty());
}

void TestPlantLink::forwardsAcrossBrokerOutage() {
    MqttBroker broker;
    QVERIFY2(broker.start(), qPrintable(broker.error()));
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("Korvane.db3"));
    LogRows rows(db);
    for (int i = 0; i < 50; ++i)
        rows.add(kT0 + i, quint16(i), {i, 2, 3, 4});
    rows.addCommand(kT0, 3);

    MqttSubscriber sub(broker.port(), QStringLiteral("korvane/norte-1/#"),
                       {"-c", "-i", "tst-sub-outage"});
    QVERIFY(sub.waitSubscribed(QStringLiteral("korvane/norte-1/prueba")));
    PlantWorker worker(fastOptions(plainSettings(broker.port()), db));
    const QString lectura = QStringLiteral("korvane/norte-1/lectura");
    QVERIFY(sub.waitFor([&](const Messages &) { return idsOn(sub, lectura).size() >= 50; }, 10000));
    QCOMPARE(idsOn(sub, lectura).first(), 1);
    const auto estado = sub.on(QStringLiteral("korvane/norte-1/estado"));
    QVERIFY(!estado.isEmpty());
    QCOMPARE(json(estado.last().payload).value("estado").toString(), QStringLiteral("en linea"));
    QCOMPARE(json(estado.last().payload).value("version").toString(), QStringLiteral("1.2.0"));
    QVERIFY(sub.waitFor(
        [&](const Messages &) {
            return !sub.on(QStringLiteral("korvane/norte-1/comando")).isEmpty();
        },
        5000));
    const QJsonObject cmd = json(sub.on(QStringLiteral("korvane/norte-1/comando")).first().payload);
    QCOMPARE(cmd.value("salidas").toArray().at(2).toInt(), 1);

    // The broker goes away while the logger goes on storing rows.
    broker.stop();
    QVERIFY(waitState(worker, PlantWorker::State::Down, 5000));
    const int outages = worker.status().outages;
    rows.begin();
    for (int i = 50; i < 3000; ++i)
        rows.add(kT0 + i, quint16(i), {i % 256, 2, 3, 4});
    rows.commit();
    QTest::qWait(1500); // a few failed attempts: still one outage
    QCOMPARE(worker.status().outages, outages);
    QVERIFY(!worker.status().reason.isEmpty());

    QVERIFY2(broker.start(), qPrintable(broker.error()));
    QString why;
    QVERIFY2(sub.waitFor(
                 [&](const Messages &) { return everyRowInOrder(idsOn(sub, lectura), 3000, why); },
                 30000),
             qPrintable(why));
    QVERIFY(waitState(worker, PlantWorker::State::Online, 5000));
    QElapsedTimer t;
    t.start();
    while (worker.status().ackedLectura != 3000 && t.elapsed() < 5000)
        QTest::qWait(50);
    QCOMPARE(worker.status().ackedLectura, 3000);
    QCOMPARE(worker.status().ackedEscritura, 1);
}

void TestPlantLink::resumesAfterProgramRestart() {
    MqttBroker broker;
    QVERIFY2(broker.start(), qPrintable(broker.error()));
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("Korvane.db3"));
    const QString lectura = QStringLiteral("korvane/norte-1/lectura");
    auto rows = std::make_unique<LogRows>(db);
    for (int i = 0; i < 20; ++i)
        rows->add(kT0 + i, 0, {1, 2, 3, 4});
    {
        PlantWorker first(fastOptions(plainSettings(broker.port()), db));
        QElapsedTimer t;
        t.start();
        while (first.status().ackedLectura != 20 && t.elapsed() < 10000)
            QTest::qWait(50);
        QCOMPARE(first.status().ackedLectura, 20);
        first.stop(3000); // as the program does when it closes
    }
    // Stopped cleanly: the retained state says so.
    {
        MqttSubscriber late(broker.port(), QStringLiteral("korvane/norte-1/estado"));
        QVERIFY(late.waitFor([](const Messages &m) { return !m.isEmpty(); }, 5000));
        QCOMPARE(json(late.messages().last().payload).value("estado").toString(),
                 QStringLiteral("fuera de linea"));
        QVERIFY(late.messages().last().retained);
    }

    for (int i = 20; i < 30; ++i)
        rows->add(kT0 + i, 0, {1, 2, 3, 4});
    MqttSubscriber sub(broker.port(), lectura);
    QTest::qWait(300);
    {
        PlantWorker second(fastOptions(plainSettings(broker.port()), db));
        QVERIFY(
            sub.waitFor([&](const Messages &) { return idsOn(sub, lectura).size() >= 10; }, 10000));
        // Only what the broker had not acknowledged.
        QCOMPARE(idsOn(sub, lectura).first(), 21);
        QCOMPARE(idsOn(sub, lectura).last(), 30);
        second.stop(3000);
    }

    // A log made afresh starts its rowids again: its rows are not taken for
    // rows already sent.
    rows.reset();
    rows = std::make_unique<LogRows>(db);
    for (int i = 0; i < 5; ++i)
        rows->add(kT0 + 100 + i, 0, {9, 9, 9, 9});
    MqttSubscriber fresh(broker.port(), lectura);
    QTest::qWait(300);
    PlantWorker third(fastOptions(plainSettings(broker.port()), db));
    QVERIFY(
        fresh.waitFor([&](const Messages &) { return idsOn(fresh, lectura).size() >= 5; }, 10000));
    QCOMPARE(idsOn(fresh, lectura), QList<qint64>({1, 2, 3, 4, 5}));
}

void TestPlantLink::liveImageFromTheWindow() {
    MqttBroker broker;
    QVERIFY2(broker.start(), qPrintable(broker.error()));
    QTemporaryDir dir;
    PlantLink link;
    PlantWorker::Options o = fastOptions({}, {});
    link.setOptions(o);
    link.configure(plainSettings(broker.port()), dir.filePath(QStringLiteral("none.db3")));
    QVERIFY(link.running());

    PlantPayloads::Live live;
    live.conectado = true;
    live.entradas[15] = 1;
    live.palabras = {0, 128, 100, 0, 0, 0};
    live.valores.push_back({1, QStringLiteral("Panel 1"), 240.0, QStringLiteral("bar")});
    live.valores.push_back({2, QStringLiteral("Panel 2"), std::nullopt, QStringLiteral("C")});
    link.showLive(live);
    // Changes within the second wait for it; the last one goes out.
    live.sinRespuesta = true;
    link.showLive(live);
    live.sinRespuesta = false;
    live.palabras[1] = 0;
    live.entradas[15] = 0;
    link.showLive(live);

    MqttSubscriber sub(broker.port(), QStringLiteral("korvane/norte-1/vivo"));
    QVERIFY(sub.waitFor(
        [&](const Messages &m) {
            return !m.isEmpty() && json(m.last().payload).value("palabras").toArray().at(1) == 0;
        },
        8000));
    const MqttSubscriber::Message last = sub.messages().last();
    const QJsonObject v = json(last.payload);
    QVERIFY(v.value("conectado").toBool());
    QVERIFY(!v.value("sin_respuesta").toBool());
    QCOMPARE(v.value("entradas").toArray().size(), 16);
    QCOMPARE(v.value("palabras").toArray().size(), 6);
    QCOMPARE(v.value("valores").toArray().size(), 2);
    QCOMPARE(v.value("valores").toArray().at(0).toObject().value("valor").toDouble(), 240.0);
    QVERIFY(v.value("valores").toArray().at(1).toObject().value("valor").isNull());
    QVERIFY(QDateTime::fromString(v.value("ts").toString(), Qt::ISODateWithMs).isValid());
    QVERIFY(v.value("ts").toString().endsWith(u'Z'));

    // The same image again publishes nothing; a retained copy awaits new
    // subscribers.
    const int before = int(sub.messages().size());
    link.showLive(live);
    QTest::qWait(1500);
    QCOMPARE(int(sub.messages().size()), before);
    MqttSubscriber late(broker.port(), QStringLiteral("korvane/norte-1/vivo"));
    QVERIFY(late.waitFor([](const Messages &m) { return !m.isEmpty(); }, 5000));
    QVERIFY(late.messages().first().retained);
    QCOMPARE(late.messages().first().payload, last.payload);

    // New settings restart the link without waiting for the old one; its
    // goodbye still comes before the new greeting.
    PlantSettings other = plainSettings(broker.port());
    other.Usuario = QStringLiteral("otro");
    other.SinCifrar = true;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer t;
        t.start();
        link.configure(i % 2 ? plainSettings(broker.port()) : other,
                       dir.filePath(QStringLiteral("none.db3")));
        QVERIFY(t.elapsed() < 100);
    }
    QTRY_VERIFY_WITH_TIMEOUT(link.status()->state == PlantWorker::State::Online, 10000);
    QTest::qWait(500);
    MqttSubscriber state(broker.port(), QStringLiteral("korvane/norte-1/estado"));
    QVERIFY(state.waitFor([](const Messages &m) { return !m.isEmpty(); }, 5000));
    QCOMPARE(json(state.messages().last().payload).value("estado").toString(),
             QStringLiteral("en linea"));

    // A station name the link cannot use, in a hand-edited file, does not
    // become the host's name (two stations could then share one client id):
    // the link stays down and says why until the name is mended.
    const QString ini = dir.filePath(QStringLiteral("Config.ini"));
    writeFile(ini, "[Planta]\nHabilitado=1\nServidor=127.0.0.1\nPuerto=" +
                       QByteArray::number(broker.port()) + "\nEstacion=linea 3\n");
    link.configure(Settings::read(ConfigFile(ini), dir.path()).Plant,
                   dir.filePath(QStringLiteral("none.db3")));
    QTest::qWait(1500);
    QCOMPARE(link.status()->state, PlantWorker::State::Down);
    QCOMPARE(link.status()->reason,
             QStringLiteral("El nombre de la estacion solo admite letras, digitos, - y _"));

    // Switched off: the link stops; the same settings again do not restart it.
    PlantSettings off = plainSettings(broker.port());
    off.Habilitado = false;
    link.configure(off, dir.filePath(QStringLiteral("none.db3")));
    QVERIFY(!link.running());
}

// What goes out in "valor" is what the panel shows: the number as rounded
// on the panel, and null whenever the panel shows no number.
void TestPlantLink::liveValuesAsThePanelsShowThem() {
    struct Surface : DisplaySurface {
        std::array<QString, 4> caption;
        bool iconEnabled(int) const override { return false; }
        void setIconPicture(int, const QPixmap &) override {}
        void showPanel(int p, const PanelReading &r, const QString &unit) override {
            caption[p - 1] = PanelFormat::caption(r, unit, u'.');
        }
    } surface;
    RuntimeSettings settings;
    DeviceImage image;
    DisplayCycle display(settings, image, surface, nullptr);
    settings.Panels[0] = {"Si", 2, 1, 1000, 0, "bar", 0, 0};
    settings.Panels[1] = {"Si", 1, 5, 2, -10, "C", 0, 0};
    settings.Panels[2] = {"Si", 0, 1, 0, 0, "V", 0, 0}; // B = 0 from the start
    settings.Panels[3] = {"Si", 0, 1, 1, 0, "A", 0, 0};
    image.regs = {0, 0, 1005, 100, 9, 0}; // 1005 / 1000 is 1.00499999... in binary
    auto valores = [&] {
        display.Reloj_Graficos.start();
        display.Reloj_GraficosTimer();
        std::vector<std::optional<double>> v;
        for (const auto &x : PlantLink::liveOf(settings, image, display, true, false).valores)
            v.push_back(x.valor);
        return v;
    };
    std::vector<std::optional<double>> v = valores();
    QCOMPARE(surface.caption[0], QString("1.01 bar"));
    QCOMPARE(v[0], std::optional<double>(1.01));
    QCOMPARE(v[1], std::optional<double>(240.0));
    QCOMPARE(surface.caption[2], QString("Error B=0 V"));
    QCOMPARE(v[2], std::nullopt);
    QCOMPARE(surface.caption[3], QString("-- A"));
    QCOMPARE(v[3], std::nullopt);
    // The divisor set to 0 by hand: the panel shows no number, nor does
    // the plant get the last one.
    settings.Panels[1].B = 0;
    v = valores();
    QCOMPARE(surface.caption[1], QString("Error B=0 C"));
    QCOMPARE(v[1], std::nullopt);
}

void TestPlantLink::passwordAndProbe() {
    MqttBroker broker({QStringLiteral("estacion"), QStringLiteral("s3creta!"), false});
    QVERIFY2(broker.start(), qPrintable(broker.error()));
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("Korvane.db3"));
    LogRows rows(db);
    rows.add(kT0, 1, {1, 2, 3, 4});

    // Without TLS the user and the password stay at the station unless the
    // operator chose otherwise: the broker never hears from it, the test
    // and the link say why.
    const QString inClearText =
        QStringLiteral("El usuario y la clave solo se envian con TLS: active \"Conexion segura "
                       "(TLS)\" o marque \"Enviar usuario y clave sin cifrar\"");
    PlantSettings inClear = plainSettings(broker.port());
    inClear.Usuario = QStringLiteral("estacion");
    inClear.Clave = QStringLiteral("s3creta!");
    const MqttClient::ProbeResult held = MqttClient::probe(inClear, 5000);
    PlantWorker::Status heldStatus;
    {
        PlantWorker w(fastOptions(inClear, db));
        QTest::qWait(1500); // a few attempts
        heldStatus = w.status();
        w.stop(3000);
    }
    // The password is right: had the station logged in, the broker would
    // name it ("as korvane-norte-1 (..., u'estacion')").
    QVERIFY2(!broker.log().contains("korvane-") && !broker.log().contains("estacion"),
             broker.log().constData());
    QVERIFY(!held.ok);
    QCOMPARE(held.text, inClearText);
    QCOMPARE(heldStatus.state, PlantWorker::State::Down);
    QCOMPARE(heldStatus.reason, inClearText);
    QCOMPARE(heldStatus.outages, 1);

    PlantSettings wrong = inClear;
    wrong.SinCifrar = true; // the operator's explicit choice
    wrong.Clave = QStringLiteral("mala-clave-123");
    const MqttClient::ProbeResult refused = MqttClient::probe(wrong, 5000);
    QVERIFY(!refused.ok);
    QCOMPARE(refused.text, QStringLiteral("El servidor rechazo el usuario o la clave"));
    {
        PlantWorker w(fastOptions(wrong, db));
        QVERIFY(waitState(w, PlantWorker::State::Down, 5000));
        QTest::qWait(2000);
        const PlantWorker::Status s = w.status();
        QCOMPARE(s.outages, 1);
        QCOMPARE(s.reason, QStringLiteral("El servidor rechazo el usuario o la clave"));
        QVERIFY(!s.reason.contains(wrong.Clave));
        QCOMPARE(s.ackedLectura, 0);
        w.stop(3000);
    }

    PlantSettings right = wrong;
    right.Clave = QStringLiteral("s3creta!");
    const MqttClient::ProbeResult ok = MqttClient::probe(right, 5000);
    QVERIFY2(ok.ok, qPrintable(ok.text));
    QVERIFY(ok.text.startsWith(QStringLiteral("Conexion correcta")));
    PlantWorker w(fastOptions(right, db));
    QVERIFY(waitState(w, PlantWorker::State::Online, 5000));

    // Nobody listening, and no server named at all.
    PlantSettings nobody = plainSettings(deadPort());
    const MqttClient::ProbeResult dead = MqttClient::probe(nobody, 3000);
    QVERIFY(!dead.ok);
    QVERIFY2(dead.text.startsWith(QStringLiteral("No se puede conectar con el servidor")),
             qPrintable(dead.text));
    nobody.Servidor.clear();
    QCOMPARE(MqttClient::probe(nobody, 1000).text,
             QStringLiteral("Falta el servidor de la planta"));
}

void TestPlantLink::tlsVerifiesTheBroker() {
    MqttBroker broker({{}, {}, true});
    QVERIFY2(broker.start(), qPrintable(broker.error()));
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("Korvane.db3"));
    LogRows rows(db);
    for (int i = 0; i < 10; ++i)
        rows.add(kT0 + i, 1, {1, 2, 3, 4});

    PlantSettings s = plainSettings(broker.port());
    s.Servidor = QStringLiteral("localhost");
    s.TLS = true;
    s.CA = broker.otherCaFile();
    const MqttClient::ProbeResult refused = MqttClient::probe(s, 5000);
    QVERIFY(!refused.ok);
    {
        PlantWorker w(fastOptions(s, db));
        QVERIFY(waitState(w, PlantWorker::State::Down, 8000));
        QTest::qWait(1500);
        QCOMPARE(w.status().state, PlantWorker::State::Down);
        QCOMPARE(w.status().ackedLectura, 0);
        QCOMPARE(w.status().outages, 1);
    }
    // A CA file that is not there is said so.
    s.CA = dir.filePath(QStringLiteral("missing.crt"));
    QVERIFY(MqttClient::probe(s, 2000).text.contains(QStringLiteral("certificado CA")));

    s.CA = broker.caFile();
    const MqttClient::ProbeResult ok = MqttClient::probe(s, 5000);
    QVERIFY2(ok.ok, qPrintable(ok.text));
    PlantWorker w(fastOptions(s, db));
    QElapsedTimer t;
    t.start();
    while (w.status().ackedLectura != 10 && t.elapsed() < 10000)
        QTest::qWait(50);
    QCOMPARE(w.status().ackedLectura, 10);
}

// The program killed outright: the broker tells the consumers with the will.
void TestPlantLink::willAfterKill() {
    MqttBroker broker;
    QVERIFY2(broker.start(), qPrintable(broker.error()));
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("Korvane.db3"));
    { LogRows rows(db); }
    MqttSubscriber sub(broker.port(), QStringLiteral("korvane/norte-1/estado"));
    QTest::qWait(300);

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KORVANE_PLANT_CHILD"), QString::number(broker.port()) + u' ' + db);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForStarted(5000));
    auto lastEstado = [&](const Messages &m) {
        return m.isEmpty() ? QString() : json(m.last().payload).value("estado").toString();
    };
    QVERIFY(sub.waitFor([&](const Messages &m) { return lastEstado(m) == "en linea"; }, 10000));
    ::kill(pid_t(child.processId()), SIGKILL);
    child.waitForFinished(5000);
    // Within one and a half keep-alive periods.
    QVERIFY(
        sub.waitFor([&](const Messages &m) { return lastEstado(m) == "fuera de linea"; }, 20000));
}

void TestPlantLink::stalledBrokerNeverHoldsTheWindow() {
    // Accepts the connection (the kernel does it) and never says a word.
    StallingServer stall;
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("Korvane.db3"));
    LogRows rows(db);
    rows.add(kT0, 1, {1, 2, 3, 4});

    PlantLink link;
    PlantWorker::Options o = fastOptions({}, {});
    o.answerTimeoutMs = 1000;
    link.setOptions(o);
    QList<QPair<PlantWorker::State, QString>> changes;
    connect(&link, &PlantLink::stateChanged, this, [&](PlantWorker::State s, const QString &r) {
        changes.append({s, r});
    });

    // A 10 ms tick on the window thread, as the poll's timers are.
    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = 0;
    qint64 worstGap = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    connect(&tick, &QTimer::timeout, this, [&] {
        const qint64 now = clock.elapsed();
        worstGap = std::max(worstGap, now - lastTick);
        lastTick = now;
    });
    tick.start(10);
    link.configure(plainSettings(stall.port()), db);
    for (int i = 0; i < 50; ++i) {
        PlantPayloads::Live live;
        live.palabras[0] = i;
        link.showLive(live);
        QTest::qWait(100);
    }
    const PlantWorker::Status s = *link.status();
    QCOMPARE(s.state, PlantWorker::State::Down);
    QVERIFY2(s.reason.contains(QStringLiteral("no responde")), qPrintable(s.reason));
    QCOMPARE(s.outages, 1);
    QCOMPARE(s.ackedLectura, 0);
    // One report of the outage, however many attempts failed.
    int downs = 0;
    for (const auto &c : changes)
        downs += c.first == PlantWorker::State::Down ? 1 : 0;
    QCOMPARE(downs, 1);
    // The window's tick went on (a generous bound: the machine is shared).
    QVERIFY2(worstGap < 500, qPrintable(QString::number(worstGap)));
    QElapsedTimer stopping;
    stopping.start();
    link.shutdown(300);
    QVERIFY(stopping.elapsed() < 1000);
}

// The child of willAfterKill: a link that runs until it is killed.
static int plantChild(const QString &spec) {
    const int space = spec.indexOf(u' ');
    PlantWorker worker(fastOptions(plainSettings(spec.left(space).toInt()), spec.mid(space + 1)));
    QTest::qWait(60000);
    return 0;
}

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    const QString child = qEnvironmentVariable("KORVANE_PLANT_CHILD");
    if (!child.isEmpty())
        return plantChild(child);
    TestPlantLink t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_plant_link.moc"
