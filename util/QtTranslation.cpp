#include "util/QtTranslation.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

namespace {

// Owned by the application object: lives as long as Qt may translate. Read at the first turn to
// German only: a program that speaks English never needs it.
QTranslator* german = nullptr;

QTranslator* German() {
    if (!german) {
        german = new QTranslator(QCoreApplication::instance());
        const QString program = QCoreApplication::applicationDirPath();
        for (const QString& folder : {QDir(program).filePath(QStringLiteral("translations")),
                                      program, QLibraryInfo::path(QLibraryInfo::TranslationsPath)})
            if (german->load(QStringLiteral("qtbase_de"), folder)) break;
    }
    return german;
}

}  // namespace

bool UseQtTranslation(const UiLanguage& language) {
    if (!QCoreApplication::instance()) return language.isEnglish();
    if (language.isEnglish()) {
        if (german) QCoreApplication::removeTranslator(german);
        return true;
    }
    QTranslator* translator = German();
    return !translator->isEmpty() && QCoreApplication::installTranslator(translator);
}
