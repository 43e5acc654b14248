#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "util/ProgramPaths.h"

#ifdef Q_OS_UNIX
#include "tests/support/Unprivileged.h"
#endif

namespace {

// An installation below a prefix, as this build lays it out on Linux, and the user's own folders.
struct Tree {
    QTemporaryDir root;
    InstallLayout layout{QStringLiteral("../lib/kravix-tool"),
                         QStringLiteral("../share/doc/kravix-tool"),
                         QStringLiteral("../share/applications/kravix.desktop")};
    UserFolders user{path("home/.config/kravix-tool"),
                     path("home/.local/share/kravix-tool"),
                     {path("etc/xdg-site/kravix-tool"), path("etc/xdg/kravix-tool")}};

    Tree() { QDir(root.path()).mkpath(QStringLiteral("bin")); }
    QString path(const QString& relative) const { return QDir(root.path()).filePath(relative); }
    QString bin() const { return path(QStringLiteral("bin")); }
    void put(const QString& relative) const {
        const QString file = path(relative);
        QDir().mkpath(QFileInfo(file).path());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << file.toStdString();
    }
    ProgramPaths decide() const { return ProgramPaths::decide(bin(), layout, user); }
};

}  // namespace

TEST(ProgramPaths, AWritableFolderIsPortableAndKeepsEverythingBesideTheProgram) {
    Tree t;
    const ProgramPaths p = t.decide();
    EXPECT_TRUE(p.isPortable());
    EXPECT_EQ(p.configDir(), t.bin());
    EXPECT_EQ(p.dataDir(), t.bin());
    EXPECT_EQ(p.driverDirs(), (QStringList{t.bin(), t.path("lib/kravix-tool")}));
    EXPECT_EQ(p.guideDirs(), (QStringList{t.bin(), t.path("share/doc/kravix-tool")}));
    // A program on a stick keeps to its own configuration, whatever the machine's defaults.
    EXPECT_TRUE(p.systemConfigDirs().isEmpty());
    // The probe left nothing behind.
    EXPECT_TRUE(QDir(t.bin()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

// Root may write into /usr/bin: the installed layout, not the permission, makes it installed.
TEST(ProgramPaths, TheInstalledLayoutUsesTheUsersFoldersThoughTheFolderIsWritable) {
    Tree t;
    t.put(QStringLiteral("share/applications/kravix.desktop"));
    const ProgramPaths p = t.decide();
    EXPECT_FALSE(p.isPortable());
    EXPECT_EQ(p.configDir(), t.user.config);
    EXPECT_EQ(p.dataDir(), t.user.data);
    EXPECT_EQ(p.systemConfigDirs(), t.user.systemConfig);
}

// Windows keeps everything beside the program: no folder is searched twice.
TEST(ProgramPaths, ALayoutWithoutFoldersOfItsOwnSearchesOnlyBesideTheProgram) {
    Tree t;
    t.layout = InstallLayout{};
    const ProgramPaths p = t.decide();
    EXPECT_TRUE(p.isPortable());
    EXPECT_EQ(p.driverDirs(), QStringList{t.bin()});
    EXPECT_EQ(p.guideDirs(), QStringList{t.bin()});
}

TEST(ProgramPaths, DriverAndGuidesAreTakenBesideTheProgramFirstThenFromTheInstalledFolder) {
    const QString lib = driverLibraryFileName();
    const QString guide = QStringLiteral("KravixTool_en.pdf");
    struct Case {
        const char* name;
        QStringList files;  // relative to the tree's root
        QString driver;     // expected, relative to the root
        QString guide;
    };
    const Case cases[] = {
        {"beside only", {"bin/" + lib, "bin/" + guide}, "bin/" + lib, "bin/" + guide},
        {"installed only",
         {"lib/kravix-tool/" + lib, "share/doc/kravix-tool/" + guide},
         "lib/kravix-tool/" + lib,
         "share/doc/kravix-tool/" + guide},
        {"both",
         {"bin/" + lib, "lib/kravix-tool/" + lib, "bin/" + guide, "share/doc/kravix-tool/" + guide},
         "bin/" + lib,
         "bin/" + guide},
        // Nowhere: named where the portable way expects them, so the message says where to put
        // them; the library by its bare name, which the loader completes.
        {"nowhere", {}, "bin/KravixDLL", "bin/" + guide},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tree t;
        for (const QString& f : c.files) t.put(f);
        const ProgramPaths p = t.decide();
        EXPECT_EQ(p.driverLibrary(), t.path(c.driver));
        EXPECT_EQ(p.guide(guide), t.path(c.guide));
    }
}

TEST(ProgramPaths, OnlyAFolderThatTakesAFileIsWritable) {
    Tree t;
    EXPECT_TRUE(canCreateFilesIn(t.bin()));
    EXPECT_FALSE(canCreateFilesIn(t.path("missing")));
    t.put(QStringLiteral("file"));
    EXPECT_FALSE(canCreateFilesIn(t.path("file")));
}

#ifdef Q_OS_UNIX
// A program folder this user cannot write to (a shared folder, a folder of another user) keeps
// the configuration and the database in the user's folders; the driver still comes from beside
// the program. The same tree made writable stays portable, so the child itself is not what fails.
// Root writes into any folder whatever its permission bits: the decision runs as another user.
TEST(ProgramPaths, AReadOnlyFolderUsesTheUsersFoldersForWhatIsWritten) {
    const std::optional<TestUser> user = UnprivilegedUser();
    ASSERT_TRUE(user) << "no unprivileged user to run as";
    Tree t;
    t.put("bin/" + driverLibraryFileName());
    const auto all = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                     QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    ASSERT_TRUE(QFile::setPermissions(t.root.path(), all));
    const QString driver = QDir(t.bin()).filePath(driverLibraryFileName());
    // Empty when the decision is the expected one, else what it was.
    const auto expect = [&](bool portable, const QString& written) {
        return RunAs(*user, [&]() -> std::string {
            const ProgramPaths p = t.decide();
            if (p.isPortable() == portable && p.configDir() == written &&
                p.dataDir() == (portable ? written : t.user.data) && p.driverLibrary() == driver)
                return {};
            return QStringLiteral("portable %1, configuration %2, data %3, driver %4")
                .arg(p.isPortable())
                .arg(p.configDir(), p.dataDir(), p.driverLibrary())
                .toStdString();
        });
    };

    ASSERT_TRUE(QFile::setPermissions(t.bin(), all & ~QFile::WriteOwner));  // r-x for everyone
    EXPECT_EQ(expect(false, t.user.config), "");

    ASSERT_TRUE(QFile::setPermissions(t.bin(), all | QFile::WriteGroup | QFile::WriteOther));
    EXPECT_EQ(expect(true, t.bin()), "");
    // Nothing the unprivileged probe made is left behind.
    EXPECT_EQ(QDir(t.bin()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{driverLibraryFileName()});
}
#else
TEST(ProgramPaths, AReadOnlyFolderUsesTheUsersFoldersForWhatIsWritten) {
    GTEST_SKIP() << "a folder read-only to this user needs an access control list on Windows";
}
#endif
