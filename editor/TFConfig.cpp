/*
 * Builds the "Configuración del Sistema" dialog and runs its load and save. The constructor lays
 * out a fixed-size window with a banner, a tab control of eight editor pages each built on the
 * same working settings m_state, and a side panel with help text and the save and close buttons.
 * It then reads Config.ini into m_state and has the pages load from it. Switching tabs swaps the
 * help text and, on the Pantalla tab, draws that page. Saving lets the pages fill a copy of
 * m_state, writes it through SettingsSave and hands it, with its logging period in seconds, to the
 * apply callback.
 */
#include "editor/TFConfig.h"

#include "common/AppInfo.h"
#include "common/Guard.h"
#include "common/MessageBoxes.h"
#include "common/PixelFont.h"
#include "common/Resources.h"
#include "editor/PageAlarma.h"
#include "editor/PageComunicacion.h"
#include "editor/PageFondo.h"
#include "editor/PageIconos.h"
#include "editor/PageMenu.h"
#include "editor/PagePaneles.h"
#include "editor/PagePantalla.h"
#include "editor/PagePlanta.h"
#include "editor/SettingsSave.h"
#include "settings/ConfigFile.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>

namespace {

QFrame *frame(QWidget *parent, const char *name, const QRect &geometry) {
    auto *f = new QFrame(parent);
    f->setObjectName(QLatin1String(name));
    f->setFrameStyle(QFrame::Panel | QFrame::Raised);
    f->setGeometry(geometry);
    return f;
}

class CompactTabStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption *option,
                    const QWidget *widget) const override {
        if (metric == PM_TabBarTabHSpace)
            return 12;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// Joins all failures into one error box, one per line, titled with the application title; an empty
// list shows nothing.
void showFailures(QWidget *parent, const QStringList &failures) {
    if (!failures.isEmpty())
        MessageBoxes::showTitled(parent, MessageBoxes::Kind::Error, AppInfo::title(),
                                 failures.join(u'\n'));
}

} // namespace

// With no chooser given, the picture pages use FileDialogs::choose, so a caller can pass its own.
// ExeDir must be set before load, since configPath builds on it.
TFConfig::TFConfig(const QString &exeDir, AlarmPlayer *player, Apply apply, QWidget *parent,
                   FileChooser chooseFile)
    : QDialog(parent), m_apply(std::move(apply)),
      m_chooseFile(chooseFile ? std::move(chooseFile) : FileChooser(&FileDialogs::choose)) {
    // Must come before createControls, because the banner and icons load from ":/builtin/"
    // resources.
    initBuiltinResources();
    m_state.ExeDir = exeDir;
    createControls(player);
    load();
}

void TFConfig::createControls(AlarmPlayer *player) {
    setObjectName(QStringLiteral("FConfig"));
    setWindowTitle(QStringLiteral("Configuración del Sistema"));
    // Fixed border, system menu and close box only.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFont(pixelFont(QStringLiteral("Arial"), 15));
    setFixedSize(904, 662);

    Panel_Top = frame(this, "Panel_Top", {8, 4, 889, 50});
    auto *banner = new QLabel(Panel_Top);
    banner->setObjectName(QStringLiteral("Imagen_Top"));
    banner->setGeometry(2, 2, 885, 46);
    banner->setPixmap(QPixmap(QStringLiteral(":/builtin/banner.png")));

    Paginas = new QTabWidget(this);
    Paginas->setObjectName(QStringLiteral("Paginas"));
    Paginas->setGeometry(8, 58, 707, 600);
    Paginas->setUsesScrollButtons(false);
    // Compact tabs, so that the eight captions fit across the page control.
    auto *tabStyle = new CompactTabStyle;
    // QWidget::setStyle does not take ownership of the style, so parenting it to Paginas deletes
    // it with the tab control.
    tabStyle->setParent(Paginas);
    Paginas->tabBar()->setStyle(tabStyle);
    Hoja_Comunicacion = new PageComunicacion(m_state, Paginas);
    Hoja_Menu = new PageMenu(m_state, Paginas);
    Hoja_Fondo = new PageFondo(m_state, m_chooseFile, Paginas);
    Hoja_Iconos = new PageIconos(m_state, m_chooseFile, Paginas);
    Hoja_Paneles = new PagePaneles(m_state, Paginas);
    Hoja_Pantalla = new PagePantalla(m_state, Paginas);
    Hoja_Alarma = new PageAlarma(m_state, m_chooseFile, player, Paginas);
    Hoja_Planta = new PagePlanta(m_state, Paginas);
    // The tab order must follow EditorPage's values, because PaginasChange turns the tab index
    // straight into an EditorPage to pick the help text.
    Paginas->addTab(Hoja_Comunicacion, QStringLiteral("  Comunic.  "));
    Paginas->addTab(Hoja_Menu, QStringLiteral("Botones Menú"));
    Paginas->addTab(Hoja_Fondo, QStringLiteral("Imagen Fondo"));
    Paginas->addTab(Hoja_Iconos, QStringLiteral("   Iconos   "));
    Paginas->addTab(Hoja_Paneles, QStringLiteral("   Paneles   "));
    Paginas->addTab(Hoja_Pantalla, QStringLiteral("   Pantalla   "));
    Paginas->addTab(Hoja_Alarma, QStringLiteral("Alarmas"));
    Paginas->addTab(Hoja_Planta, QStringLiteral("Planta"));

    Panel_Menu = frame(this, "Panel_Menu", {717, 58, 180, 600});
    auto *corner = new QLabel(Panel_Menu);
    corner->setObjectName(QStringLiteral("Imagen_Esquina"));
    corner->setGeometry(8, 8, 164, 112);
    corner->setAlignment(Qt::AlignCenter);
    corner->setPixmap(QPixmap(QStringLiteral(":/builtin/editor_corner.png")));
    auto *helpIcon = new QLabel(Panel_Menu);
    helpIcon->setObjectName(QStringLiteral("Imagen_Ayuda"));
    helpIcon->setGeometry(8, 128, 24, 24);
    helpIcon->setPixmap(QPixmap(QStringLiteral(":/builtin/help.png")));

    Memo_Ayuda = new QPlainTextEdit(Panel_Menu);
    Memo_Ayuda->setObjectName(QStringLiteral("Memo_Ayuda"));
    Memo_Ayuda->setGeometry(8, 158, 164, 340);
    Memo_Ayuda->setReadOnly(true);
    Memo_Ayuda->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo_Ayuda->setFont(pixelFont(QStringLiteral("Arial"), 12));
    QPalette pal = Memo_Ayuda->palette();
    pal.setColor(QPalette::Text, QColor(128, 128, 128));
    Memo_Ayuda->setPalette(pal);

    Btn_Guardar = new QPushButton(QStringLiteral("Guardar Cambios"), Panel_Menu);
    Btn_Guardar->setObjectName(QStringLiteral("Btn_Guardar"));
    Btn_Guardar->setGeometry(8, 510, 164, 36);
    // Push buttons in a dialog are auto-default, so Enter in a field would press one; both buttons
    // have this turned off.
    Btn_Guardar->setAutoDefault(false);
    Btn_Cancela = new QPushButton(QStringLiteral("Cerrar Configuración"), Panel_Menu);
    Btn_Cancela->setObjectName(QStringLiteral("Btn_Cancela"));
    Btn_Cancela->setGeometry(8, 554, 164, 36);
    Btn_Cancela->setAutoDefault(false);

    connect(Btn_Guardar, &QPushButton::clicked, this, &TFConfig::Btn_GuardarClick);
    connect(Btn_Cancela, &QPushButton::clicked, this, &TFConfig::Btn_CancelaClick);
    connect(Paginas, &QTabWidget::currentChanged, this, &TFConfig::PaginasChange);

    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

QString TFConfig::configPath() const {
    return m_state.ExeDir + QStringLiteral("/Config.ini");
}

// Every step runs even when a picture fails, so that a later save cannot
// write design values over settings that were never loaded.
void TFConfig::load() {
    // Copied first because the assignment below replaces the whole of m_state, ExeDir included,
    // with what Settings::read returns.
    const QString exeDir = m_state.ExeDir;
    m_state = Settings::read(ConfigFile(configPath()), exeDir, Settings::Reader::Editor);
    // A background or sound that has gone falls back to the installed file;
    // the next save writes the replacement.
    m_state.applyPathFallbacks();
    // RecordSeconds as read is a position, turned here into seconds; a later save with no period
    // chosen hands this value over.
    m_recordSeconds = Settings::recordSecondsFor(m_state.RecordSeconds);

    QStringList failures;
    // setCurrentIndex(0) emits nothing when the first tab is already current, so PaginasChange is
    // called directly to fill the help text.
    Paginas->setCurrentIndex(0);
    PaginasChange(0);
    Hoja_Comunicacion->load();
    Hoja_Menu->load();
    Hoja_Fondo->load(failures);
    Hoja_Iconos->load(failures);
    Hoja_Paneles->load();
    // Pantalla only places its controls here; its pictures are drawn each time its tab is shown.
    Hoja_Pantalla->placeControls();
    Hoja_Alarma->load();
    Hoja_Planta->load();
    showFailures(parentWidget(), failures);
}

void TFConfig::PaginasChange(int index) {
    if (index < 0)
        return;
    const auto page = static_cast<EditorPage>(index);
    Memo_Ayuda->setPlainText(helpText(page));
    if (page == EditorPage::Pantalla) {
        // Pantalla's picture failures are shown over this dialog each time its tab is chosen.
        QStringList failures;
        Hoja_Pantalla->showPage(failures);
        showFailures(this, failures);
    }
}

// The working copy with what the save takes from the controls; the working
// copy itself keeps what the pages show.
void TFConfig::save() {
    // A copy, because m_state is passed on unchanged as the settings as read while the pages write
    // their controls' values into the copy.
    Settings saved = m_state;
    Hoja_Comunicacion->fill(saved);
    Hoja_Menu->fill(saved);
    Hoja_Fondo->fill(saved);
    Hoja_Paneles->fill(saved);
    Hoja_Alarma->fill(saved);
    Hoja_Planta->fill(saved);
    ConfigFile config(configPath());
    // An AppError here leaves save before the period, the apply callback and the confirmation, so
    // the main window gets nothing from a failed write.
    SettingsSave::write(config, saved, m_state);

    // The main window logs at the period chosen, in seconds; with none
    // chosen, at the one of the last save in this window.
    saved.RecordSeconds = saved.loggingOn()
                              ? SettingsSave::periodSeconds(saved.RecordSeconds, m_recordSeconds)
                              : m_recordSeconds;
    // From here saved.RecordSeconds is seconds, not the position the file got. Example: with
    // logging off, or a position outside 0..7, the last period, say 10, is kept.
    m_recordSeconds = saved.RecordSeconds;
    if (m_apply)
        m_apply(saved);
    MessageBoxes::information(this, savedText());
}

void TFConfig::Btn_GuardarClick() {
    guarded(this, [this] { save(); });
}

void TFConfig::Btn_CancelaClick() {
    close();
}
