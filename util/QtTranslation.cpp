#include "util/QtTranslation.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

namespace {

// Owned by the application object: lives as long as Qt may translate.
QTranslator* German() {
    static QTranslator* german = [] {
        auto* translator = new QTranslator(QCoreApplication::instance());
        const QString program = QCoreApplication::applicationDirPath();
        for (const QString& folder : {QDir(program).filePath(QStringLiteral("translations")),
                                      program, QLibraryInfo::path(QLibraryInfo::TranslationsPath)})
            if (translator->load(QStringLiteral("qtbase_de"), folder)) break;
        return translator;
    }();
    return german;
}

}  // namespace

bool UseQtTranslation(const UiLanguage& language) {
    if (!QCoreApplication::instance()) return language.isEnglish();
    QTranslator* german = German();
    if (language.isEnglish()) {
        QCoreApplication::removeTranslator(german);
        return true;
    }
    return !german->isEmpty() && QCoreApplication::installTranslator(german);
}
