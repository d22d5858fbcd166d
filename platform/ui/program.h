#pragma once
// What every desktop program of the system does once its QApplication exists: its names, and
// Qt's own texts (the buttons of the message boxes, the file dialog) in Spanish.
#include <QString>

namespace velmor::ui {

// Loads Qt's Spanish catalogue of the Qt installation into the application; false when it is
// not installed (Qt's texts stay in English then).
bool install_spanish_translations();

// Makes the C library's character type UTF-8 when the process locale's is not (C.UTF-8 then),
// so libraries that take texts in the locale's encoding (the Firebird client: user, password and
// file name of an attachment) get the program's UTF-8 as it is. False when no UTF-8 locale is
// installed.
bool use_utf8_characters();

// The program's name and the name its windows and message boxes carry as their title; its
// characters UTF-8 (use_utf8_characters).
void start_desktop_program(const QString& name, const QString& display_name);

}  // namespace velmor::ui
