// Feeds arbitrary bytes, as HistoryDatabase would hold them, to the address reader and checks the
// connection text it makes against libpq's own parser: the keywords libpq reads are exactly those
// the program accepted, each with the program's value (its time-outs included), and nothing more.
// The text passes through Qt's driver, which turns every ';' into a blank: it must hold none.

#include <libpq-fe.h>

#include <QByteArray>
#include <QMap>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "history/HistoryTarget.h"

namespace {

void check(bool condition, const char* what, const QByteArray& text = {}) {
    if (condition) return;
    fprintf(stderr, "%s\n%s\n", what, text.constData());
    abort();
}

const QList<std::pair<QString, QString>> kProgramsOwn = {
    {QStringLiteral("connect_timeout"), QStringLiteral("2")},
    {QStringLiteral("application_name"), QStringLiteral("KravixTool")},
    {QStringLiteral("options"), QStringLiteral("-c statement_timeout=5000 -c lock_timeout=2000")},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString value = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const HistoryTarget target = HistoryTarget::fromSetting(value, QStringLiteral("/data/kravix"));
    if (target.kind != HistoryTarget::Kind::Server) return 0;

    const QList<std::pair<QString, QString>> keywords = target.libpqKeywords(kProgramsOwn);
    const QByteArray text = libpqConnectionText(keywords).toUtf8();
    check(!text.contains(';'), "a ';' in the connection text", text);
    check(!text.contains('\0'), "a NUL in the connection text", text);

    // What the program means: the last value of each keyword.
    QMap<QString, QString> meant;
    for (const auto& [keyword, v] : keywords) meant[keyword] = v;
    check(meant.value(QStringLiteral("connect_timeout")) == QLatin1String("2") &&
              meant.value(QStringLiteral("options")) == kProgramsOwn[2].second,
          "an address replaced one of the program's own time-outs", text);
    check(!meant.contains(QStringLiteral("password")), "a password keyword", text);

    char* error = nullptr;
    PQconninfoOption* parsed = PQconninfoParse(text.constData(), &error);
    check(parsed != nullptr, error ? error : "libpq refused the text", text);
    QMap<QString, QString> read;
    for (PQconninfoOption* o = parsed; o->keyword; ++o)
        if (o->val) read[QString::fromUtf8(o->keyword)] = QString::fromUtf8(o->val);
    PQconninfoFree(parsed);
    if (error) PQfreemem(error);
    check(read == meant, "libpq read other keywords or values than the program accepted", text);
    return 0;
}
