#include "settings/DesignFont.h"

#include <QFontDatabase>
#include <QHash>

namespace {

struct StandIns {
    const char* face;
    const char* standIns[2];
};

// Liberation Sans and Mono have the widths of Arial and Courier New; DejaVu Sans is the face the
// font search picks for Verdana, and the last resort for the others.
constexpr StandIns kStandIns[] = {
    {"Tahoma", {"Liberation Sans", "DejaVu Sans"}},
    {"Arial", {"Liberation Sans", "DejaVu Sans"}},
    {"Verdana", {"DejaVu Sans", nullptr}},
    {"Courier New", {"Liberation Mono", "DejaVu Sans Mono"}},
};

}  // namespace

QStringList DesignFaceStandIns(const QString& family) {
    QStringList list;
    for (const StandIns& s : kStandIns) {
        if (family.compare(QLatin1String(s.face), Qt::CaseInsensitive) != 0) continue;
        for (const char* standIn : s.standIns)
            if (standIn) list << QString::fromLatin1(standIn);
    }
    return list;
}

QString DesignFace(const QString& family) {
    // Fonts are made on the GUI thread only; the list of installed faces is read once (Qt reads
    // it at the first text anyway).
    static QHash<QString, QString> decided;
    if (const auto it = decided.constFind(family); it != decided.cend()) return *it;
    static const QStringList installed = QFontDatabase::families();
    QString face = family;
    if (!installed.contains(family, Qt::CaseInsensitive)) {
        for (const QString& standIn : DesignFaceStandIns(family)) {
            if (installed.contains(standIn, Qt::CaseInsensitive)) {
                face = standIn;
                break;
            }
        }
    }
    decided.insert(family, face);
    return face;
}

QFont DesignFont(const QString& family, int pointSize) {
    return QFont(DesignFace(family), pointSize);
}
