/*
 * Small factories that create editor controls as children of a page, give each an optional object
 * name, and set a fixed position or geometry. The parent widget owns every control made here.
 * PictureBox is a stretched picture label that signals double-clicks. edit() keeps its text on one
 * line through oneLine(), and listPosition() and selectPosition() map between a drop-down's
 * entries and the number stored for it.
 */
#include "editor/EditorWidgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

PictureBox::PictureBox(QWidget *parent) : QLabel(parent) {
    setScaledContents(true);
}

void PictureBox::mouseDoubleClickEvent(QMouseEvent *event) {
    // Only the left button signals, and the event still goes on to QLabel either way.
    if (event->button() == Qt::LeftButton)
        emit doubleClicked();
    QLabel::mouseDoubleClickEvent(event);
}

namespace EditorWidgets {
namespace {
void name(QObject *object, const char *objectName) {
    if (objectName)
        object->setObjectName(QLatin1String(objectName));
}
} // namespace

QLabel *label(QWidget *parent, const QString &text, QPoint at, const char *objectName) {
    auto *l = new QLabel(text, parent);
    name(l, objectName);
    l->move(at);
    l->adjustSize();
    return l;
}

QLabel *note(QWidget *parent, const QString &text, QPoint at, const char *objectName) {
    QLabel *l = label(parent, text, at, objectName);
    QFont f = l->font();
    f.setItalic(true);
    l->setFont(f);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, QColor(128, 128, 128));
    l->setPalette(pal);
    // Sized again because the italic font changes the width of the text.
    l->adjustSize();
    return l;
}

QGroupBox *group(QWidget *parent, const char *objectName, const QString &title,
                 const QRect &geometry) {
    auto *g = new QGroupBox(title, parent);
    name(g, objectName);
    g->setGeometry(geometry);
    return g;
}

QCheckBox *checkBox(QWidget *parent, const char *objectName, const QString &text, QPoint at) {
    auto *c = new QCheckBox(text, parent);
    name(c, objectName);
    c->move(at);
    c->adjustSize();
    return c;
}

QLineEdit *edit(QWidget *parent, const char *objectName, const QRect &geometry,
                const QString &text) {
    auto *e = new QLineEdit(text, parent);
    name(e, objectName);
    e->setGeometry(geometry);
    // Every value is one line of Config.ini: a line break would start a
    // section or a key of its own there.
    QObject::connect(e, &QLineEdit::textChanged, e, [e](const QString &now) {
        if (!now.contains(u'\n') && !now.contains(u'\r'))
            return;
        // The cursor is placed by flattening only the text before it. In "ab\r\ncd" with the
        // cursor at 4, "ab\r\n" becomes "ab ", so the cursor goes to 3. The setText below fires
        // textChanged again, and that call returns at the first check.
        const int cursor = int(oneLine(now.left(e->cursorPosition())).size());
        e->setText(oneLine(now));
        e->setCursorPosition(cursor);
    });
    return e;
}

QString oneLine(const QString &text) {
    QString flat = text;
    // CR LF is replaced first, so the pair becomes one space and not two.
    flat.replace(QLatin1String("\r\n"), QLatin1String(" "));
    flat.replace(u'\r', u' ');
    flat.replace(u'\n', u' ');
    return flat;
}

QPushButton *button(QWidget *parent, const char *objectName, const QString &text,
                    const QRect &geometry) {
    auto *b = new QPushButton(text, parent);
    name(b, objectName);
    b->setGeometry(geometry);
    // Keeps the button from becoming the dialog's default button when it takes focus.
    b->setAutoDefault(false);
    return b;
}

QComboBox *dropDown(QWidget *parent, const char *objectName, const QStringList &entries,
                    const QRect &geometry) {
    auto *c = new QComboBox(parent);
    name(c, objectName);
    c->setEditable(true);
    // Typed text stays in the edit field and is not added as a new entry.
    c->setInsertPolicy(QComboBox::NoInsert);
    c->addItems(entries);
    c->setGeometry(geometry);
    return c;
}

int listPosition(const QComboBox *list) {
    const int current = list->currentIndex();
    // The index can lag behind typed text. With entries COM1 and COM2, COM1 chosen and COM2 typed,
    // index 0 no longer matches and findText gives 1.
    if (current >= 0 && list->itemText(current) == list->currentText())
        return current;
    return list->findText(list->currentText(), Qt::MatchExactly | Qt::MatchCaseSensitive);
}

void selectPosition(QComboBox *list, int position) {
    if (position >= 0 && position < list->count()) {
        list->setCurrentIndex(position);
    } else {
        list->setCurrentIndex(-1);
        // An editable list keeps its shown text after the index goes to -1, so the text is cleared
        // too.
        list->setEditText(QString());
    }
}

} // namespace EditorWidgets
