#include "platform/ui/program.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace velmor::ui {

bool install_spanish_translations() {
    // "qt_es" gathers the catalogues of Qt's modules; "qtbase_es" alone is the base's.
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const QString& name : {QStringLiteral("qt_es"), QStringLiteral("qtbase_es")}) {
        auto* catalogue = new QTranslator(qApp);
        if (catalogue->load(name, folder) && QCoreApplication::installTranslator(catalogue))
            return true;
        delete catalogue;
    }
    return false;
}

void start_desktop_program(const QString& name, const QString& display_name) {
    QApplication::setApplicationName(name);
    QApplication::setApplicationDisplayName(display_name);
    install_spanish_translations();
}

}  // namespace velmor::ui
