/*
 * Previews the main window's picture area: a background label, sixteen icon labels, four panel
 * labels and a note. placeControls moves the icons and panels to the positions in m_state.
 * showPage loads the background and the icons' off pictures and shows or hides each control by its
 * flag. The event filter on every icon and panel turns a press, moves and a release into a drag
 * through LayoutDrag and m_drag, and writes the resulting place back into m_state through record.
 * controlIndex, control and record share one index: 0 to 15 for icons, 16 to 19 for panels.
 */
#include "editor/PagePantalla.h"

#include "common/AppError.h"
#include "common/PixelFont.h"
#include "display/PictureLoader.h"

#include <QLabel>
#include <QMouseEvent>

PagePantalla::PagePantalla(EditorState &state, QWidget *parent) : QWidget(parent), m_state(state) {
    setObjectName(QStringLiteral("Hoja_Pantalla"));

    // Fondo2 is created first because later Qt siblings are drawn above earlier ones, so the icons
    // and panels appear on top of it.
    Fondo2 = new QLabel(this);
    Fondo2->setObjectName(QStringLiteral("Fondo2"));
    Fondo2->setGeometry(0, 0, 700, 530);
    Fondo2->setScaledContents(true);
    // This built-in picture shows until showPage loads the chosen background.
    Fondo2->setPixmap(QPixmap(QStringLiteral(":/builtin/welcome.jpg")));

    // One pixmap is loaded once and given to all sixteen icons.
    const QPixmap lamp(QStringLiteral(":/builtin/lamp.png"));
    for (int n = 1; n <= 16; ++n) {
        auto *icon = new QLabel(this);
        icon->setObjectName(QStringLiteral("Icono%1").arg(n));
        // Every icon starts at (0, 0) and hidden; placeControls and showPage set its place and
        // visibility.
        icon->setGeometry(0, 0, 64, 64);
        icon->setScaledContents(true);
        icon->setPixmap(lamp);
        icon->setCursor(Qt::PointingHandCursor);
        icon->setToolTip(QStringLiteral("Icono %1 - Arrastrar y Soltar donde corresponda").arg(n));
        // The filter routes this label's mouse events to eventFilter, where the drag happens.
        icon->installEventFilter(this);
        icon->hide();
        Icono[n - 1] = icon;
    }
    for (int n = 1; n <= 4; ++n) {
        // Looks like the main window's value panels.
        auto *panel = new QLabel(QStringLiteral("0"), this);
        panel->setObjectName(QStringLiteral("Panel%1").arg(n));
        panel->setGeometry(0, 0, 150, 30);
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setAlignment(Qt::AlignCenter);
        panel->setAutoFillBackground(true);
        QPalette pal = panel->palette();
        pal.setColor(QPalette::Window, Qt::black);
        pal.setColor(QPalette::WindowText, QColor(0, 255, 0));
        panel->setPalette(pal);
        panel->setFont(pixelFont(QStringLiteral("Verdana"), 21));
        panel->setCursor(Qt::PointingHandCursor);
        panel->setToolTip(QStringLiteral("Panel %1 - Arrastrar y Soltar donde corresponda").arg(n));
        panel->installEventFilter(this);
        panel->hide();
        Panel[n - 1] = panel;
    }

    // The note sits below the 530 px picture area, at y 538.
    Nota_Pantalla = new QLabel(QStringLiteral("Arrastre y Suelte los Iconos y Paneles, activados "
                                              "previamente, en los lugares que correspondan"),
                               this);
    Nota_Pantalla->setObjectName(QStringLiteral("Nota_Pantalla"));
    Nota_Pantalla->setGeometry(0, 538, 700, 22);
    Nota_Pantalla->setAlignment(Qt::AlignCenter);
}

// Places are taken as stored, with no bounds applied here.
void PagePantalla::placeControls() {
    for (int n = 0; n < 16; ++n)
        Icono[n]->move(m_state.Icons[n].Left, m_state.Icons[n].Top);
    for (int n = 0; n < 4; ++n)
        Panel[n]->move(m_state.Panels[n].Left, m_state.Panels[n].Top);
}

void PagePantalla::showPage(QStringList &failures) {
    try {
        // If the background fails to load, Fondo2 keeps its previous picture.
        Fondo2->setPixmap(PictureLoader::load(m_state.BackgroundPath));
    } catch (const AppError &e) {
        failures << e.text();
    }
    // Only "No" hides: an odd flag such as "si" shows here.
    for (int n = 0; n < 16; ++n) {
        QLabel *icon = Icono[n];
        const Settings::Icon &state = m_state.Icons[n];
        const bool shown = state.Enabled != QLatin1String("No");
        icon->setEnabled(shown);
        icon->setVisible(shown);
        if (!shown)
            continue;
        try {
            // A shown icon displays its off picture.
            icon->setPixmap(PictureLoader::load(state.OffPath));
        } catch (const AppError &e) {
            failures << e.text();
        }
    }
    // Panels are only shown or hidden; they have no picture to load.
    for (int n = 0; n < 4; ++n) {
        const bool shown = m_state.Panels[n].Enabled != QLatin1String("No");
        Panel[n]->setEnabled(shown);
        Panel[n]->setVisible(shown);
    }
}

int PagePantalla::controlIndex(const QObject *object) const {
    for (int i = 0; i < 16; ++i) {
        if (Icono[i] == object)
            return i;
    }
    for (int i = 0; i < 4; ++i) {
        if (Panel[i] == object)
            return 16 + i;
    }
    return -1;
}

QWidget *PagePantalla::control(int index) const {
    // The cast gives both branches of the conditional one type, QWidget *. index must be 0 to 19,
    // as controlIndex returns for a known control.
    return index < 16 ? static_cast<QWidget *>(Icono[index]) : Panel[index - 16];
}

// Writes into the state the place that the save uses.
void PagePantalla::record(int index, QPoint place) {
    if (index < 16) {
        m_state.Icons[index].Left = place.x();
        m_state.Icons[index].Top = place.y();
    } else {
        m_state.Panels[index - 16].Left = place.x();
        m_state.Panels[index - 16].Top = place.y();
    }
}

// While a button is held the pressed control keeps the mouse: moves and the
// release come to it even when the cursor has left it.
bool PagePantalla::eventFilter(QObject *watched, QEvent *event) {
    const QEvent::Type type = event->type();
    // Events other than the three mouse ones go on to the base class.
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove &&
        type != QEvent::MouseButtonRelease)
        return QWidget::eventFilter(watched, event);
    const int index = controlIndex(watched);
    if (index < 0)
        return QWidget::eventFilter(watched, event);

    QWidget *widget = control(index);
    // position() is relative to the control under the mouse.
    const QPoint mouse = static_cast<QMouseEvent *>(event)->position().toPoint();
    // Icons and panels are clamped by different bounds.
    const DragBounds bounds = index < 16 ? DragBounds::icon() : DragBounds::panel();
    if (type == QEvent::MouseButtonPress) {
        LayoutDrag::press(m_drag, mouse);
    } else if (type == QEvent::MouseMove) {
        const LayoutDrag::Step step = LayoutDrag::move(m_drag, bounds, widget->pos(), mouse);
        // The control follows every move, but the state is written only when a drag ends here or
        // on release.
        widget->move(step.place);
        // A drag that a bound ended keeps the clamped place, so that what
        // the page shows is what the save writes.
        if (step.ended)
            record(index, step.place);
    } else {
        QPoint place;
        // release returns true only when it gives a place to keep.
        if (LayoutDrag::release(m_drag, widget->pos(), mouse, &place)) {
            widget->move(place);
            record(index, place);
        }
    }
    // Returning true consumes the event, so the label does not handle it as well.
    event->accept();
    return true;
}
