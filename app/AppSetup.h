#pragma once

#include <QLocale>

// The application-wide settings of the program, made once before the main
// window: by main() and by the tests that show its windows on an X server.
// Also makes the operator's locale the default and loads Qt's own Spanish
// texts (file dialogs, printer setup, standard buttons).
void configureApplication();

// The locale of every number and date the program shows, prints or exports:
// the session's own when it is a Spanish one, else Spanish of Spain, so that
// a session started in C or English still reads "01/01/2010" and "3,5".
QLocale operatorLocale(const QLocale &session);

// Installs Qt's Spanish translation; false when the file is not installed.
bool loadQtSpanish();
