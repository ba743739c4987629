/*
 * Builds four panel rows inside a group, each with a checkbox, a decimals choice, edits A, B and
 * C, and a unit choice, for y = (A / B) x + C. load puts the values of panels flagged "Si" into
 * the controls. Ticking a checkbox enables only that row's decimals choice and writes "Si" or "No"
 * to m_state.Panels. An event filter on the A and B edits checks them when focus leaves for
 * another control. fill parses every edit as a whole number and throws AppError on the first one
 * that is not.
 */
#include "editor/PagePaneles.h"

#include "common/AppError.h"
#include "common/MessageBoxes.h"
#include "common/PixelFont.h"
#include "editor/EditorWidgets.h"
#include "editor/SettingsSave.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>

using namespace EditorWidgets;

QStringList PagePaneles::units() {
    // There are 22 entries; the last, empty one offers a blank unit.
    return {QStringLiteral("unid."),  QStringLiteral("gr."),
            QStringLiteral("kg."),    QStringLiteral("lts."),
            QStringLiteral("mm."),    QStringLiteral("cm."),
            QStringLiteral("mts."),   QStringLiteral("km."),
            QStringLiteral("kg/m"),   QStringLiteral("kg/m2"),
            QStringLiteral("kg/m3"),  QStringLiteral("g/cm2"),
            QStringLiteral("kg/cm2"), QStringLiteral("lbs."),
            QStringLiteral("lbs/p2"), QStringLiteral("psi"),
            QStringLiteral("°C"),     QStringLiteral("°F"),
            QStringLiteral("hrs."),   QStringLiteral("min."),
            QStringLiteral("seg."),   QString()};
}

PagePaneles::PagePaneles(EditorState &state, QWidget *parent) : QWidget(parent), m_state(state) {
    setObjectName(QStringLiteral("Hoja_Paneles"));
    QGroupBox *g = group(this, "Grupo_Paneles", QStringLiteral("Paneles"), {12, 10, 674, 420});

    const QStringList explanation = {
        QStringLiteral("El valor analogico que se lee es el valor directo de la "),
        QStringLiteral("entrada del equipo, cuyo entero va desde 0 a 255. "),
        QStringLiteral("Este valor se lo puede modificar agregando valores a"),
        QStringLiteral("las casillas de ganancia segun la ecuacion de ejemplo.")};
    // The four text lines are stacked 20 px apart, starting at y 32.
    for (int i = 0; i < explanation.size(); ++i)
        label(g, explanation[i], {20, 32 + 20 * i});

    QLabel *formula = label(g, QStringLiteral("y = (A / B) x + C"), {440, 34}, "Formula");
    formula->setFont(pixelFont(QStringLiteral("Arial"), 20, true));
    // The label is resized after the larger font is set, so the formula is not clipped.
    formula->adjustSize();
    note(g, QStringLiteral("Donde \"x\" es el valor leido en el"), {440, 68});
    note(g, QStringLiteral("equipo e \"y\" es la resultante."), {440, 88});

    // The column headings sit at this height, and the panel rows start 30 px below it.
    const int top = 150;
    label(g, QStringLiteral("Decimal"), {126, top});
    label(g, QStringLiteral("A"), {238, top});
    label(g, QStringLiteral("/"), {288, top});
    label(g, QStringLiteral("B"), {336, top});
    label(g, QStringLiteral("+"), {384, top});
    label(g, QStringLiteral("C"), {434, top});

    for (int n = 1; n <= 4; ++n) {
        const QByteArray suffix = QByteArray::number(n);
        // For example, n = 3 gives y = 150 + 30 + 2 * 54 = 288.
        const int y = top + 30 + (n - 1) * 54;
        QCheckBox *box = checkBox(g, ("Habilita_Panel" + suffix).constData(),
                                  QStringLiteral("Panel %1").arg(n), {20, y + 4});
        box->setLayoutDirection(Qt::RightToLeft); // caption left of the box
        Habilita_Panel[n - 1] = box;
        Selecciona_Decimal[n - 1] = dropDown(
            g, ("Selecciona_Decimal" + suffix).constData(),
            {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")}, {122, y, 70, 27});
        // Of the whole row, only the decimals choice follows the checkbox; the edits and the unit
        // choice stay enabled.
        Selecciona_Decimal[n - 1]->setEnabled(false);
        a[n - 1] = edit(g, ("a" + suffix).constData(), {212, y, 62, 27}, QStringLiteral("1"));
        b[n - 1] = edit(g, ("b" + suffix).constData(), {310, y, 62, 27}, QStringLiteral("1"));
        c[n - 1] = edit(g, ("c" + suffix).constData(), {408, y, 62, 27}, QStringLiteral("0"));
        unidad[n - 1] = dropDown(g, ("unidad" + suffix).constData(), units(), {500, y, 120, 27});
        for (QLineEdit *e : {a[n - 1], b[n - 1], c[n - 1]}) {
            // Typing is limited to 5 characters. The text is right-aligned, as for numbers.
            e->setMaxLength(5);
            e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        }
        // Only A and B are watched, because C may be 0.
        a[n - 1]->installEventFilter(this);
        b[n - 1]->installEventFilter(this);
        connect(box, &QCheckBox::toggled, this,
                [this, n](bool ticked) { Habilita_PanelClick(n, ticked); });
    }
}

void PagePaneles::load() {
    for (int n = 1; n <= 4; ++n) {
        const Settings::Panel &p = m_state.Panels[n - 1];
        // A panel is unchecked from construction, so this emits no toggled. Any flag other than
        // "No" and "Si" skips the panel.
        if (p.Enabled == QLatin1String("No")) {
            Habilita_Panel[n - 1]->setChecked(false);
            continue;
        }
        if (p.Enabled != QLatin1String("Si"))
            continue;
        Habilita_Panel[n - 1]->setChecked(true);
        // selectPosition is the counterpart of listPosition, which fill uses to read Decimals
        // back.
        selectPosition(Selecciona_Decimal[n - 1], p.Decimals);
        // The limit is for typing: a longer number from the file stays whole.
        const std::pair<QLineEdit *, int> values[] = {
            {a[n - 1], p.A}, {b[n - 1], p.B}, {c[n - 1], p.C}};
        for (const auto &[field, value] : values) {
            const QString text = QString::number(value);
            // The limit is set before setText so the text is not cut. For example, 123456 has 6
            // characters and gets a limit of 6.
            field->setMaxLength(std::max(5, int(text.size())));
            field->setText(text);
        }
        unidad[n - 1]->setEditText(p.Unit);
    }
}

void PagePaneles::Habilita_PanelClick(int n, bool ticked) {
    Selecciona_Decimal[n - 1]->setEnabled(ticked);
    m_state.Panels[n - 1].Enabled = ticked ? QStringLiteral("Si") : QStringLiteral("No");
}

// For example, an empty A1 shows the message and becomes "1". Any other text is left for fill to
// check.
void PagePaneles::aExit(int n) {
    QLineEdit *e = a[n - 1];
    if (e->text() != QLatin1String("0") && !e->text().isEmpty())
        return;
    MessageBoxes::error(this,
                        QStringLiteral("El valor de A en Panel %1 no puede ser 0 o nulo").arg(n));
    e->setText(QStringLiteral("1"));
}

void PagePaneles::bExit(int n) {
    QLineEdit *e = b[n - 1];
    // Only the exact text "0" is refused. An empty B is kept here.
    if (e->text() != QLatin1String("0"))
        return;
    MessageBoxes::error(this, QStringLiteral("El valor de B en Panel %1 no puede ser 0").arg(n));
    e->setText(QStringLiteral("1"));
}

// Runs for the A and B edits, on which the constructor installed this page as filter.
bool PagePaneles::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::FocusOut) {
        // Only a move to another control of the window counts as leaving
        // the field, not the window losing focus to a box or a menu.
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            for (int n = 1; n <= 4; ++n) {
                if (watched == a[n - 1])
                    aExit(n);
                else if (watched == b[n - 1])
                    bExit(n);
            }
        }
    }
    // The event is always passed on, so the edit still gets its normal focus-out handling.
    return QWidget::eventFilter(watched, event);
}

void PagePaneles::fill(Settings &saved) const {
    for (int n = 0; n < 4; ++n) {
        Settings::Panel &p = saved.Panels[n];
        p.Decimals = listPosition(Selecciona_Decimal[n]);
        // The pairs point into saved, so each parsed value is written in place.
        const std::pair<QLineEdit *, int *> numbers[] = {{a[n], &p.A}, {b[n], &p.B}, {c[n], &p.C}};
        for (const auto &[field, number] : numbers) {
            const auto value = SettingsSave::wholeNumber(field->text());
            // Panels and fields before the failing one have already been written into saved when
            // this throws.
            if (!value)
                throw AppError(SettingsSave::invalidIntegerText(field->text()));
            *number = *value;
        }
        // currentText is used, so the unit text shown is what gets saved.
        p.Unit = unidad[n]->currentText();
    }
}
