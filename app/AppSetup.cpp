#include "app/AppSetup.h"

#include "common/AppInfo.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

QLocale operatorLocale(const QLocale &session) {
    if (session.language() == QLocale::Spanish)
        return session;
    return QLocale(QLocale::Spanish, QLocale::Spain);
}

bool loadQtSpanish() {
    static QTranslator *translator = nullptr;
    if (translator)
        return true;
    auto *candidate = new QTranslator(qApp);
    if (!candidate->load(QStringLiteral("qtbase_es"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete candidate;
        return false;
    }
    QCoreApplication::installTranslator(candidate);
    translator = candidate;
    return true;
}

void configureApplication() {
    QApplication::setApplicationName(AppInfo::title());
    // No application display name: on X11 Qt appends it to every window
    // title ("Envio de Comando — Korvane Direct 1.2"), and each window's
    // title must read exactly as the program gives it.
    //
    // The window may be hidden to the notification area while a message box
    // comes and goes: only the close question ends the program.
    QApplication::setQuitOnLastWindowClosed(false);

    QLocale::setDefault(operatorLocale(QLocale::system()));
    loadQtSpanish();
}
