/*
 * Builds the station's main window and keeps it in step with the Station it owns. The constructor
 * builds the controls and then the menus, fixes the window's size, connects the station's signals
 * and runs the start-up. It adds the notification-area icon only when this copy was not refused.
 * From then on the station's signals set the captions, pictures, panel values and status texts.
 * The menu items, the tray menu and the eight command buttons call the handlers, which open help,
 * viewers and trend windows or send a pulse through the station. The destructor frees the station
 * before the window's own children.
 */
#include "app/TFMain.h"

#include "app/MenuButtonLook.h"
#include "app/TFAcerca.h"
#include "app/TFEspera.h"
#include "common/AppInfo.h"
#include "common/Bevel.h"
#include "common/DesktopCentre.h"
#include "common/Guard.h"
#include "common/MessageBoxes.h"
#include "common/PixelFont.h"
#include "common/Resources.h"
#include "display/PanelFormat.h"
#include "log/PeriodicLogger.h"
#include "plant/PlantLink.h"
#include "trends/TFTendencias.h"
#include "viewer/TFConsulta.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFrame>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSystemTrayIcon>

namespace {

// Creates a beveled frame with the given object name and geometry; the parent owns it.
QFrame *panel(QWidget *parent, const char *name, const QRect &geometry) {
    auto *p = new QFrame(parent);
    p->setObjectName(QLatin1String(name));
    setLoweredOuterRaisedInnerBevel(p);
    p->setGeometry(geometry);
    return p;
}

} // namespace

TFMain::TFMain(const QString &exeDir, TFDM &fdm, QWidget *parent)
    : QMainWindow(parent), m_station(std::make_unique<Station>(fdm)) {
    setObjectName(QStringLiteral("FMain"));
    initBuiltinResources();
    // Default opener: if the desktop cannot open the address, a warning built by notOpenedText is
    // posted; setUrlOpener replaces this behaviour.
    m_openUrl = [this](const QUrl &url) {
        if (!QDesktopServices::openUrl(url))
            MessageBoxes::post(this, MessageBoxes::Kind::Warning, AppInfo::title(),
                               notOpenedText(url));
    };
    // Default quit handler ends the application's event loop; setQuitHandler replaces it.
    m_quit = [] { QCoreApplication::quit(); };

    createControls();
    // Menus come before fixSizeAndPlace, which measures the window with the menu bar already in
    // place.
    createMenus();
    fixSizeAndPlace();
    // The station's signals are connected before the start-up runs, so anything the station emits
    // during the start-up already has its receivers.
    followStation();
    startup(exeDir);
    // m_refused is read after the start-up; a refused copy keeps Tray null, and Ocultar1Click then
    // minimises instead of hiding.
    if (!m_refused)
        createTray();
}

TFMain::~TFMain() {
    // The station goes first, while everything it was wired to is still here.
    m_station.reset();
}

// What the station says becomes captions, pictures and boxes.
void TFMain::followStation() {
    Station *s = m_station.get();
    connect(s, &Station::tell, this,
            [this](const OperatorMessage &message) { MessageBoxes::post(this, message); });
    connect(s, &Station::connectedChanged, this, &TFMain::showConnected);
    connect(s, &Station::savingChanged, this, &TFMain::showDatabaseState);
    // The silence and reconnection texts share one place in the status bar, and the station's
    // flags drive their visibility directly.
    connect(s, &Station::silenceChanged, Lbl_SinRespuesta, &QWidget::setVisible);
    connect(s, &Station::reconnectingChanged, Lbl_Reconexion, &QWidget::setVisible);
    // A count of 3 sets noiseText(3) and shows the label; a count of 0 only hides it and leaves
    // the old text in place.
    connect(s, &Station::noiseCountChanged, this, [this](int count) {
        if (count > 0)
            Lbl_Ruido->setText(noiseText(count));
        Lbl_Ruido->setVisible(count > 0);
    });
    // The text is refreshed on every report, and the label hides once the percentage reaches 100.
    connect(s, &Station::upgradeProgress, this, [this](int percent) {
        Lbl_Mejora->setText(PeriodicLogger::upgradeText(percent));
        Lbl_Mejora->setVisible(percent < 100);
    });
    connect(s, &Station::plantStateChanged, this, &TFMain::showPlantState);
    connect(s, &Station::mailStatusChanged, this,
            [this](const QString &text, const QString &detail) {
                Lbl_Correo->setText(text);
                Lbl_Correo->setToolTip(detail);
                // An empty text hides the notice; the detail is shown only as the tooltip.
                Lbl_Correo->setVisible(!text.isEmpty());
            });
    connect(s, &Station::iconPicture, this, &TFMain::setIconPicture);
    connect(s, &Station::panelReading, this, &TFMain::showPanel);
}

void TFMain::createControls() {
    setWindowTitle(AppInfo::title());
    // The flags give a title bar, system menu, minimise and close buttons, and no maximise button,
    // which fits the fixed size set later.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setWindowIcon(QIcon(QStringLiteral(":/builtin/tray.png")));
    setFont(pixelFont(QStringLiteral("MS Sans Serif"), 11));

    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    // All layout below uses absolute coordinates inside this 904 x 642 area: the logo at the top,
    // the picture area on the left, the menu panel on the right and the status bar at the bottom.
    client->setFixedSize(904, 642);
    setCentralWidget(client);

    Panel_Logo = panel(client, "Panel_Logo", QRect(8, 2, 889, 50));
    Imagen_Logo = new QLabel(Panel_Logo);
    Imagen_Logo->setObjectName(QStringLiteral("Imagen_Logo"));
    Imagen_Logo->setGeometry(2, 2, 885, 46);
    Imagen_Logo->setPixmap(QPixmap(QStringLiteral(":/builtin/banner.png")));

    createPictureArea(client);
    createMenuButtons(client);
    createStatusBar(client);
    createStatusTexts();
}

// The background with the sixteen lamps and the four value panels over it.
void TFMain::createPictureArea(QWidget *client) {
    Panel_Contenido = panel(client, "Panel_Contenido", QRect(8, 55, 704, 534));
    Imagen = new QLabel(Panel_Contenido);
    Imagen->setObjectName(QStringLiteral("Imagen"));
    Imagen->setGeometry(2, 2, 700, 530);
    Imagen->setAlignment(Qt::AlignCenter);
    Imagen->setPixmap(QPixmap(QStringLiteral(":/builtin/welcome.jpg")));

    const QPixmap lamp(QStringLiteral(":/builtin/lamp.png"));
    // Lamp n lives in ImagenN[n - 1]. Each starts at the picture's origin, disabled and hidden,
    // with the same lamp picture.
    for (int n = 1; n <= 16; ++n) {
        auto *icon = new QLabel(Imagen);
        icon->setObjectName(QStringLiteral("Imagen%1").arg(n));
        icon->setGeometry(0, 0, 64, 64);
        icon->setAlignment(Qt::AlignCenter);
        icon->setPixmap(lamp);
        icon->setEnabled(false);
        icon->hide();
        ImagenN[n - 1] = icon;
    }
    // The four value panels start as "0" in green on black, disabled and hidden; Panel_Info[p - 1]
    // holds panel p.
    for (int p = 1; p <= 4; ++p) {
        auto *info = new QLabel(QStringLiteral("0"), Imagen);
        info->setObjectName(QStringLiteral("Panel_Info_%1").arg(p));
        info->setGeometry(0, 0, 150, 30);
        info->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        info->setAlignment(Qt::AlignCenter);
        info->setAutoFillBackground(true);
        QPalette pal = info->palette();
        pal.setColor(QPalette::Window, Qt::black);
        pal.setColor(QPalette::WindowText, QColor(0, 255, 0));
        info->setPalette(pal);
        info->setFont(pixelFont(QStringLiteral("Verdana"), 21));
        info->setEnabled(false);
        info->hide();
        Panel_Info[p - 1] = info;
    }
}

// The eight command buttons and the close button, with their hover look.
void TFMain::createMenuButtons(QWidget *client) {
    Panel_Menu = panel(client, "Panel_Menu", QRect(716, 55, 180, 584));
    // Builds one menu button of the common size, 160 x 33, at the given top inside Panel_Menu.
    auto button = [this](const QString &caption, const QString &name, int top) {
        auto *b = new QPushButton(caption, Panel_Menu);
        b->setObjectName(name);
        b->setGeometry(10, top, 160, 33);
        // Reached by Tab and pressed by Space; a click leaves no focus mark.
        b->setFocusPolicy(Qt::TabFocus);
        b->setCursor(Qt::PointingHandCursor);
        b->setFont(pixelFont(QStringLiteral("Arial"), 17));
        return b;
    };
    QList<QPushButton *> menuButtons;
    for (int n = 1; n <= 8; ++n) {
        QPushButton *b = button(QStringLiteral("Boton %1").arg(n), QStringLiteral("Boton%1").arg(n),
                                16 + 48 * (n - 1));
        b->setEnabled(false);
        b->hide();
        // n is captured by value, so each button passes its own number, 1 to 8, to BotonClick.
        connect(b, &QPushButton::clicked, this, [this, n] { BotonClick(n); });
        Boton[n - 1] = b;
        menuButtons.append(b);
    }
    // At 542 with height 33, the close button ends at 575, inside the 584-high menu panel.
    BotonCerrar = button(QStringLiteral("Cerrar Aplicacion"), QStringLiteral("BotonCerrar"), 542);
    connect(BotonCerrar, &QPushButton::clicked, this, &QWidget::close);
    menuButtons.append(BotonCerrar);
    // All nine buttons, the close button included, get the shared hover look.
    m_buttonLook = new MenuButtonLook(Panel_Menu, menuButtons, this);
}

// The status bar: the connection's caption and its two pictures.
void TFMain::createStatusBar(QWidget *client) {
    Panel_Avisos = new QLabel(QStringLiteral("SISTEMA DESCONECTADO!"), client);
    Panel_Avisos->setObjectName(QStringLiteral("Panel_Avisos"));
    Panel_Avisos->setGeometry(8, 592, 704, 47);
    setLoweredOuterRaisedInnerBevel(Panel_Avisos);
    Panel_Avisos->setAlignment(Qt::AlignCenter);
    Panel_Avisos->setFont(pixelFont(QStringLiteral("Arial"), 16, true));
    // The status starts red and disconnected; setStatus also makes the caption bold.
    setStatus(QStringLiteral("SISTEMA DESCONECTADO!"), QColor(255, 0, 0));

    auto picture = [this](const char *name, int left, const QString &hint, const QString &builtin) {
        auto *p = new QLabel(Panel_Avisos);
        p->setObjectName(QLatin1String(name));
        // The two pictures are 46-pixel squares at left 8 and 64, inside the 47-pixel-high status
        // label.
        p->setGeometry(left, 0, 46, 46);
        p->setAlignment(Qt::AlignCenter);
        p->setCursor(Qt::PointingHandCursor);
        p->setToolTip(hint);
        p->setPixmap(QPixmap(builtin));
        return p;
    };
    ImgConectado = picture("ImgConectado", 8, QStringLiteral("Sin conexion con puerto serie!"),
                           QStringLiteral(":/builtin/comoff.png"));
    ImgBase = picture("ImgBase", 64, QStringLiteral("No se estan guardando datos!"),
                      QStringLiteral(":/builtin/dboff.png"));
}

// The station's other states, in small texts around the connection's
// caption; each hidden until there is something to say.
void TFMain::createStatusTexts() {
    auto text = [this](const char *name, const QRect &geometry, int pixels, bool bold) {
        auto *t = new QLabel(Panel_Avisos);
        t->setObjectName(QLatin1String(name));
        t->setGeometry(geometry);
        t->setFont(pixelFont(QStringLiteral("Arial"), pixels, bold));
        t->hide();
        return t;
    };
    // Right of the connection text: the controller's silence on top, the
    // noise count below.
    Lbl_SinRespuesta = text("Lbl_SinRespuesta", QRect(460, 5, 238, 18), 13, true);
    Lbl_SinRespuesta->setText(QStringLiteral("Sin respuesta del equipo"));
    Lbl_SinRespuesta->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QPalette red = Lbl_SinRespuesta->palette();
    red.setColor(QPalette::WindowText, QColor(255, 0, 0));
    Lbl_SinRespuesta->setPalette(red);
    // In the same place while disconnected: the port failed and is being
    // opened again.
    Lbl_Reconexion = text("Lbl_Reconexion", Lbl_SinRespuesta->geometry(), 13, true);
    Lbl_Reconexion->setText(QStringLiteral("Reintentando la conexion..."));
    Lbl_Reconexion->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Lbl_Reconexion->setPalette(red);
    // Above the connection text, right of the plant link's state.
    Lbl_Mejora = text("Lbl_Mejora", QRect(240, 1, 216, 13), 11, false);
    // Above the upgrade text, clear of the centred status text.
    Lbl_Planta = text("Lbl_Planta", QRect(116, 2, 120, 15), 11, true);
    // Under the connection text, from the pictures to the noise count.
    Lbl_Correo = text("Lbl_Correo", QRect(116, 32, 340, 13), 11, false);
    Lbl_Correo->setPalette(red);
    Lbl_Ruido = text("Lbl_Ruido", QRect(460, 24, 238, 18), 11, false);
    Lbl_Ruido->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

void TFMain::fixSizeAndPlace() {
    // One fixed size, the 904 x 642 client area plus the menu bar: taken once
    // the menu bar is in, so that a window manager sees the same minimum and
    // maximum.
    adjustSize();
    // The size hint now covers the fixed client area plus the menu bar.
    const QSize natural = sizeHint();
    // Without a screen, the area becomes exactly natural plus frame, so the fit test below passes
    // and the window gets its fixed size.
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    // Room left for the window manager's title bar and borders.
    const QSize frame(16, 40);
    const QRect area = screen ? screen->availableGeometry() : QRect(QPoint(), natural + frame);
    // For example, a natural 904 x 670 on a 1366 x 728 available area needs 920 x 710, which fits,
    // so the window is fixed and centred.
    if (natural.width() + frame.width() <= area.width() &&
        natural.height() + frame.height() <= area.height()) {
        setFixedSize(natural);
        centreOnDesktop(this);
        return;
    }
    // A small screen, or large text: the client area scrolls inside a window
    // that fits, placed at the screen's top-left so that its title bar and
    // menus stay reachable.
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("Desplazamiento"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(takeCentralWidget());
    setCentralWidget(scroll);
    // With an 800 x 600 area and a natural 904 x 670, fits becomes the smaller of 904 and 784, and
    // of 670 and 560, so 784 x 560.
    const QSize fits = natural.boundedTo(area.size() - frame);
    // The minimum is at most 320 x 240, and smaller only when even the fitting size is smaller
    // than that.
    setMinimumSize(fits.boundedTo(QSize(320, 240)));
    // The maximum allows the whole client area plus room for both scroll bars, so it is never
    // larger than needed to show everything.
    setMaximumSize(natural + QSize(scroll->verticalScrollBar()->sizeHint().width(),
                                   scroll->horizontalScrollBar()->sizeHint().height()));
    resize(fits);
    // The window starts at the top-left of the available area, not centred.
    move(area.topLeft());
}

void TFMain::createMenus() {
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("Menu"));
    auto addMenu = [bar](const QString &caption, const char *name) {
        QMenu *m = bar->addMenu(caption);
        m->setObjectName(QLatin1String(name));
        return m;
    };
    // Adds a named action to a menu and connects its triggered signal to a handler on this window;
    // the handler can be a TFMain or a QWidget member.
    auto addItem = [this](QMenu *menu, const QString &caption, const char *name, auto handler) {
        QAction *a = menu->addAction(caption);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, handler);
        return a;
    };

    QMenu *archivo = addMenu(QStringLiteral("Archivo"), "Archivo");
    CerrarAplicacion1 =
        addItem(archivo, QStringLiteral("Cerrar Aplicacion"), "CerrarAplicacion1", &QWidget::close);

    QMenu *conexion = addMenu(QStringLiteral("Conexión"), "Conexion1");
    Conectar1 = addItem(conexion, QStringLiteral("Conectar"), "Conectar1", &TFMain::Conectar1Click);
    conexion->addSeparator()->setObjectName(QStringLiteral("N1"));
    Desconectar1 = addItem(conexion, QStringLiteral("Desconectar"), "Desconectar1",
                           &TFMain::Desconectar1Click);
    Desconectar1->setEnabled(false);

    QMenu *registros = addMenu(QStringLiteral("Registros"), "Registros1");
    VerRegistrosGuardados1 =
        addItem(registros, QStringLiteral("Ver Registros Guardados"), "VerRegistrosGuardados1",
                &TFMain::VerRegistrosGuardados1Click);
    VerTendencias1 = addItem(registros, QStringLiteral("Ver Tendencias"), "VerTendencias1",
                             &TFMain::VerTendencias1Click);

    QMenu *opciones = addMenu(QStringLiteral("Opciones"), "Configuracion1");
    ConfigComunicacion1 = addItem(opciones, QStringLiteral("Configurar Sistema"),
                                  "ConfigComunicacion1", &TFMain::ConfigComunicacion1Click);

    QMenu *ventana = addMenu(QStringLiteral("Ventana"), "Ventana1");
    Minimizar1 =
        addItem(ventana, QStringLiteral("Minimizar"), "Minimizar1", &TFMain::Minimizar1Click);
    Ocultar1 = addItem(ventana, QStringLiteral("Ocultar"), "Ocultar1", &TFMain::Ocultar1Click);

    QMenu *ayuda = addMenu(QStringLiteral("Ayuda"), "Ayuda1");
    VerAyuda1 = addItem(ayuda, QStringLiteral("Ver Ayuda"), "VerAyuda1", &TFMain::VerAyuda1Click);
    ayuda->addSeparator()->setObjectName(QStringLiteral("N3"));
    WebKorvane1 =
        addItem(ayuda, QStringLiteral("Web Korvane"), "WebKorvane1", &TFMain::WebKorvane1Click);
    ayuda->addSeparator()->setObjectName(QStringLiteral("N2"));
    Acercade1 =
        addItem(ayuda, QStringLiteral("Acerca de..."), "Acercade1", &TFMain::Acercade1Click);

    // The keyboard reaches every menu without a mark in the captions: Alt and
    // the menu's first letter (Ayuda by Alt+Y, Archivo holding the A), F10
    // for the menu bar, F1 for the help.
    const std::pair<int, QMenu *> letters[] = {{Qt::Key_A, archivo},   {Qt::Key_C, conexion},
                                               {Qt::Key_R, registros}, {Qt::Key_O, opciones},
                                               {Qt::Key_V, ventana},   {Qt::Key_Y, ayuda}};
    // Each Alt+letter shortcut opens its menu by making that menu's action active in the menu bar.
    for (const auto &[key, menu] : letters) {
        auto *shortcut = new QShortcut(QKeySequence(Qt::ALT | key), this);
        connect(shortcut, &QShortcut::activated, bar,
                [bar, menu = menu] { bar->setActiveAction(menu->menuAction()); });
    }
    auto *f10 = new QShortcut(QKeySequence(Qt::Key_F10), this);
    // F10 opens the first menu, Archivo.
    connect(f10, &QShortcut::activated, bar,
            [bar, archivo] { bar->setActiveAction(archivo->menuAction()); });
    // The item shows F1; the window's own shortcut answers it, whatever the
    // menus did before.
    VerAyuda1->setShortcut(QKeySequence(Qt::Key_F1));
    // Limiting the action's own F1 to its widget leaves the window's QShortcut as the only F1
    // shortcut, so the key is not ambiguous between the two.
    VerAyuda1->setShortcutContext(Qt::WidgetShortcut);
    auto *f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(f1, &QShortcut::activated, VerAyuda1, &QAction::trigger);
}

void TFMain::createTray() {
    // The tray menu can show the window, hide it or close the application; hiding goes through
    // Ocultar1Click.
    MenuTray = new QMenu(this);
    MenuTray->setObjectName(QStringLiteral("MenuTray"));
    MostrarPantalla1 = MenuTray->addAction(QStringLiteral("Mostrar Pantalla"));
    MostrarPantalla1->setObjectName(QStringLiteral("MostrarPantalla1"));
    connect(MostrarPantalla1, &QAction::triggered, this, &TFMain::MostrarPantalla1Click);
    OcultarPantalla1 = MenuTray->addAction(QStringLiteral("Ocultar Pantalla"));
    OcultarPantalla1->setObjectName(QStringLiteral("OcultarPantalla1"));
    connect(OcultarPantalla1, &QAction::triggered, this, &TFMain::Ocultar1Click);
    MenuTray->addSeparator()->setObjectName(QStringLiteral("N4"));
    CerrarAplicacion2 = MenuTray->addAction(QStringLiteral("Cerrar Aplicacion"));
    CerrarAplicacion2->setObjectName(QStringLiteral("CerrarAplicacion2"));
    connect(CerrarAplicacion2, &QAction::triggered, this, &QWidget::close);

    // Desktops without a notification area simply have no icon; the window
    // then stays reachable through the task bar.
    Tray = new QSystemTrayIcon(QIcon(QStringLiteral(":/builtin/tray.png")), this);
    Tray->setObjectName(QStringLiteral("Tray"));
    Tray->setToolTip(QStringLiteral("Korvane Direct 1.0"));
    Tray->setContextMenu(MenuTray);
    // Only a double-click on the icon brings the window back; other activations are left to the
    // context menu.
    connect(Tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        if (r == QSystemTrayIcon::DoubleClick)
            MostrarPantalla1Click();
    });
    // The icon is created either way, but shown only where a notification area exists;
    // Ocultar1Click checks its visibility.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        Tray->show();
}

void TFMain::setIconPicture(int n, const QPixmap &picture) {
    // n runs from 1 to 16; at() throws std::out_of_range for anything else.
    QLabel *icon = ImagenN.at(n - 1);
    // Comparing cache keys skips setting the same pixmap again on every report.
    if (icon->pixmap().cacheKey() != picture.cacheKey())
        icon->setPixmap(picture);
}

void TFMain::showPanel(int p, const PanelReading &reading, const QString &unit) {
    // The caption uses the first character of the current locale's decimal point.
    const QString caption = PanelFormat::caption(reading, unit, QLocale().decimalPoint().at(0));
    QLabel *info = Panel_Info.at(p - 1);
    // The text is set only when it changes.
    if (info->text() != caption)
        info->setText(caption);
}

// The text and colour are updated even while the label is hidden: green only when the state is
// Online, red for any other state. The reason is shown as the tooltip.
void TFMain::showPlantState(bool shown, PlantWorker::State state, const QString &reason) {
    Lbl_Planta->setVisible(shown);
    Lbl_Planta->setText(PlantLink::stateText(state));
    QPalette pal = Lbl_Planta->palette();
    pal.setColor(QPalette::WindowText,
                 state == PlantWorker::State::Online ? QColor(0, 128, 0) : QColor(255, 0, 0));
    Lbl_Planta->setPalette(pal);
    Lbl_Planta->setToolTip(reason);
}

// Sets the main status caption and its colour, and bolds the label's font again each time.
void TFMain::setStatus(const QString &caption, const QColor &colour) {
    Panel_Avisos->setText(caption);
    QPalette pal = Panel_Avisos->palette();
    pal.setColor(QPalette::WindowText, colour);
    Panel_Avisos->setPalette(pal);
    QFont f = Panel_Avisos->font();
    f.setBold(true);
    Panel_Avisos->setFont(f);
}

void TFMain::Minimizar1Click() {
    // The minimised flag is added to the current state rather than replacing it.
    setWindowState(windowState() | Qt::WindowMinimized);
}

void TFMain::Ocultar1Click() {
    // Hidden, the window comes back only through the notification-area icon:
    // where the desktop has none, it is minimised instead.
    if (Tray && Tray->isVisible())
        hide();
    else
        Minimizar1Click();
}

// Shows, raises and activates the window, so one that was hidden or behind others comes to the
// front.
void TFMain::MostrarPantalla1Click() {
    show();
    raise();
    activateWindow();
}

// A local file, such as the help, gives its path on its own line so the operator can open it by
// hand; any other address is quoted in the message.
QString TFMain::notOpenedText(const QUrl &url) {
    const QString missing =
        QStringLiteral("no hay un navegador ni el programa xdg-open (paquete xdg-utils) para "
                       "abrirla.");
    if (url.isLocalFile())
        return QStringLiteral("No se pudo abrir la ayuda: ") + missing +
               QStringLiteral("\nAbra con un navegador el archivo:\n") + url.toLocalFile();
    return QStringLiteral("No se pudo abrir la pagina ") + url.toString() + QStringLiteral(": ") +
           missing;
}

void TFMain::VerAyuda1Click() {
    // A file's address, whatever its folder's name holds ('#', '%', '?').
    m_openUrl(QUrl::fromLocalFile(m_station->settings().ExeDir + QStringLiteral("/hlp/index.html")));
}

void TFMain::WebKorvane1Click() {
    m_openUrl(webPage());
}

void TFMain::Acercade1Click() {
    // Modal, and freed when it closes.
    auto *about = new TFAcerca(this);
    about->setAttribute(Qt::WA_DeleteOnClose);
    about->exec();
}

void TFMain::VerRegistrosGuardados1Click() {
    // Every click opens another viewer; the main window goes on working.
    auto *viewer = new TFConsulta(m_station->fdm(), m_station->settings().databasePath(), this);
    viewer->show();
}

// Every click opens another trend window, which never blocks this one.
void TFMain::VerTendencias1Click() {
    auto *trends = new TFTendencias(m_station->settings(), this);
    // Freed when it closes.
    trends->setAttribute(Qt::WA_DeleteOnClose);
    trends->show();
}

// The operator's command goes through the station; the command window
// shows it until it is over.
void TFMain::BotonClick(int n) {
    guarded(this, [&] {
        // Started shows the wait window, which returns at once if the commands have already
        // finished; NotConnected shows an error; NoSuchOutput and Busy do nothing.
        switch (m_station->pulse(n, Station::Origin::Operator)) {
        case CommandOutput::Start::Started:
            TFEspera::showWhile(m_station->commands(), this);
            break;
        case CommandOutput::Start::NotConnected:
            MessageBoxes::error(this, CommandOutput::notConnectedText());
            break;
        case CommandOutput::Start::NoSuchOutput:
        case CommandOutput::Start::Busy:
            break;
        }
    });
}
