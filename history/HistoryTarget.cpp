#include "history/HistoryTarget.h"

#include <QDir>
#include <QRegularExpression>
#include <QUrl>

namespace {

QString defaultFile(const QString& dataDir) {
    return QDir::cleanPath(QDir(dataDir).absoluteFilePath(QLatin1String(kDefaultHistoryFileName)));
}

HistoryTarget refused(HistoryError::Kind kind, const QString& dataDir, const QString& shown,
                      const QString& detail = {}) {
    HistoryTarget t;
    t.kind = HistoryTarget::Kind::Refused;
    t.localFile = defaultFile(dataDir);
    t.refusal.kind = kind;
    t.refusal.where = kind == HistoryError::Kind::PasswordInAddress ? t.localFile : shown;
    t.refusal.detail = detail;
    return t;
}

}  // namespace

QString HistoryTarget::display() const {
    if (kind == Kind::SqliteFile) return QDir::toNativeSeparators(localFile);
    if (kind == Kind::Refused) return QDir::toNativeSeparators(localFile);
    QUrl url;
    url.setScheme(QStringLiteral("postgresql"));
    url.setUserName(user);
    url.setHost(host);
    url.setPort(port);
    url.setPath(QLatin1Char('/') + database);
    return url.toDisplayString();
}

HistoryTarget HistoryTarget::fromSetting(const QString& rawValue, const QString& dataDir) {
    const QString value = rawValue.trimmed();
    // A keyword form such as "host=db password=x" would otherwise pass as a file name.
    static const QRegularExpression keyword(QStringLiteral("password\\s*="),
                                            QRegularExpression::CaseInsensitiveOption);
    if (value.contains(keyword)) return refused(HistoryError::Kind::PasswordInAddress, dataDir, {});

    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]+)://"));
    const QRegularExpressionMatch m = scheme.match(value);
    if (!m.hasMatch()) {
        HistoryTarget t;
        t.kind = Kind::SqliteFile;
        t.localFile = value.isEmpty() ? defaultFile(dataDir)
                                      : QDir::cleanPath(QDir(dataDir).absoluteFilePath(value));
        return t;
    }

    const QUrl url(value, QUrl::StrictMode);
    // A colon in the user part carries a password, even an empty one.
    const QString authority = value.mid(m.capturedEnd()).section(QLatin1Char('/'), 0, 0);
    const int at = authority.lastIndexOf(QLatin1Char('@'));
    if (!url.password().isEmpty() || (at >= 0 && authority.left(at).contains(QLatin1Char(':'))))
        return refused(HistoryError::Kind::PasswordInAddress, dataDir, {});

    const QString shown = url.isValid() ? url.toDisplayString(QUrl::RemoveUserInfo)
                                        : m.captured(1) + QStringLiteral("://…");
    const QString schemeName = m.captured(1).toLower();
    if (schemeName != QLatin1String("postgresql") && schemeName != QLatin1String("postgres"))
        return refused(HistoryError::Kind::BadAddress, dataDir, shown);
    if (!url.isValid())
        return refused(HistoryError::Kind::BadAddress, dataDir, shown, url.errorString());
    if (url.hasQuery() || url.hasFragment())
        return refused(HistoryError::Kind::BadAddress, dataDir, shown,
                       QStringLiteral("options after '?' or '#' are not taken"));
    const QString path = url.path(QUrl::FullyDecoded);
    const QString database = path.startsWith(QLatin1Char('/')) ? path.mid(1) : QString();
    if (url.host().isEmpty() || database.isEmpty() || database.contains(QLatin1Char('/')) ||
        url.port() == 0)
        return refused(HistoryError::Kind::BadAddress, dataDir, shown);

    HistoryTarget t;
    t.kind = Kind::Server;
    t.localFile = defaultFile(dataDir);
    t.user = url.userName(QUrl::FullyDecoded);
    t.host = url.host(QUrl::FullyDecoded);
    t.port = url.port(5432);
    t.database = database;
    return t;
}
