/*
 * Checks how a setting text becomes a place for the history, and how the values of a row become
 * stored text. The HistoryTarget tests share one path: a text and the data folder go into
 * fromSetting, and out comes a local file, a server or a refusal with its HistoryError. Server and
 * refused targets still name the default file in the data folder as their local file. In the
 * table-driven loops SCOPED_TRACE names the entry that failed. The last test leaves targets aside
 * and checks the conversions of time, EEPROM bytes, operation and row id.
 */
#include <gtest/gtest.h>

#include <QTimeZone>
#include <array>

#include "history/HistoryRow.h"
#include "history/HistoryTarget.h"
#include "tests/history/HistoryTestSupport.h"

namespace {

using Kind = HistoryTarget::Kind;
// A data folder as the system gives it: on Windows with its drive.
#ifdef Q_OS_WIN
const QString kRoot = QStringLiteral("C:");
#else
const QString kRoot;
#endif
const QString kData = kRoot + QStringLiteral("/data/kravix");
const QString kDefault = kRoot + QStringLiteral("/data/kravix/KravixHistory.db");

// One setting and what it must turn into. localFile is written without a drive because the loop
// puts kRoot in front of it. Server cases expect a local file too, and plain files still expect
// port 5432.
struct TargetCase {
    const char* value;
    Kind kind;
    const char* localFile;
    const char* user;
    const char* host;
    int port;
    const char* database;
};

}  // namespace

TEST(HistoryTarget, FilesAndServerAddresses) {
    // Blanks alone count as an empty setting. password.db shows that the word in a file name is no
    // reason to refuse. User and database are decoded after the address is split: line%40two@db is
    // user line@two on host db, not a split at the decoded '@'.
    const TargetCase cases[] = {
        {"", Kind::SqliteFile, "/data/kravix/KravixHistory.db", "", "", 5432, ""},
        {"   ", Kind::SqliteFile, "/data/kravix/KravixHistory.db", "", "", 5432, ""},
        {"line2.db", Kind::SqliteFile, "/data/kravix/line2.db", "", "", 5432, ""},
        {"password.db", Kind::SqliteFile, "/data/kravix/password.db", "", "", 5432, ""},
        {"/srv/share/../h.db", Kind::SqliteFile, "/srv/h.db", "", "", 5432, ""},
        {"postgresql://kravix@db.factory.lan:5433/history", Kind::Server,
         "/data/kravix/KravixHistory.db", "kravix", "db.factory.lan", 5433, "history"},
        {"postgres://kravix@10.0.0.7/history", Kind::Server, "/data/kravix/KravixHistory.db",
         "kravix", "10.0.0.7", 5432, "history"},
        {"postgresql://line%40two@db/hist%20ory", Kind::Server, "/data/kravix/KravixHistory.db",
         "line@two", "db", 5432, "hist ory"},
        {"postgresql://db/history", Kind::Server, "/data/kravix/KravixHistory.db", "", "db", 5432,
         "history"},
    };
    for (const TargetCase& c : cases) {
        SCOPED_TRACE(c.value);
        const HistoryTarget t = HistoryTarget::fromSetting(QString::fromUtf8(c.value), kData);
        EXPECT_EQ(t.kind, c.kind);
        EXPECT_EQ(t.localFile, kRoot + QString::fromUtf8(c.localFile));
        EXPECT_EQ(t.user, QString::fromUtf8(c.user));
        EXPECT_EQ(t.host, QString::fromUtf8(c.host));
        EXPECT_EQ(t.port, c.port);
        EXPECT_EQ(t.database, QString::fromUtf8(c.database));
        EXPECT_FALSE(t.refusal.isError());
    }
#ifdef Q_OS_WIN
    // Windows' own forms: another drive, backslashes, a share.
    const std::pair<const char*, const char*> windowsFiles[] = {
        {"D:\\Histories\\..\\line2.db", "D:/line2.db"},
        {"sub\\line2.db", "C:/data/kravix/sub/line2.db"},
        {"\\\\server\\share\\h.db", "//server/share/h.db"},
    };
    for (const auto& [value, file] : windowsFiles) {
        SCOPED_TRACE(value);
        const HistoryTarget t = HistoryTarget::fromSetting(QString::fromUtf8(value), kData);
        EXPECT_EQ(t.kind, Kind::SqliteFile);
        // These expected paths are complete, so kRoot is not added: D: and the share keep their
        // own root, while the relative sub\line2.db goes under kData.
        EXPECT_EQ(t.localFile, QString::fromUtf8(file));
    }
#endif
}

TEST(HistoryTarget, PasswordsAreRefusedAndNeverRepeated) {
    // A password can stand in the user part, in the query or in libpq's keyword=value form, and an
    // empty one (kravix:@db) counts too. Keys are compared decoded and without regard to case:
    // pass%77ord is password, and %50ASSWORD%3D encodes even the '='. With :notaport the address
    // is also malformed, yet the password must be the reason given.
    const char* values[] = {
        "postgresql://kravix:S3cret!pw@db:5432/history",
        "postgresql://kravix:@db/history",
        "postgresql://:S3cret!pw@db/history",
        "postgresql://kravix@db/history?password=S3cret!pw",
        "host=db user=kravix password=S3cret!pw dbname=history",
        "host=db user=kravix PassWord \t= S3cret!pw dbname=history",
        "postgresql://kravix:S3cret!pw@db:notaport/history",
        "postgresql://kravix@db/history?sslmode=require&pass%77ord=S3cret!pw",
        "postgresql://kravix@db/history?%50ASSWORD%3DS3cret!pw",
        "postgresql://kravix@db/history?sslpassword=S3cret!pw",
    };
    for (const char* value : values) {
        SCOPED_TRACE(value);
        const HistoryTarget t = HistoryTarget::fromSetting(QString::fromUtf8(value), kData);
        EXPECT_EQ(t.kind, Kind::Refused);
        EXPECT_EQ(t.refusal.kind, HistoryError::Kind::PasswordInAddress);
        EXPECT_EQ(t.localFile, kDefault);  // the rows wait there
        EXPECT_TRUE(t.host.isEmpty());
        // Searching for the first part of the password also finds a cut-off or escaped remainder
        // such as S3cret%21pw. Both languages are checked because each has its own wording.
        for (const QString& shown :
             {t.display(), t.refusal.text(QStringLiteral("English")),
              t.refusal.text(QStringLiteral("Deutsch")), t.refusal.where, t.refusal.detail})
            EXPECT_FALSE(shown.contains(QLatin1String("S3cret"))) << shown.toStdString();
    }
}

TEST(HistoryTarget, AddressesItCannotUseAreRefused) {
    // a%3Bb has no ';' until it is decoded, so the check must look at the decoded value.
    const char* values[] = {
        "mysql://kravix@db/history",
        "postgresql://kravix@db",
        "postgresql://kravix@db/",
        "postgresql://kravix@db/a/b",
        "postgresql://kravix@/history",
        "postgresql://kravix@db/history?frobnicate=1",
        "postgresql://kravix@db:0/history",
        "postgresql://kravix@db/history?sslmode=a%3Bb",
        "postgresql://kravix@db/history?sslmode=require#x",
        "postgresql://kravix@db/history?connect_timeout=600",
    };
    for (const char* value : values) {
        SCOPED_TRACE(value);
        const HistoryTarget t = HistoryTarget::fromSetting(QString::fromUtf8(value), kData);
        EXPECT_EQ(t.kind, Kind::Refused);
        EXPECT_EQ(t.refusal.kind, HistoryError::Kind::BadAddress);
        EXPECT_TRUE(t.refusal.text(QStringLiteral("English")).contains("postgresql://user@host"));
    }
}

// TLS and the other standard client parameters an administrator puts into the address.
TEST(HistoryTarget, LibpqParametersInTheAddressArePassedOn) {
    const HistoryTarget t = HistoryTarget::fromSetting(
        QStringLiteral("postgresql://line%2B1@db/history?sslmode=verify-full&sslrootcert=%2Fetc%2F"
                       "ssl%2Froot.crt&target_session_attrs=read-write"),
        kData);
    // Stops here on a refusal, since the comparisons below would mean nothing; the detail says why
    // it was refused.
    ASSERT_EQ(t.kind, Kind::Server) << t.refusal.detail.toStdString();
    EXPECT_EQ(t.user, "line+1");
    using Pairs = QList<std::pair<QString, QString>>;
    // Lists compare in order, so parameters must keep their order from the address. Values arrive
    // decoded: %2F is a slash, and %2B in the user is a plus sign, not a blank.
    EXPECT_EQ(t.parameters, (Pairs{{"sslmode", "verify-full"},
                                   {"sslrootcert", "/etc/ssl/root.crt"},
                                   {"target_session_attrs", "read-write"}}));
}

// Whatever a value holds, it stays that keyword's value: quoted as libpq's grammar requires, in
// a text the program makes itself. What the text cannot carry (a NUL, and a ';' that Qt's driver
// turns into a blank) is refused, as are names that are no file.
TEST(HistoryTarget, AValueNeverBecomesAnotherKeyword) {
    // Decoded, application_name holds tabs, text that looks like two more settings, and a final
    // backslash. Unquoted, the first tab would end the value and connect_timeout=0 would count as
    // a keyword.
    const HistoryTarget t = HistoryTarget::fromSetting(
        QStringLiteral("postgresql://o%27hara@db/hist%20ory?application_name=line1%09connect_"
                       "timeout=0%09options=-cstatement_timeout=0%20x%5C"),
        kData);
    ASSERT_EQ(t.kind, Kind::Server) << t.refusal.detail.toStdString();
    // Quote and backslash each get a backslash in front; otherwise the final backslash would
    // swallow the closing quote. The caller's connect_timeout stays 2, and the 0 remains plain
    // text inside application_name.
    EXPECT_EQ(libpqConnectionText(t.libpqKeywords({{"connect_timeout", "2"}})),
              "host='db' port='5432' dbname='hist ory' user='o\\'hara' connect_timeout='2' "
              "application_name='line1\tconnect_timeout=0\toptions=-cstatement_timeout=0 x\\\\'");

    // In the first entry, a connection text cut at the NUL would lose sslmode=require. SQLite
    // takes :memory: as a database in memory, gone when its connection closes.
    const char* refused[] = {
        "postgresql://kravix@db/history?application_name=line1%00&sslmode=require",
        "postgresql://kravix@db/hist%00ory",
        "postgresql://kra%00vix@db/history",
        "postgresql://kra%3Bvix@db/history",
        "postgresql://kravix@db/hist%3Bory",
        ":memory:",
        ":line2.db",
    };
    for (const char* value : refused) {
        SCOPED_TRACE(value);
        const HistoryTarget r = HistoryTarget::fromSetting(QString::fromUtf8(value), kData);
        EXPECT_EQ(r.kind, Kind::Refused);
        EXPECT_EQ(r.refusal.kind, HistoryError::Kind::BadAddress);
        EXPECT_EQ(r.localFile, kDefault);
    }
    // The values above are C strings, which end at a NUL, so a real one has to be built as a
    // QString.
    const QString withNul = QStringLiteral("line2.db") + QChar(0) + QStringLiteral("x");
    EXPECT_EQ(HistoryTarget::fromSetting(withNul, kData).kind, Kind::Refused);
    EXPECT_TRUE(HistoryTarget::fromSetting(":memory:", kData)
                    .refusal.text(QStringLiteral("English"))
                    .contains("beginning with ':' is no file"));
}

TEST(HistoryTarget, ServerDisplayNamesUserHostPortAndDatabase) {
    const HistoryTarget t =
        HistoryTarget::fromSetting(QStringLiteral("postgres://kravix@db:5433/history"), kData);
    EXPECT_EQ(t.display(), "postgresql://kravix@db:5433/history");
}

TEST(HistoryRow, StoredTextsOfTimeEepromAndOperation) {
    // The zone is one hour ahead of UTC, so 10:26 must be stored as 09:26 with a Z.
    const QDateTime t(QDate(2026, 3, 14), QTime(10, 26, 53, 589), QTimeZone(3600));
    EXPECT_EQ(historyTimeText(t), "2026-03-14T09:26:53.589Z");
    // QDateTime compares instants, so the UTC value read back equals t although t carries an
    // offset.
    EXPECT_EQ(historyTimeFromText(QStringLiteral("2026-03-14T09:26:53.589Z")), t);
    const std::array<quint8, 9> values{0xFE, 0x7F, 0x3F, 0, 0, 0, 0, 0, 0x40};
    EXPECT_EQ(historyEepromText(values), "FE 7F 3F 00 00 00 00 00 40");
    for (const char* text : {"write", "production", "read"})
        EXPECT_EQ(historyOperationText(*historyOperationFromText(QString::fromUtf8(text))), text);
    // Capitals matter. An unknown text gives an empty optional, so the loop above may dereference
    // only because its three texts are known.
    EXPECT_FALSE(historyOperationFromText(QStringLiteral("Write")).has_value());
    const HistoryRow a = HistoryRow::now(HistoryOperation::Read);
    const HistoryRow b = HistoryRow::now(HistoryOperation::Read);
    EXPECT_NE(a.id, b.id);
    // fromString gives a null UUID for text it cannot parse, so this checks the form of the id.
    EXPECT_FALSE(QUuid::fromString(a.id).isNull());
}
