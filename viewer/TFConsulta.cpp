/*
 * Builds the log query window and drives two shared result sets of a TFDM: the inputs log,
 * LecturaSQL shown through DLectura, and the commands log, EscrituraSQL shown through DEscritura.
 * createControls places every widget at a fixed position and wires the buttons; FormCreate then
 * opens the database and both queries. Each sort button rebuilds its query's text through
 * ViewerSql and reopens the query, and closing the window closes both queries. Failures the sets
 * report are shown by a single viewer, the one last recorded by markUsed when it was opened,
 * activated or used.
 */
#include "viewer/TFConsulta.h"

#include "common/AppInfo.h"
#include "common/Guard.h"
#include "common/MessageBoxes.h"
#include "common/Resources.h"
#include "common/ViewerFonts.h"
#include "log/TFDM.h"
#include "log/ViewerSql.h"
#include "reports/TFReporte.h"
#include "viewer/DatePicker.h"
#include "viewer/DbNavigator.h"
#include "viewer/LogGrid.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

namespace {

// The viewer last used, which reports a failure of the shared queries: two
// viewers show the same rows, one box is enough.
QPointer<TFConsulta> &lastUsed() {
    // A QPointer clears itself when its viewer is destroyed, so a closed viewer stops being the
    // one that reports.
    static QPointer<TFConsulta> viewer;
    return viewer;
}

// The helpers below set each widget's object name, font and absolute geometry within its parent.
QFrame *panel(QWidget *parent, const char *name, const QRect &geometry) {
    auto *p = new QFrame(parent);
    p->setObjectName(QLatin1String(name));
    p->setFrameStyle(QFrame::Panel | QFrame::Raised);
    p->setGeometry(geometry);
    return p;
}

// The label is placed at its point and then sized to its text by adjustSize.
QLabel *label(QWidget *parent, const char *name, const QString &text, const QPoint &at,
              const QFont &font) {
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setFont(font);
    l->move(at);
    l->adjustSize();
    return l;
}

QPushButton *button(QWidget *parent, const char *name, const QString &text, const QRect &geometry) {
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setFont(ViewerFonts::arial(11));
    b->setGeometry(geometry);
    return b;
}

// A small printer for the print button.
QIcon printerGlyph() {
    QPixmap pixmap(18, 18);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 40, 40), 1));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(5.5, 1.5, 7, 5)); // paper in
    p.setBrush(QColor(150, 150, 150));
    p.drawRoundedRect(QRectF(1.5, 6.5, 15, 7), 1.5, 1.5); // body
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4.5, 11.5, 9, 5)); // paper out
    p.setPen(QColor(40, 40, 40));
    p.drawLine(QPointF(6, 13.5), QPointF(12, 13.5));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 170, 0));
    p.drawEllipse(QPointF(14, 8.7), 0.9, 0.9);
    return QIcon(pixmap);
}

// The inputs grid: Fecha is 140 pixels wide with the database's title; Bit1 to Bit16 are titled 1
// to 16 at 29 pixels; Word3 to Word6 are titled "Val 1" to "Val 4" at 50 pixels, so n = 1 gives
// Word3 titled "Val 1".
QList<GridColumn> lecturaColumns() {
    QList<GridColumn> columns{{QStringLiteral("Fecha"), {}, 140}};
    for (int n = 1; n <= 16; ++n)
        columns.append({QStringLiteral("Bit%1").arg(n), QString::number(n), 29});
    for (int n = 1; n <= 4; ++n)
        columns.append({QStringLiteral("Word%1").arg(n + 2), QStringLiteral("Val %1").arg(n), 50});
    return columns;
}

// The commands grid: Fecha, then Bit1 to Bit8 at 60 pixels each, all with the database's titles.
QList<GridColumn> escrituraColumns() {
    QList<GridColumn> columns{{QStringLiteral("Fecha"), {}, 140}};
    for (int n = 1; n <= 8; ++n)
        columns.append({QStringLiteral("Bit%1").arg(n), {}, 60});
    return columns;
}

} // namespace

TFConsulta::TFConsulta(TFDM &fdm, const QString &databasePath, QWidget *parent)
    : QWidget(parent), m_fdm(fdm), m_path(databasePath) {
    setObjectName(QStringLiteral("FConsulta"));
    // The window deletes itself once closed, after closeEvent has closed the queries.
    setAttribute(Qt::WA_DeleteOnClose);
    initBuiltinResources();
    createControls();
    // Every viewer listens to the same shared sets; reportFailure decides which one shows the box.
    connect(&m_fdm.LecturaSQL, &ResultSet::failed, this, &TFConsulta::reportFailure);
    connect(&m_fdm.EscrituraSQL, &ResultSet::failed, this, &TFConsulta::reportFailure);
    // FormCreate runs last, when the grids and navigators bound to the sets already exist.
    FormCreate();
}

TFConsulta::~TFConsulta() = default;

QString TFConsulta::sameDayMessage() {
    return QStringLiteral(
        "Para ver registros de un solo dia el campo DESDE debe tener un dia menos.!");
}

// All geometry is absolute and in pixels inside fixed-size panels; no layout manager moves
// anything.
void TFConsulta::createControls() {
    setWindowTitle(QStringLiteral("Consulta Log en Base de Datos"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setWindowIcon(QIcon(QStringLiteral(":/builtin/tray.png")));
    setFont(ViewerFonts::msSansSerif(8));
    // 920 x 700 outside: the client area within a standard frame and caption.
    setFixedSize(904, 662);

    Panel_Top = panel(this, "Panel_Top", QRect(8, 2, 889, 50));
    Imagen_Logo = new QLabel(Panel_Top);
    Imagen_Logo->setObjectName(QStringLiteral("Imagen_Logo"));
    Imagen_Logo->setGeometry(2, 2, 885, 46);
    Imagen_Logo->setScaledContents(true);
    Imagen_Logo->setPixmap(QPixmap(QStringLiteral(":/builtin/banner.png")));

    Panel1 = panel(this, "Panel1", QRect(8, 56, 889, 545));
    const QFont title = ViewerFonts::arial(14);
    Label2 = label(Panel1, "Label2", QStringLiteral("Registro de Lectura Estados Entradas"),
                   QPoint(8, 5), title);
    Label1 = label(Panel1, "Label1", QStringLiteral("Registro de Comandos Enviados"),
                   QPoint(8, 357), title);
    // Both section titles are drawn in grey.
    for (QLabel *l : {Label2, Label1}) {
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, QColor(128, 128, 128));
        l->setPalette(pal);
    }

    // Sort and filter bar of the inputs log.
    const QFont bar = ViewerFonts::arial(10);
    Panel2 = panel(Panel1, "Panel2", QRect(8, 32, 873, 81));
    Txt1 = label(Panel2, "Txt1", QStringLiteral("Ordenar por"), QPoint(20, 32), bar);
    OrdenPor = new QComboBox(Panel2);
    OrdenPor->setObjectName(QStringLiteral("OrdenPor"));
    OrdenPor->setFont(bar);
    OrdenPor->addItems({QStringLiteral("Fecha"), QStringLiteral("Valor 1"),
                        QStringLiteral("Valor 2"), QStringLiteral("Valor 3"),
                        QStringLiteral("Valor 4")});
    OrdenPor->setCurrentIndex(0);
    OrdenPor->setGeometry(104, 29, 105, OrdenPor->sizeHint().height());
    // Desc and Asc share Panel2 and so form one exclusive pair of radio buttons; Desc2 and Asc2 in
    // Panel3 form a separate pair.
    Desc = new QRadioButton(QStringLiteral("Descendente"), Panel2);
    Desc->setObjectName(QStringLiteral("Desc"));
    Desc->setFont(bar);
    Desc->setGeometry(246, 17, std::max(99, Desc->sizeHint().width()), 17);
    Desc->setChecked(true);
    Asc = new QRadioButton(QStringLiteral("Ascendente"), Panel2);
    Asc->setObjectName(QStringLiteral("Asc"));
    Asc->setFont(bar);
    Asc->setGeometry(246, 46, std::max(99, Asc->sizeHint().width()), 17);
    ActivaFiltro1 = new QCheckBox(QStringLiteral("Activar Filtro"), Panel2);
    ActivaFiltro1->setObjectName(QStringLiteral("ActivaFiltro1"));
    ActivaFiltro1->setFont(bar);
    // Wide enough for its caption in the face that stands in for Arial.
    ActivaFiltro1->setGeometry(381, 26, std::max(89, ActivaFiltro1->sizeHint().width()), 25);
    TxtDesde = label(Panel2, "TxtDesde", QStringLiteral("Desde"), QPoint(508, 14), bar);
    FechaDesde = new DatePicker(QDate(2010, 1, 1), Panel2);
    FechaDesde->setObjectName(QStringLiteral("FechaDesde"));
    FechaDesde->setFont(bar);
    FechaDesde->setGeometry(552, 11, 121, FechaDesde->sizeHint().height());
    TxtHasta = label(Panel2, "TxtHasta", QStringLiteral("Hasta"), QPoint(511, 49), bar);
    FechaHasta = new DatePicker(QDate(2011, 9, 28), Panel2);
    FechaHasta->setObjectName(QStringLiteral("FechaHasta"));
    FechaHasta->setFont(bar);
    FechaHasta->setGeometry(552, 46, 120, FechaHasta->sizeHint().height());
    // The date range stays disabled until the filter box is checked, as ActivaFiltro1Click
    // arranges.
    for (QWidget *w : std::initializer_list<QWidget *>{TxtDesde, FechaDesde, TxtHasta, FechaHasta})
        w->setEnabled(false);
    btnOrdenaLectura = button(Panel2, "btnOrdenaLectura", QStringLiteral("Ordenar y Filtrar"),
                              QRect(698, 24, 160, 30));

    Grilla_Lectura = new LogGrid(m_fdm.DLectura, lecturaColumns(), Panel1);
    Grilla_Lectura->setObjectName(QStringLiteral("Grilla_Lectura"));
    Grilla_Lectura->setGeometry(8, 120, 873, 209);
    DBNavigator1 = new DbNavigator(m_fdm.LecturaSQL, Panel1);
    DBNavigator1->setObjectName(QStringLiteral("DBNavigator1"));
    DBNavigator1->setGeometry(400, 328, 480, 25);

    Grilla_Escritura = new LogGrid(m_fdm.DEscritura, escrituraColumns(), Panel1);
    Grilla_Escritura->setObjectName(QStringLiteral("Grilla_Escritura"));
    Grilla_Escritura->setGeometry(8, 384, 681, 129);
    DBNavigator2 = new DbNavigator(m_fdm.EscrituraSQL, Panel1);
    DBNavigator2->setObjectName(QStringLiteral("DBNavigator2"));
    DBNavigator2->setGeometry(208, 512, 480, 25);

    // Sort bar of the commands log.
    Panel3 = panel(Panel1, "Panel3", QRect(696, 384, 185, 153));
    Label4 = label(Panel3, "Label4", QStringLiteral("Ordenar por"), QPoint(52, 8), bar);
    OrdenPor2 = new QComboBox(Panel3);
    OrdenPor2->setObjectName(QStringLiteral("OrdenPor2"));
    OrdenPor2->setFont(bar);
    OrdenPor2->addItem(QStringLiteral("Fecha"));
    for (int n = 1; n <= 8; ++n)
        OrdenPor2->addItem(QStringLiteral("Bit %1").arg(n));
    OrdenPor2->addItem(QString());
    // Nothing chosen at opening; the box reads "Fecha" all the same.
    OrdenPor2->setPlaceholderText(QStringLiteral("Fecha"));
    OrdenPor2->setCurrentIndex(-1);
    QPalette reads = OrdenPor2->palette();
    // The placeholder is drawn in the normal text colour instead of the dimmed placeholder colour,
    // so the unchosen box looks like a chosen "Fecha".
    reads.setColor(QPalette::PlaceholderText, reads.color(QPalette::Text));
    OrdenPor2->setPalette(reads);
    OrdenPor2->setGeometry(24, 29, 137, OrdenPor2->sizeHint().height());
    Desc2 = new QRadioButton(QStringLiteral("Descendente"), Panel3);
    Desc2->setObjectName(QStringLiteral("Desc2"));
    Asc2 = new QRadioButton(QStringLiteral("Ascendente"), Panel3);
    Asc2->setObjectName(QStringLiteral("Asc2"));
    int top = 65;
    for (QRadioButton *r : {Desc2, Asc2}) {
        r->setFont(bar);
        r->setLayoutDirection(Qt::RightToLeft); // the text left of the button
        r->setGeometry(43, top, std::max(99, r->sizeHint().width()), 17);
        top += 21;
    }
    Desc2->setChecked(true);
    BtnOrdenaEscritura = button(Panel3, "BtnOrdenaEscritura", QStringLiteral("Ordenar y Filtrar"),
                                QRect(13, 115, 160, 30));

    Panel_Menu = panel(this, "Panel_Menu", QRect(8, 608, 889, 47));
    BitBtn1 = button(Panel_Menu, "BitBtn1", QStringLiteral("   Imprimir"), QRect(8, 8, 160, 30));
    BitBtn1->setIcon(printerGlyph());
    BitBtn1->setIconSize(QSize(18, 18));
    Btn_Cancela = button(Panel_Menu, "Btn_Cancela", QStringLiteral("Cerrar Consulta"),
                         QRect(722, 7, 160, 30));

    connect(ActivaFiltro1, &QCheckBox::clicked, this, &TFConsulta::ActivaFiltro1Click);
    connect(btnOrdenaLectura, &QPushButton::clicked, this, &TFConsulta::btnOrdenaLecturaClick);
    connect(BtnOrdenaEscritura, &QPushButton::clicked, this, &TFConsulta::BtnOrdenaEscrituraClick);
    connect(BitBtn1, &QPushButton::clicked, this, &TFConsulta::BitBtn1Click);
    connect(Btn_Cancela, &QPushButton::clicked, this, &TFConsulta::Btn_CancelaClick);
    connect(DBNavigator1, &DbNavigator::used, this, &TFConsulta::markUsed);
    connect(DBNavigator2, &DbNavigator::used, this, &TFConsulta::markUsed);

    // Centred on the primary screen's available area; with no screen, the window keeps its default
    // position.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TFConsulta::FormCreate() {
    // The window is marked as last used before anything opens, so failures during opening are
    // reported by this new window.
    markUsed();
    // The opening's own error report: the window opens whatever happens.
    guarded(this, [&] { m_fdm.ensureOpen(m_path); });
    // When the database could not be opened, neither query is given text or opened.
    if (!m_fdm.isOpen())
        return;
    // A failure of the first query leaves the second one unopened.
    guarded(this, [&] {
        m_fdm.LecturaSQL.setSQL(ViewerSql::lecturaOpening());
        m_fdm.LecturaSQL.open();
        m_fdm.EscrituraSQL.setSQL(ViewerSql::escrituraOpening());
        m_fdm.EscrituraSQL.open();
    });
}

void TFConsulta::FormClose() {
    // The queries are shared: every other viewer empties as well.
    m_fdm.LecturaSQL.close();
    m_fdm.EscrituraSQL.close();
}

// The four date widgets follow the box's state after each click.
void TFConsulta::ActivaFiltro1Click() {
    const bool on = ActivaFiltro1->isChecked();
    for (QWidget *w : std::initializer_list<QWidget *>{TxtDesde, TxtHasta, FechaDesde, FechaHasta})
        w->setEnabled(on);
}

void TFConsulta::btnOrdenaLecturaClick() {
    markUsed();
    guarded(this, [&] {
        // The list index becomes the sort column through ViewerSql, and the order is descending
        // unless Ascendente is checked.
        const QString column = ViewerSql::lecturaColumn(OrdenPor->currentIndex());
        const bool descending = !Asc->isChecked();
        // The dates come from the pickers themselves, never from reading
        // back a text that the system's format may leave ambiguous.
        const QString condition =
            ActivaFiltro1->isChecked()
                ? ViewerSql::dateCondition(FechaDesde->date(), FechaHasta->date())
                : QString();
        // The same-day check compares the pickers' shown texts and applies whether or not the
        // filter is on. When the texts match, the message is shown and the query is left as it
        // was.
        if (FechaDesde->text() == FechaHasta->text()) {
            MessageBoxes::information(this, sameDayMessage());
            return;
        }
        // The database is reopened if needed before the new text is set and the query is opened
        // again.
        m_fdm.ensureOpen(m_path);
        m_fdm.LecturaSQL.setSQL(ViewerSql::lecturaText(condition, column, descending));
        m_fdm.LecturaSQL.open();
    });
}

void TFConsulta::BtnOrdenaEscrituraClick() {
    markUsed();
    guarded(this, [&] {
        // The sort column comes from OrdenPor2's current index and the direction from Asc2; no
        // date filter applies to the commands log.
        const QString column = ViewerSql::escrituraColumn(OrdenPor2->currentIndex());
        const bool descending = !Asc2->isChecked();
        m_fdm.ensureOpen(m_path);
        m_fdm.EscrituraSQL.setSQL(ViewerSql::escrituraText(column, descending));
        m_fdm.EscrituraSQL.open();
    });
}

void TFConsulta::BitBtn1Click() {
    markUsed();
    // The report is modal: exec returns when it closes, and WA_DeleteOnClose then frees it.
    auto *report = new TFReporte(m_fdm, this);
    report->setAttribute(Qt::WA_DeleteOnClose);
    report->exec();
}

void TFConsulta::Btn_CancelaClick() {
    close();
}

void TFConsulta::closeEvent(QCloseEvent *event) {
    // Closing by any route, the button or the window's close box, closes both shared queries, and
    // the event is always accepted.
    FormClose();
    event->accept();
}

void TFConsulta::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    // Becoming the active window makes this viewer the one that reports failures.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        markUsed();
}

void TFConsulta::markUsed() {
    lastUsed() = this;
}

void TFConsulta::reportFailure(const QString &text) {
    // A failure is shown only by the last used viewer, or by any viewer once that one is gone. The
    // others stay silent, so two viewers on the same rows raise one box.
    if (lastUsed() && lastUsed() != this)
        return;
    MessageBoxes::showTitled(this, MessageBoxes::Kind::Error, AppInfo::title(), text);
}
