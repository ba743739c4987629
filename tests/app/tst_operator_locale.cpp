/*
 * Checks that the program reads as Spanish to the operator while the test process runs in the C
 * locale. It covers the locale operatorLocale picks, the number and date formats QLocale() gives
 * after configureApplication, and Qt's own translated texts next to the English buttons that
 * MessageBoxes keeps. It also covers DatePicker's and ReportPainter's day/month/four-digit-year
 * formats and the rules of DatePicker::parseTyped. initTestCase must run configureApplication
 * before the other slots, which read the default QLocale it sets. The calendar tests work the
 * picker's modal dialog through inCalendar, which queues its actions before the popup opens.
 */
#include "app/AppSetup.h"
#include "common/MessageBoxes.h"
#include "reports/ReportPainter.h"
#include "viewer/DatePicker.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSpinBox>
#include <QToolButton>
#include <QtTest>
#include <memory>

namespace {

// Runs `act` on the calendar dialog the picker opens, then waits for it to close.
void inCalendar(DatePicker &picker, const std::function<void(QDialog &)> &act) {
    // The timer is queued before showPopup because showPopup does not return until the dialog
    // closes. The zero-delay timer then fires inside the dialog's own event loop, when
    // activeModalWidget is that dialog.
    QTimer::singleShot(0, [act] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        // QVERIFY returns only from this lambda, so on failure act is skipped and the failure is
        // still recorded.
        QVERIFY(dialog);
        act(*dialog);
    });
    picker.showPopup();
}

} // namespace

// The suite runs in the C locale (LC_ALL=C.UTF-8): whatever the session,
// the operator reads Spanish numbers, dates and Qt texts.
class TstOperatorLocale : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { configureApplication(); }

    void spanishSessionKeptOtherwiseSpainsSpanish() {
        // Both the C locale and US English fall back to Spain's Spanish.
        QCOMPARE(operatorLocale(QLocale::c()), QLocale(QLocale::Spanish, QLocale::Spain));
        QCOMPARE(operatorLocale(QLocale(QLocale::English, QLocale::UnitedStates)),
                 QLocale(QLocale::Spanish, QLocale::Spain));
        const QLocale argentina(QLocale::Spanish, QLocale::Argentina);
        // A Spanish session is returned as it is, so es_AR stays es_AR and does not become es_ES.
        QCOMPARE(operatorLocale(argentina), argentina);
    }

    void numbersAndDatesReadSpanishInCLocale() {
        QCOMPARE(QLocale().decimalPoint(), QString(","));
        // With one decimal and a comma as the decimal point, 3.5 prints as "3,5".
        QCOMPARE(QLocale().toString(3.5, 'f', 1), QString("3,5"));
        QCOMPARE(QLocale().monthName(1), QString("enero"));
    }

    void qtOwnTextsAreSpanish() {
        // The Qt catalog must be loaded before translate and the standard QMessageBox buttons can
        // come back in Spanish.
        QVERIFY(loadQtSpanish());
        QCOMPARE(QCoreApplication::translate("QFileDialog", "Look in:"), QString("Ver en:"));
        QMessageBox box;
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        // Removing the '&' mnemonic markers keeps the comparison independent of which letter
        // carries the accelerator.
        const QString yes = box.button(QMessageBox::Yes)->text().remove(u'&');
        const QString no = box.button(QMessageBox::No)->text().remove(u'&');
        QCOMPARE(yes, QString("Sí"));
        QCOMPARE(no, QString("No"));

        // The program's own typed boxes keep the button texts they always had.
        std::unique_ptr<QMessageBox> own(MessageBoxes::build(
            {MessageBoxes::Kind::Confirm, "Confirm", "¿Salir?", MessageBoxes::Buttons::YesNo}));
        // These stay English even with Qt's Spanish catalog loaded. unique_ptr owns each built
        // box, so it is deleted at the end of the slot.
        QCOMPARE(own->button(QMessageBox::Yes)->text().remove(u'&'), QString("Yes"));
        QCOMPARE(own->button(QMessageBox::No)->text().remove(u'&'), QString("No"));
        std::unique_ptr<QMessageBox> ok(MessageBoxes::build(
            {MessageBoxes::Kind::Error, "Error", "x", MessageBoxes::Buttons::Ok}));
        // No '&' is stripped here, so the Ok button's text carries no mnemonic marker.
        QCOMPARE(ok->button(QMessageBox::Ok)->text(), QString("OK"));
    }

    void pickersAndPrintDateReadDayMonthFourDigitYear() {
        // Day and month are zero-padded, so 1 January 2010 shows as 01/01/2010.
        QCOMPARE(DatePicker(QDate(2010, 1, 1)).text(), QString("01/01/2010"));
        // Single d and M are doubled and yy becomes yyyy; a format that is already wide comes back
        // unchanged.
        QCOMPARE(DatePicker::widened("d/M/yy"), QString("dd/MM/yyyy"));
        QCOMPARE(DatePicker::widened("dd MMM yyyy"), QString("dd MMM yyyy"));
        QCOMPARE(
            ReportPainter::printDate(QDateTime(QDate(2026, 12, 10), QTime(15, 19, 19), Qt::UTC)),
            QString("10/12/2026 15:19:19"));
        // Unpadded day and month are accepted, and so are a dash separator and surrounding spaces.
        QCOMPARE(DatePicker::parseTyped("1/3/2024"), std::optional(QDate(2024, 3, 1)));
        QCOMPARE(DatePicker::parseTyped(" 07-03-2024 "), std::optional(QDate(2024, 3, 7)));
        // Refused here are an impossible day, a two-digit year, month 13, a word, and 31/12/2009,
        // which is a real date; parseTyped therefore has a lower bound later than that day.
        for (const char *refused : {"31/02/2024", "1/3/24", "13/13/2024", "31/12/2009", "hoy"})
            QVERIFY2(!DatePicker::parseTyped(refused), refused);
    }

    void aDateTypedInTheCalendarLandsAsTyped() {
        DatePicker picker(QDate(2024, 12, 13));
        // Typed into the grid: the keys go to the date field.
        inCalendar(picker, [](QDialog &d) {
            // The key clicks go to the calendar's item view, yet the text shows up in the
            // FechaEscrita line edit, so the dialog forwards keys typed on the grid.
            auto *grid = d.findChild<QCalendarWidget *>()->findChild<QAbstractItemView *>();
            grid->setFocus();
            QTest::keyClicks(grid, "1/3/2024");
            auto *field = d.findChild<QLineEdit *>("FechaEscrita");
            QCOMPARE(field->text(), QString("1/3/2024"));
            // Return in the field commits the typed date and closes the dialog, which lets
            // showPopup return.
            QTest::keyClick(field, Qt::Key_Return);
        });
        QCOMPARE(picker.date(), QDate(2024, 3, 1));
        // The committed date is shown padded, not as it was typed.
        QCOMPARE(picker.text(), QString("01/03/2024"));

        // A year typed in the navigation bar's year box, then Return.
        inCalendar(picker, [](QDialog &d) {
            auto *calendar = d.findChild<QCalendarWidget *>();
            // The year button and the year spin box are found by QCalendarWidget's internal object
            // names.
            calendar->findChild<QToolButton *>("qt_calendar_yearbutton")->click();
            auto *year = calendar->findChild<QSpinBox *>("qt_calendar_yearedit");
            // Ctrl+A selects the current year so that the typed digits replace it.
            QTest::keyClick(year, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(year, "2021");
            QTest::keyClick(year, Qt::Key_Return);
        });
        // Only the year changes: 1 March 2024 becomes 1 March 2021.
        QCOMPARE(picker.date(), QDate(2021, 3, 1));

        // A date that does not exist is refused in sight; the picker keeps its date.
        inCalendar(picker, [](QDialog &d) {
            auto *field = d.findChild<QLineEdit *>("FechaEscrita");
            QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(field, "31/02/2024");
            QTest::keyClick(field, Qt::Key_Return);
            // Return on an impossible date leaves the dialog open with the AvisoFecha label shown.
            QVERIFY(d.isVisible());
            QVERIFY(d.findChild<QLabel *>("AvisoFecha")->isVisible());
            // reject closes the dialog so that showPopup returns.
            d.reject();
        });
        QCOMPARE(picker.date(), QDate(2021, 3, 1));
    }
};

QTEST_MAIN(TstOperatorLocale)
#include "tst_operator_locale.moc"
