#include "platform/ui/program.h"

#include <langinfo.h>
#include <strings.h>

#include <clocale>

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

bool use_utf8_characters() {
    const char* codeset = nl_langinfo(CODESET);
    if (codeset && (::strcasecmp(codeset, "UTF-8") == 0 || ::strcasecmp(codeset, "UTF8") == 0))
        return true;
    return std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
}

void start_desktop_program(const QString& name, const QString& display_name) {
    // Before anything reaches the Firebird client, which reads the encoding once: the embedded
    // engine names database files in it (logins are UTF-8 in any locale).
    use_utf8_characters();
    QApplication::setApplicationName(name);
    QApplication::setApplicationDisplayName(display_name);
    install_spanish_translations();
}

}  // namespace velmor::ui
