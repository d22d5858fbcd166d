#pragma once
// What every desktop program of the system does once its QApplication exists: its names, and
// Qt's own texts (the buttons of the message boxes, the file dialog) in Spanish.
#include <QString>

namespace velmor::ui {

// Loads Qt's Spanish catalogue of the Qt installation into the application; false when it is
// not installed (Qt's texts stay in English then).
bool install_spanish_translations();

// The program's name and the name its windows and message boxes carry as their title.
void start_desktop_program(const QString& name, const QString& display_name);

}  // namespace velmor::ui
