#pragma once

#include "app/SingleInstance.h"
#include "app/Station.h"

#include <QMainWindow>
#include <QUrl>
#include <array>
#include <functional>
#include <memory>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QSystemTrayIcon;
class MenuButtonLook;
class TFDM;

// The main window over the station: its controls, menus and notification
// icon, the connection's look and the boxes the station's parts ask for.
// Its creation runs the start-up.
class TFMain : public QMainWindow {
    Q_OBJECT
public:
    TFMain(const QString &exeDir, TFDM &fdm, QWidget *parent = nullptr);
    ~TFMain() override;

    // True when another copy was running, or its lock could not be trusted:
    // the window must not be shown.
    bool refusedAsSecondCopy() const { return m_refused; }

    Station &station() { return *m_station; }

    // Where help and web pages go, and how the application ends; tests
    // replace them.
    void setUrlOpener(std::function<void(const QUrl &)> opener) { m_openUrl = std::move(opener); }
    // What the operator reads when no program opens a page or the help.
    static QString notOpenedText(const QUrl &url);
    void setQuitHandler(std::function<void()> quit) { m_quit = std::move(quit); }
    static QUrl webPage() { return QUrl(QStringLiteral("https://www.korvane.com/")); }
    // The status bar's count of replies thrown away as noise.
    static QString noiseText(int count);

    // Handlers, named after their controls.
    void Conectar1Click();
    void Desconectar1Click();
    void ConfigComunicacion1Click();
    void VerRegistrosGuardados1Click();
    void VerTendencias1Click();
    void Minimizar1Click();
    void Ocultar1Click();
    void MostrarPantalla1Click();
    void VerAyuda1Click();
    void WebKorvane1Click();
    void Acercade1Click();
    void BotonClick(int n);

    // Takes from the settings the configuration editor has saved what a save
    // applies at once. Throws AppError when the background or an icon
    // picture cannot be loaded; the steps after it are skipped.
    void applySettings(const Settings &saved);

    // Controls.
    QFrame *Panel_Logo = nullptr;
    QLabel *Imagen_Logo = nullptr;
    QFrame *Panel_Contenido = nullptr;
    QLabel *Imagen = nullptr;
    std::array<QLabel *, 16> ImagenN{};   // Imagen1..Imagen16
    std::array<QLabel *, 4> Panel_Info{}; // Panel_Info_1..Panel_Info_4
    QFrame *Panel_Menu = nullptr;
    std::array<QPushButton *, 8> Boton{}; // Boton1..Boton8
    QPushButton *BotonCerrar = nullptr;
    QLabel *Panel_Avisos = nullptr;
    QLabel *ImgConectado = nullptr;
    QLabel *ImgBase = nullptr;
    QLabel *Lbl_Ruido = nullptr;        // noise counter in the status bar
    QLabel *Lbl_SinRespuesta = nullptr; // "Sin respuesta del equipo" in the status bar
    QLabel *Lbl_Reconexion = nullptr;   // reopening the port after it failed
    QLabel *Lbl_Mejora = nullptr;       // an older log being brought up to date
    QLabel *Lbl_Planta = nullptr;       // the plant link's state, when it is on
    QLabel *Lbl_Correo = nullptr;       // an e-mail notice that has not gone out

    QAction *CerrarAplicacion1 = nullptr;
    QAction *Conectar1 = nullptr;
    QAction *Desconectar1 = nullptr;
    QAction *VerRegistrosGuardados1 = nullptr;
    QAction *VerTendencias1 = nullptr;
    QAction *ConfigComunicacion1 = nullptr;
    QAction *Minimizar1 = nullptr;
    QAction *Ocultar1 = nullptr;
    QAction *VerAyuda1 = nullptr;
    QAction *WebKorvane1 = nullptr;
    QAction *Acercade1 = nullptr;
    QSystemTrayIcon *Tray = nullptr;
    QMenu *MenuTray = nullptr;
    QAction *MostrarPantalla1 = nullptr;
    QAction *OcultarPantalla1 = nullptr;
    QAction *CerrarAplicacion2 = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void createControls();
    void createPictureArea(QWidget *client);
    void createMenuButtons(QWidget *client);
    void createStatusBar(QWidget *client);
    void createStatusTexts();
    void createMenus();
    void fixSizeAndPlace();
    void createTray();
    void followStation();
    void startup(const QString &exeDir);
    void showConfiguredControls(QStringList &pictureFailures);
    void showButtons(const Settings &saved);
    void showIcons(const Settings &saved);
    void showPanels(const Settings &saved);
    void placeControls(const Settings &saved);
    void showConnected(bool connected);
    void setIconPicture(int n, const QPixmap &picture);
    void showPanel(int p, const PanelReading &reading, const QString &unit);
    void showPlantState(bool shown, PlantWorker::State state, const QString &reason);
    void showDatabaseState();
    void setDatabasePicture(bool saving);
    void reportMissingPictures();
    void setStatus(const QString &caption, const QColor &colour);
    bool FormCloseQuery();

    bool m_refused = false;
    SingleInstance m_instance;
    std::unique_ptr<Station> m_station;
    MenuButtonLook *m_buttonLook = nullptr;
    std::function<void(const QUrl &)> m_openUrl;
    std::function<void()> m_quit;
};
