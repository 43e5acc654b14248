#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "util/IniDefaults.h"

namespace {

QString put(const QTemporaryDir& dir, const QString& name, const QByteArray& text) {
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(text);
    return path;
}

}  // namespace

// The user's file wins key by key; where it is silent the first system folder that has the key
// answers; names are compared without regard to case in every file.
TEST(IniDefaults, TheUsersFileWinsKeyByKeyThenTheFirstDefaultThatHasTheKey) {
    QTemporaryDir dir;
    const QString site = put(dir, "site.ini", "[General]\nStation=Site\nSound=1\n");
    const QString vendor =
        put(dir, "vendor.ini", "[general]\nstation=Vendor\nVerifyAfterWrite=1\nSound=0\n");
    IniFile user;
    user.setData("[General]\nLanguage=Deutsch\nsound=0\n");
    QStringList errors;
    const IniDefaults defaults =
        IniDefaults::load({site, dir.filePath("missing.ini"), vendor}, &errors);
    EXPECT_TRUE(errors.isEmpty());

    struct Case {
        const char* key;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"Language", "Deutsch"},            // the user's alone
        {"Sound", "0"},                     // the user's over both defaults
        {"Station", "Site"},                // the first folder over the second
        {"VerifyAfterWrite", "1"},          // only in the second
        {"HistoryDatabase", std::nullopt},  // nowhere
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(defaults.value(user, "General", c.key), c.expected);
    }
}

#ifdef Q_OS_UNIX
TEST(IniDefaults, ADefaultsFileThatCannotBeReadIsNamedAndLeftOut) {
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("folder.ini");  // exists, but no file can be read from it
    const QString good = put(dir, "good.ini", "[General]\nStation=Good\n");
    QStringList errors;
    const IniDefaults defaults = IniDefaults::load({dir.filePath("folder.ini"), good}, &errors);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith(QDir::toNativeSeparators(dir.filePath("folder.ini"))))
        << errors[0].toStdString();
    EXPECT_EQ(defaults.value(IniFile(), "General", "Station"), QString("Good"));
}
#endif
