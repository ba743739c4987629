/*
 * The trend window. The date pickers, range buttons and the plot's own zoom and pan choose a view.
 * requestLoad sends a TrendRequest for that view to a TrendLoader, and its loaded signal reaches
 * onLoaded, which applies scaling, data and status text. A one-second timer keeps a view ending
 * near the present following it. New rows, zooming, typing or resizing restart a 150 ms
 * single-shot timer, so several quick changes give one load. The same view feeds CSV exports run
 * by a CsvExportTask, a PNG picture, and printing or a PDF, both drawn by paintSheet.
 */
#include "trends/TFTendencias.h"

#include "common/AppInfo.h"
#include "common/MessageBoxes.h"
#include "common/PdfCheck.h"
#include "common/PixelFont.h"
#include "common/SafeWrite.h"
#include "settings/Settings.h"
#include "trends/CsvExport.h"
#include "trends/DateTimeField.h"
#include "trends/TrendPlot.h"
#include "trends/TrendSeries.h"
#include "trends/TrendTime.h"

#include <QBuffer>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProgressDialog>
#include <QPushButton>
#include <QSysInfo>
#include <QVBoxLayout>

namespace {

// Height of the title lines above the plot in a picture or on paper.
constexpr int kSheetHeader = 84;

// Takes the first character of the locale's separator, falling back to '.', for the plot's and the
// CSV's scaled values.
QChar operatorDecimalPoint() {
    const QString point = QLocale().decimalPoint();
    return point.isEmpty() ? QChar(u'.') : point.at(0);
}

// Local time to the minute, used in suggested file names.
QString stamp() {
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmm"));
}

// The suffix is added only when the name has none: "informe" becomes "informe.csv" while
// "informe.txt" stays. An empty path from a cancelled dialog stays empty, so callers can test it.
QString withSuffix(QString path, const QString &suffix) {
    if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty())
        path += u'.' + suffix;
    return path;
}

} // namespace

TFTendencias::TFTendencias(const RuntimeSettings &settings, QWidget *parent)
    : QWidget(parent, Qt::Window), m_settings(settings),
      m_loader(std::make_unique<TrendLoader>(settings.databasePath())) {
    setObjectName(QStringLiteral("FTendencias"));
    setWindowTitle(QStringLiteral("Tendencias"));
    m_lastDir = QDir::homePath();
    // choose() calls whatever function is stored here rather than the dialog directly.
    m_chooseFile = [this](const QString &caption, const QString &suggested, const QString &filter) {
        return QFileDialog::getSaveFileName(this, caption, suggested, filter);
    };
    createControls();

    // Zooming, panning, typing, new rows and resizes all restart this timer, so a burst of changes
    // ends in one requestLoad.
    m_reload.setSingleShot(true);
    m_reload.setInterval(150);
    connect(&m_reload, &QTimer::timeout, this, &TFTendencias::requestLoad);
    m_liveTimer.setInterval(1000);
    connect(&m_liveTimer, &QTimer::timeout, this, &TFTendencias::liveTick);
    connect(m_loader.get(), &TrendLoader::loaded, this, &TFTendencias::onLoaded);
    connect(m_loader.get(), &TrendLoader::newRows, this, [this] {
        if (m_live)
            m_reload.start();
    });

    applySeries();
    Grafico->setNotice(QStringLiteral("Cargando..."));
    // At construction the window is not yet visible, so requestLoad only sets m_loadWhenShown and
    // the first read waits for showEvent.
    showLast(86400);
    // Must follow showLast, since showRange clears m_opening.
    m_opening = true; // the last day, unless the log ended before it
    m_liveTimer.start();
}

TFTendencias::~TFTendencias() {
    m_liveTimer.stop();
    // The export task goes first; its destructor cancels and waits for its thread before the
    // loader is released.
    m_export.reset(); // calls off an export under way
    m_loader.reset();
}

void TFTendencias::createControls() {
    resize(1100, 760);
    setFont(pixelFont(QStringLiteral("Arial"), 12));
    auto *outer = new QVBoxLayout(this);

    auto button = [this](const QString &caption, const char *name) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        b->setCursor(Qt::PointingHandCursor);
        return b;
    };
    auto picker = [this](const char *name) {
        auto *e = new DateTimeField(this);
        e->setObjectName(QLatin1String(name));
        // Each picker's refusal reason is shown in the status label.
        connect(e, &DateTimeField::refusedText, this,
                [this](const QString &reason) { LblEstado->setText(reason); });
        return e;
    };

    auto *range = new QHBoxLayout;
    range->addWidget(new QLabel(QStringLiteral("Desde:"), this));
    Desde = picker("Desde");
    range->addWidget(Desde);
    range->addWidget(new QLabel(QStringLiteral("Hasta:"), this));
    Hasta = picker("Hasta");
    range->addWidget(Hasta);
    range->addSpacing(12);
    BtnHora = button(QStringLiteral("Última hora"), "BtnHora");
    BtnDia = button(QStringLiteral("Último día"), "BtnDia");
    BtnSemana = button(QStringLiteral("Última semana"), "BtnSemana");
    BtnTodo = button(QStringLiteral("Todo"), "BtnTodo");
    for (QPushButton *b : {BtnHora, BtnDia, BtnSemana, BtnTodo})
        range->addWidget(b);
    range->addSpacing(12);
    LblVivo = new QLabel(QStringLiteral("EN VIVO"), this);
    LblVivo->setObjectName(QStringLiteral("LblVivo"));
    LblVivo->setFont(pixelFont(QStringLiteral("Arial"), 12, true));
    LblVivo->setStyleSheet(QStringLiteral("color: rgb(0, 140, 0);"));
    LblVivo->setToolTip(QStringLiteral("El gráfico sigue los registros a medida que se guardan"));
    range->addWidget(LblVivo);
    range->addStretch();
    outer->addLayout(range);

    auto *actions = new QHBoxLayout;
    for (int k = 0; k < 4; ++k) {
        auto *c = new QCheckBox(this);
        c->setObjectName(QStringLiteral("ChkValor%1").arg(k + 1));
        c->setStyleSheet(QStringLiteral("QCheckBox { color: %1; font-weight: bold; }")
                             .arg(TrendPlot::seriesColour(k).darker(120).name()));
        connect(c, &QCheckBox::toggled, this,
                [this, k](bool on) { Grafico->setSeriesVisible(k, on); });
        ChkValor[size_t(k)] = c;
        actions->addWidget(c);
    }
    actions->addStretch();
    BtnExportar = button(QStringLiteral("Exportar CSV"), "BtnExportar");
    BtnExportarComandos = button(QStringLiteral("Exportar Comandos CSV"), "BtnExportarComandos");
    BtnImagen = button(QStringLiteral("Guardar Imagen"), "BtnImagen");
    BtnImprimir = button(QStringLiteral("Imprimir"), "BtnImprimir");
    BtnCerrar = button(QStringLiteral("Cerrar"), "BtnCerrar");
    for (QPushButton *b : {BtnExportar, BtnExportarComandos, BtnImagen, BtnImprimir, BtnCerrar})
        actions->addWidget(b);
    outer->addLayout(actions);

    Grafico = new TrendPlot(this);
    // The filter watches the plot's resizes, which change its column count; see eventFilter.
    Grafico->installEventFilter(this);
    outer->addWidget(Grafico, 1);

    auto *status = new QHBoxLayout;
    LblCursor = new QLabel(this);
    LblCursor->setObjectName(QStringLiteral("LblCursor"));
    LblCursor->setTextInteractionFlags(Qt::TextSelectableByMouse);
    LblEstado = new QLabel(this);
    LblEstado->setObjectName(QStringLiteral("LblEstado"));
    LblEstado->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Long states wrap instead of widening the window past the screen.
    for (QLabel *l : {LblCursor, LblEstado}) {
        l->setWordWrap(true);
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    status->addWidget(LblCursor, 2);
    status->addWidget(LblEstado, 1);
    outer->addLayout(status);

    connect(BtnHora, &QPushButton::clicked, this, &TFTendencias::BtnHoraClick);
    connect(BtnDia, &QPushButton::clicked, this, &TFTendencias::BtnDiaClick);
    connect(BtnSemana, &QPushButton::clicked, this, &TFTendencias::BtnSemanaClick);
    connect(BtnTodo, &QPushButton::clicked, this, &TFTendencias::BtnTodoClick);
    connect(BtnExportar, &QPushButton::clicked, this, &TFTendencias::BtnExportarClick);
    connect(BtnExportarComandos, &QPushButton::clicked, this,
            &TFTendencias::BtnExportarComandosClick);
    connect(BtnImagen, &QPushButton::clicked, this, &TFTendencias::BtnImagenClick);
    connect(BtnImprimir, &QPushButton::clicked, this, &TFTendencias::BtnImprimirClick);
    connect(BtnCerrar, &QPushButton::clicked, this, &QWidget::close);
    connect(Desde, &DateTimeField::dateTimeChanged, this, &TFTendencias::pickersChanged);
    connect(Hasta, &DateTimeField::dateTimeChanged, this, &TFTendencias::pickersChanged);
    // The plot's own zoom and pan come back here with reload true, which drops whole-log mode and
    // restarts the debounce timer.
    connect(Grafico, &TrendPlot::viewChanged, this,
            [this](qint64 from, qint64 to) { setView(from, to, true); });
    connect(Grafico, &TrendPlot::cursorMoved, LblCursor, &QLabel::setText);

    // Panels in use are shown; with none in use, all four.
    bool any = false;
    for (const auto &panel : m_settings.Panels)
        any = any || RuntimeSettings::isOn(panel.Enabled);
    for (int k = 0; k < 4; ++k) {
        // If no panel is enabled, all four series are shown; if only panel 2 is enabled, only
        // series 2 is.
        const bool on = !any || RuntimeSettings::isOn(m_settings.Panels[size_t(k)].Enabled);
        ChkValor[size_t(k)]->setChecked(on);
        Grafico->setSeriesVisible(k, on);
    }
}

// The panels' current scaling, read again at every load: the editor's save
// may have changed it.
void TFTendencias::applySeries() {
    const auto series = TrendSeries::fromSettings(m_settings);
    for (int k = 0; k < 4; ++k)
        ChkValor[size_t(k)]->setText(series[size_t(k)].label(k + 1));
    Grafico->setSeries(series, operatorDecimalPoint());
}

qint64 TFTendencias::viewFrom() const {
    return Grafico->viewFrom();
}

qint64 TFTendencias::viewTo() const {
    return Grafico->viewTo();
}

// A range the operator chose is read at once; zooming, panning and typing
// in the pickers wait a moment for the next change.
void TFTendencias::showRange(qint64 from, qint64 to) {
    // A chosen range cancels the opening redirect and whole-log mode. Stopping m_reload keeps a
    // pending timeout from issuing a second load for the same view.
    m_rangeNote.clear();
    m_opening = false;
    m_wholeLog = false;
    Grafico->resetValueZoom();
    setView(from, to, false);
    m_reload.stop();
    requestLoad();
}

void TFTendencias::showLast(qint64 seconds) {
    const qint64 now = TrendTime::now();
    // With now at N, showLast(3600) gives the view N-3600 to N, which setView marks live because
    // it ends at the present.
    showRange(now - seconds, now);
}

// The view is left as it is: the request asks for the whole log, and onLoaded then sets the view
// to the span the data reports.
void TFTendencias::showAll() {
    m_rangeNote.clear();
    Grafico->resetValueZoom();
    m_wholeLog = true;
    m_reload.stop();
    requestLoad();
}

void TFTendencias::setView(qint64 from, qint64 to, bool reload) {
    if (reload)
        m_wholeLog = false;
    Grafico->setView(from, to);
    // The pickers show the view read back from the plot, not the arguments.
    showPickers(Grafico->viewFrom(), Grafico->viewTo());
    const qint64 now = TrendTime::now();
    // The view counts as live when it ends within two pixel columns of now, with a floor of 5 s. A
    // day over 1000 columns gives 86 s columns and a 172 s margin; ten minutes over 1000 columns
    // gives 0 by integer division, so 5 s applies.
    const qint64 column = (Grafico->viewTo() - Grafico->viewFrom()) / Grafico->columns();
    m_live = Grafico->viewTo() >= now - std::max<qint64>(5, 2 * column);
    LblVivo->setVisible(m_live);
    if (reload)
        m_reload.start();
}

void TFTendencias::showPickers(qint64 from, qint64 to) {
    // Following the present, a picker the operator may be typing in is left alone.
    m_settingPickers = true;
    if (!m_following || !Desde->hasFocus())
        Desde->setDateTime(TrendTime::toDateTime(from));
    if (!m_following || !Hasta->hasFocus())
        Hasta->setDateTime(TrendTime::toDateTime(to));
    m_settingPickers = false;
}

void TFTendencias::pickersChanged() {
    if (m_settingPickers)
        return;
    m_rangeNote.clear();
    const qint64 from = TrendTime::fromDateTime(Desde->dateTime());
    const qint64 to = TrendTime::fromDateTime(Hasta->dateTime());
    // For example, moving Desde past Hasta leaves the view unchanged until the pair is valid
    // again.
    if (to <= from)
        return; // the operator is still typing
    m_wholeLog = false;
    Grafico->resetValueZoom();
    setView(from, to, true);
}

void TFTendencias::requestLoad() {
    // The plot's width is known once the window is laid out.
    if (!isVisible()) {
        m_loadWhenShown = true;
        return;
    }
    TrendRequest r;
    r.now = TrendTime::now();
    r.wholeLog = m_wholeLog;
    r.from = Grafico->viewFrom();
    r.to = Grafico->viewTo();
    r.columns = Grafico->columns();
    // liveTick and eventFilter compare against these two to decide when the next read is due.
    m_loadedFrom = r.from;
    m_loadedColumns = r.columns;
    LblEstado->setText(QStringLiteral("Cargando..."));
    m_loader->request(r);
}

void TFTendencias::onLoaded(std::shared_ptr<const TrendData> data) {
    // Opening on a log that stopped before the last day: its own last day
    // is shown rather than an empty one, and the window says so.
    const bool opening = std::exchange(m_opening, false);
    if (opening && data->error.isEmpty() && data->empty() && data->before) {
        const qint64 last = data->before->t;
        // For a last record at time L the view becomes L+60-86400 to L+60, a day ending a minute
        // after it. The note is set after showRange because showRange clears it.
        showRange(last + 60 - 86400, last + 60);
        m_rangeNote = QStringLiteral("El registro más reciente es del ") +
                      TrendTime::toDateTime(last).toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) +
                      QStringLiteral(": se muestra su último día. ");
        return; // the read of that day follows
    }
    applySeries();
    Grafico->setNotice(QString());
    if (m_wholeLog && data->error.isEmpty()) {
        // Cleared first so liveTick runs again. m_loadedFrom takes the data's start so the live
        // column check measures from the shown view.
        m_wholeLog = false;
        Grafico->setView(data->from, data->to);
        m_loadedFrom = data->from;
        setView(data->from, data->to, false);
    }
    Grafico->setData(data);

    QString state;
    // After an error only "Sin datos" is shown. Otherwise the row count is followed by a note
    // saying whether the rows are minute or hour summaries or thinned to the plot's width.
    if (!data->error.isEmpty()) {
        state = QStringLiteral("Sin datos");
    } else {
        state = QLocale().toString(data->rows) +
                (data->rows == 1 ? QStringLiteral(" registro") : QStringLiteral(" registros"));
        if (data->source == TrendData::Source::Minutes)
            state += QStringLiteral(" (resumen por minuto)");
        else if (data->source == TrendData::Source::Hours)
            state += QStringLiteral(" (resumen por hora)");
        else if (!data->exact)
            state += QStringLiteral(" (reducidos al ancho del gráfico)");
        if (!data->summaryAvailable)
            state += QStringLiteral(" - base sin resumen: los rangos largos cargan más lento");
    }
    LblEstado->setText(m_rangeNote + state);
    emit loaded();
}

void TFTendencias::liveTick() {
    // A whole-log view stays fixed. Otherwise the span is kept and the view is slid so it ends at
    // now.
    if (!m_live || m_wholeLog)
        return;
    const qint64 now = TrendTime::now();
    const qint64 span = Grafico->viewTo() - Grafico->viewFrom();
    if (Grafico->viewTo() != now) {
        // m_following makes showPickers skip a focused picker, so the seconds ticking by do not
        // overwrite what the operator is typing.
        m_following = true;
        setView(now - span, now, false);
        m_following = false;
    }
    // New rows found here come back through newRows, which restarts the debounce timer while live.
    m_loader->checkForNewRows();
    // Each pixel column the view moved on is read again, so the held values
    // reach the present even when nothing is stored.
    const double column = double(span) / std::max(1, m_loadedColumns);
    // For a day over 1000 columns (86.4 s each), this re-reads roughly every 87 ticks if the
    // loader is idle.
    if (!m_loader->busy() && double(Grafico->viewFrom() - m_loadedFrom) >= column)
        requestLoad();
}

QString TFTendencias::choose(const QString &caption, const QString &name, const QString &filter) {
    const QString path = m_chooseFile(caption, m_lastDir + u'/' + name, filter);
    // A cancelled dialog leaves m_lastDir as it was; an accepted one makes its folder the next
    // starting point.
    if (!path.isEmpty())
        m_lastDir = QFileInfo(path).absolutePath();
    return path;
}

void TFTendencias::BtnExportarClick() {
    exportLog(false);
}

void TFTendencias::BtnExportarComandosClick() {
    exportLog(true);
}

void TFTendencias::exportLog(bool commands) {
    // Only one export at a time: while one runs, both export buttons are also disabled.
    if (m_export && m_export->running())
        return;
    const QString target =
        withSuffix(choose(commands ? QStringLiteral("Exportar registro de comandos")
                                   : QStringLiteral("Exportar registros"),
                          (commands ? QStringLiteral("Comandos_") : QStringLiteral("Registros_")) +
                              stamp() + QStringLiteral(".csv"),
                          QStringLiteral("Archivos CSV (*.csv)")),
                   QStringLiteral("csv"));
    // An empty target means the dialog was cancelled.
    if (target.isEmpty())
        return;
    CsvJob job;
    job.log = commands ? CsvJob::Log::Escritura : CsvJob::Log::Lectura;
    job.databasePath = m_settings.databasePath();
    job.target = target;
    // The job copies the view and scaling as they are now, so changing the view during the export
    // does not change what is written.
    job.from = Grafico->viewFrom();
    job.to = Grafico->viewTo();
    job.series = TrendSeries::fromSettings(m_settings);
    job.decimalPoint = operatorDecimalPoint();

    // Replacing the pointer destroys any earlier, finished task.
    m_export = std::make_unique<CsvExportTask>(job);
    // Not modal: a modal progress window runs the event loop inside
    // setValue(), and the export's own "finished" would then close it in the
    // middle of the progress handler. The export buttons wait instead.
    auto *progress = new QProgressDialog(QStringLiteral("Exportando registros..."),
                                         QStringLiteral("Cancelar"), 0, 1000, this);
    m_progress = progress;
    progress->setObjectName(QStringLiteral("Progreso"));
    progress->setWindowTitle(QStringLiteral("Exportar CSV"));
    progress->setWindowModality(Qt::NonModal);
    progress->setMinimumDuration(300);
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    progress->setAttribute(Qt::WA_DeleteOnClose);
    BtnExportar->setEnabled(false);
    BtnExportarComandos->setEnabled(false);
    connect(progress, &QProgressDialog::canceled, m_export.get(), &CsvExportTask::cancel);
    connect(m_export.get(), &CsvExportTask::progress, this, [this](qint64 rows, int permille) {
        // The dialog may already be closed and deleted; the null check guards against that.
        if (!m_progress)
            return;
        m_progress->setLabelText(
            QStringLiteral("Exportando registros... %1 filas").arg(QLocale().toString(rows)));
        m_progress->setValue(permille);
    });
    connect(m_export.get(), &CsvExportTask::finished, this, [this](const CsvOutcome &outcome) {
        if (m_progress)
            m_progress->close(); // deleted on close
        m_progress = nullptr;
        BtnExportar->setEnabled(true);
        BtnExportarComandos->setEnabled(true);
        // The target is read from the task still owned in m_export.
        const QString target = m_export->job().target;
        if (outcome.ok)
            LblEstado->setText(QStringLiteral("Exportadas %1 filas a %2")
                                   .arg(QLocale().toString(outcome.rows), target));
        else if (outcome.cancelled)
            LblEstado->setText(QStringLiteral("Exportación cancelada"));
        else // after this handler: the task that sent this may go meanwhile
            MessageBoxes::post(this, MessageBoxes::Kind::Error, outcome.error);
        emit exportFinished(outcome.ok);
    });
    m_export->start();
}

void TFTendencias::BtnImagenClick() {
    const QString path =
        withSuffix(choose(QStringLiteral("Guardar Imagen"),
                          QStringLiteral("Tendencias_") + stamp() + QStringLiteral(".png"),
                          QStringLiteral("Imágenes PNG (*.png)")),
                   QStringLiteral("png"));
    if (path.isEmpty())
        return;
    // The sheet is the plot's size plus kSheetHeader pixels of title lines above it.
    QImage sheet(Grafico->size() + QSize(0, kSheetHeader), QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    paintSheet(painter, sheet.size());
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    SafeWrite::Replacement file(path);
    // The PNG is encoded in memory first, so the file is opened only after encoding succeeds.
    // Open, write and commit then go through the replacement, and the first failure shows its
    // error text.
    if (!sheet.save(&buffer, "PNG"))
        MessageBoxes::error(this, QStringLiteral("No se pudo guardar la imagen en ") + path);
    else if (!file.open() || !file.write(png) || !file.commit())
        MessageBoxes::error(this, file.errorText());
    else
        LblEstado->setText(QStringLiteral("Imagen guardada en ") + path);
}

QString TFTendencias::rangeText() const {
    const QString format = QStringLiteral("dd/MM/yyyy HH:mm:ss");
    return QStringLiteral("Desde ") + TrendTime::toDateTime(viewFrom()).toString(format) +
           QStringLiteral(" hasta ") + TrendTime::toDateTime(viewTo()).toString(format);
}

QString TFTendencias::unitsText() const {
    // Lists only the series visible in the plot, with their current labels, or "ninguno" when none
    // are.
    const auto series = TrendSeries::fromSettings(m_settings);
    QStringList shown;
    for (int k = 0; k < 4; ++k)
        if (Grafico->seriesVisible(k))
            shown << series[size_t(k)].label(k + 1);
    return QStringLiteral("Valores: ") +
           (shown.isEmpty() ? QStringLiteral("ninguno") : shown.join(QStringLiteral(", "))) +
           QStringLiteral(". Entradas 1 a 16: franja inferior.");
}

// The picture and the printed page read alone: what, where, when and in
// which units, above the plot.
void TFTendencias::paintSheet(QPainter &p, const QSize &size) const {
    // save and restore return the painter to the caller unchanged after the translate below.
    p.save();
    p.fillRect(QRect(QPoint(0, 0), size), Qt::white);
    p.setPen(Qt::black);
    p.setFont(pixelFont(QStringLiteral("Arial"), 22, true));
    // The three title lines sit at y 0, 34 and 56, inside the kSheetHeader band; the plot is drawn
    // below it at the remaining height.
    p.drawText(QRectF(8, 0, size.width() - 16, 34), Qt::AlignLeft | Qt::AlignVCenter,
               AppInfo::title() + QStringLiteral(" - Tendencias - Estación ") +
                   QSysInfo::machineHostName());
    p.setFont(pixelFont(QStringLiteral("Arial"), 14));
    p.drawText(QRectF(8, 34, size.width() - 16, 22), Qt::AlignLeft | Qt::AlignVCenter, rangeText());
    p.drawText(QRectF(8, 56, size.width() - 16, 22), Qt::AlignLeft | Qt::AlignVCenter, unitsText());
    p.translate(0, kSheetHeader);
    Grafico->render(p, QSize(size.width(), size.height() - kSheetHeader));
    p.restore();
}

void TFTendencias::BtnImprimirClick() {
    const QPrinterInfo installed = QPrinterInfo::defaultPrinter();
    std::unique_ptr<QPrinter> printer;
    std::unique_ptr<SafeWrite::Replacement> pdf; // whole or not at all
    // With no default printer the page goes to a PDF. It is written to the replacement's temporary
    // path and committed under the chosen name only at the end.
    if (installed.isNull()) {
        MessageBoxes::information(this, QStringLiteral("No hay ninguna impresora instalada: "
                                                       "el gráfico se guardará como archivo PDF."));
        const QString path =
            withSuffix(choose(QStringLiteral("Guardar como PDF"),
                              QStringLiteral("Tendencias_") + stamp() + QStringLiteral(".pdf"),
                              QStringLiteral("Documentos PDF (*.pdf)")),
                       QStringLiteral("pdf"));
        if (path.isEmpty())
            return;
        pdf = std::make_unique<SafeWrite::Replacement>(path);
        if (!pdf->open()) {
            MessageBoxes::error(this, pdf->errorText());
            return;
        }
        printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(pdf->temporaryPath());
    } else {
        printer = std::make_unique<QPrinter>(installed, QPrinter::HighResolution);
    }
    printer->setPageSize(QPageSize(QPageSize::A4));
    printer->setPageOrientation(QPageLayout::Landscape);
    // The reports' margins, wide enough for any printer's unprintable edge.
    printer->setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
    printer->setDocName(QStringLiteral("Tendencias"));

    QPainter p;
    if (!p.begin(printer.get())) {
        MessageBoxes::error(this, QStringLiteral("No se pudo imprimir el gráfico."));
        return;
    }
    const QRectF page = printer->pageLayout().paintRectPixels(printer->resolution());
    // Laid out on a 1400-pixel wide sheet, then scaled to the page.
    const double scale = page.width() / 1400.0;
    // The sheet is always 1400 units wide whatever the printer resolution. A page 2800 pixels wide
    // gives a scale of 2 and a sheet height of half the page's pixel height.
    const QSize sheet(1400, int(page.height() / scale));
    p.scale(scale, scale);
    paintSheet(p, sheet);
    p.end();
    // The PDF is checked for completeness before commit, and an incomplete one is not committed.
    if (pdf && !PdfCheck::isWhole(pdf->temporaryPath())) {
        MessageBoxes::error(this, SafeWrite::failureText(
                                      pdf->target(), SafeWrite::likelyCause(pdf->temporaryPath())));
        return;
    }
    if (pdf && !pdf->commit()) {
        MessageBoxes::error(this, pdf->errorText());
        return;
    }
    LblEstado->setText(pdf ? QStringLiteral("Gráfico guardado en ") + pdf->target()
                           : QStringLiteral("Gráfico enviado a ") + installed.printerName());
}

void TFTendencias::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (m_loadWhenShown) {
        m_loadWhenShown = false;
        // Deferred with a zero timer so the load runs once the layout has given the plot its width
        // and column count.
        QTimer::singleShot(0, this, &TFTendencias::requestLoad);
    }
}

bool TFTendencias::eventFilter(QObject *watched, QEvent *event) {
    // A wider or narrower plot has other columns: read them again.
    if (watched == Grafico && event->type() == QEvent::Resize && m_loadedColumns > 0 &&
        std::abs(Grafico->columns() - m_loadedColumns) > m_loadedColumns / 50)
        m_reload.start();
    return QWidget::eventFilter(watched, event);
}

void TFTendencias::closeEvent(QCloseEvent *event) {
    if (m_export && m_export->running())
        m_export->cancel();
    QWidget::closeEvent(event);
}
