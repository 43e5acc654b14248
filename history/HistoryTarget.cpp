#include "history/HistoryTarget.h"

#include <QDir>
#include <QUrl>
#include <QUrlQuery>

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

// "password" in any case, then blanks and "=": the keyword form and a URL parameter alike. Plain
// string work: this runs at every start, and a regular expression would bring the PCRE2 engine
// into the program's memory for it.
bool NamesPassword(const QString& value) {
    const QLatin1String word("password");
    for (qsizetype at = value.indexOf(word, 0, Qt::CaseInsensitive); at >= 0;
         at = value.indexOf(word, at + 1, Qt::CaseInsensitive)) {
        qsizetype i = at + word.size();
        while (i < value.size() && value.at(i).isSpace()) ++i;
        if (i < value.size() && value.at(i) == u'=') return true;
    }
    return false;
}

// The scheme of "scheme://…" (a letter, then at least one letter, digit, '+', '.' or '-'), or
// nothing when the value does not begin like a URL.
QString UrlScheme(const QString& value) {
    const auto letter = [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    };
    const auto schemeChar = [&](QChar c) {
        return letter(c) || (c >= u'0' && c <= u'9') || c == u'+' || c == u'.' || c == u'-';
    };
    if (value.isEmpty() || !letter(value.front())) return {};
    qsizetype end = 1;
    while (end < value.size() && schemeChar(value.at(end))) ++end;
    if (end < 2 || !QStringView(value).sliced(end).startsWith(u"://")) return {};
    return value.left(end);
}

// Qt's driver turns every ';' of the connection text into a blank, and a NUL ends the text.
bool usableValue(const QString& value) {
    return !value.contains(QLatin1Char(';')) && !value.contains(QChar(0));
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
    // A keyword form such as "host=db password=x" would otherwise pass as a file name; a
    // percent-encoded parameter ("?pass%77ord=x") as an unknown one, shown in its message.
    if (NamesPassword(value) || NamesPassword(QUrl::fromPercentEncoding(value.toUtf8())))
        return refused(HistoryError::Kind::PasswordInAddress, dataDir, {});

    // A NUL would cut the address short where it is handed on, and the rest (TLS required,
    // say) would silently not apply.
    if (value.contains(QChar(0)) || QUrl::fromPercentEncoding(value.toUtf8()).contains(QChar(0)))
        return refused(HistoryError::Kind::BadAddress, dataDir,
                       QString(value).replace(QChar(0), u'?'),
                       QStringLiteral("it holds a NUL character"));

    const QString scheme = UrlScheme(value);
    if (scheme.isEmpty() && value.startsWith(QLatin1Char(':')))
        // ":memory:" would keep the rows in memory and lose them at exit; any other leading ':'
        // names a resource built into a program, not a file.
        return refused(HistoryError::Kind::BadAddress, dataDir, value,
                       QStringLiteral("a name beginning with ':' is no file"));
    if (scheme.isEmpty()) {
        HistoryTarget t;
        t.kind = Kind::SqliteFile;
        t.localFile = value.isEmpty() ? defaultFile(dataDir)
                                      : QDir::cleanPath(QDir(dataDir).absoluteFilePath(value));
        return t;
    }

    const QUrl url(value, QUrl::StrictMode);
    // A colon in the user part carries a password, even an empty one.
    const QString authority = value.mid(scheme.size() + 3).section(QLatin1Char('/'), 0, 0);
    const int at = authority.lastIndexOf(QLatin1Char('@'));
    if (!url.password().isEmpty() || (at >= 0 && authority.left(at).contains(QLatin1Char(':'))))
        return refused(HistoryError::Kind::PasswordInAddress, dataDir, {});

    const QString shown =
        url.isValid() ? url.toDisplayString(QUrl::RemoveUserInfo) : scheme + QStringLiteral("://…");
    const QString schemeName = scheme.toLower();
    if (schemeName != QLatin1String("postgresql") && schemeName != QLatin1String("postgres"))
        return refused(HistoryError::Kind::BadAddress, dataDir, shown);
    if (!url.isValid())
        return refused(HistoryError::Kind::BadAddress, dataDir, shown, url.errorString());
    if (url.hasFragment())
        return refused(HistoryError::Kind::BadAddress, dataDir, shown,
                       QStringLiteral("nothing after '#' is taken"));
    // The standard libpq parameters an administrator sets in a connection URL; the time-outs
    // stay the program's own, so the line never waits.
    static const QStringList taken = {
        QStringLiteral("sslmode"),
        QStringLiteral("sslrootcert"),
        QStringLiteral("sslcert"),
        QStringLiteral("sslkey"),
        QStringLiteral("sslcrl"),
        QStringLiteral("sslcrldir"),
        QStringLiteral("sslsni"),
        QStringLiteral("sslcompression"),
        QStringLiteral("ssl_min_protocol_version"),
        QStringLiteral("ssl_max_protocol_version"),
        QStringLiteral("requirepeer"),
        QStringLiteral("gssencmode"),
        QStringLiteral("krbsrvname"),
        QStringLiteral("channel_binding"),
        QStringLiteral("target_session_attrs"),
        QStringLiteral("passfile"),
        QStringLiteral("application_name"),
        QStringLiteral("service"),
    };
    QList<std::pair<QString, QString>> parameters;
    for (const auto& [key, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) {
        if (!taken.contains(key))
            return refused(HistoryError::Kind::BadAddress, dataDir, shown,
                           QStringLiteral("the parameter %1 is not taken").arg(key));
        if (value.isEmpty() || !usableValue(value))
            return refused(HistoryError::Kind::BadAddress, dataDir, shown,
                           QStringLiteral("the value of %1 cannot be used").arg(key));
        parameters.emplace_back(key, value);
    }
    const QString path = url.path(QUrl::FullyDecoded);
    const QString database = path.startsWith(QLatin1Char('/')) ? path.mid(1) : QString();
    if (url.host().isEmpty() || database.isEmpty() || database.contains(QLatin1Char('/')) ||
        url.port() == 0)
        return refused(HistoryError::Kind::BadAddress, dataDir, shown);
    const QString user = url.userName(QUrl::FullyDecoded);
    const QString host = url.host(QUrl::FullyDecoded);
    for (const QString& part : {user, host, database})
        if (!usableValue(part))
            return refused(HistoryError::Kind::BadAddress, dataDir, shown,
                           QStringLiteral("a ';' cannot be used in it"));

    HistoryTarget t;
    t.kind = Kind::Server;
    t.localFile = defaultFile(dataDir);
    t.user = user;
    t.host = host;
    t.port = url.port(5432);
    t.database = database;
    t.parameters = parameters;
    return t;
}

QList<std::pair<QString, QString>> HistoryTarget::libpqKeywords(
    const QList<std::pair<QString, QString>>& programsOwn) const {
    QList<std::pair<QString, QString>> keywords{
        {QStringLiteral("host"), host},
        {QStringLiteral("port"), QString::number(port)},
        {QStringLiteral("dbname"), database},
    };
    if (!user.isEmpty()) keywords.emplace_back(QStringLiteral("user"), user);
    keywords << programsOwn << parameters;
    return keywords;
}

QString libpqConnectionText(const QList<std::pair<QString, QString>>& keywords) {
    QStringList parts;
    for (auto [keyword, value] : keywords) {
        value.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
        value.replace(QLatin1Char('\''), QLatin1String("\\'"));
        parts << keyword + QStringLiteral("='") + value + QLatin1Char('\'');
    }
    return parts.join(QLatin1Char(' '));
}
