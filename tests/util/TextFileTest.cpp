/*
 * Checks what WriteFileAtomically does under different folder and file permissions, and that the
 * Windows-1252 conversion loses no byte. The permission tests prepare a folder with chosen mode
 * bits, hand it to an unprivileged user and do the write as that user through RunAs, since root
 * would pass any mode bits. The body returns a string as its verdict, empty when all went as
 * expected; the file is then read back outside RunAs and compared byte for byte.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <filesystem>

#include "tests/support/Unprivileged.h"
#include "util/TextFile.h"

namespace {

QByteArray readBytes(const QString& path) {
    QFile f(path);
    // The marker keeps a file that cannot be opened apart from an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

std::string writeBytes(const QString& path, const QByteArray& data) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size()) return "cannot write";
    return {};
}

// A folder with one file in it, both owned by the user the bodies run as.
struct Folder {
    QTemporaryDir dir;
    TestUser user{};
    // Declared after dir, because its initialiser needs dir's path.
    QString file = QDir(dir.path()).filePath("Kravix_Tool.ini");

    // The file is made before the folder gets its mode: a folder at 0555 would refuse the new file
    // to anyone but root. Without a file, fileMode is not used. On false the callers skip their
    // test.
    bool setUp(mode_t folderMode, mode_t fileMode, bool withFile = true) {
        const auto found = UnprivilegedUser();
        if (!found) return false;
        user = *found;
        if (withFile && (writeBytes(file, "old\n") != std::string() || !HandOver(file, user) ||
                         chmod(QFile::encodeName(file).constData(), fileMode) != 0))
            return false;
        return HandOver(dir.path(), user) &&
               chmod(QFile::encodeName(dir.path()).constData(), folderMode) == 0;
    }
    // Runs before dir is destroyed: without write permission on the folder, QTemporaryDir could
    // not remove the file in it.
    ~Folder() { chmod(QFile::encodeName(dir.path()).constData(), 0700); }
};

}  // namespace

TEST(TextFile, AWritableFileInAReadOnlyFolderIsWrittenInPlace) {
    Folder folder;
    // With 0555 on the folder and 0644 on the file, the owner can change the file's bytes but
    // cannot create or rename anything beside it.
    if (!folder.setUp(0555, 0644)) GTEST_SKIP() << "no ordinary user to run as";
    const std::string outcome = RunAs(folder.user, [&]() -> std::string {
        // The folder really refuses new files to this user.
        if (QFile(QDir(folder.dir.path()).filePath("probe")).open(QIODevice::WriteOnly))
            return "the folder is writable";
        QString error;
        if (!WriteFileAtomically(folder.file, "[General]\nLanguage=Deutsch\n", &error))
            return "not written: " + error.toStdString();
        return {};
    });
    EXPECT_EQ(outcome, "");
    EXPECT_EQ(readBytes(folder.file), "[General]\nLanguage=Deutsch\n");
    EXPECT_EQ(QDir(folder.dir.path()).entryList(QDir::Files), QStringList{"Kravix_Tool.ini"});
}

TEST(TextFile, AReadOnlyFileOrAMissingOneInAReadOnlyFolderIsRefused) {
    struct Case {
        const char* what;
        mode_t folderMode, fileMode;
        // The file is not deleted but never made: setUp gets the negated flag.
        bool removeFile;
    };
    const Case cases[] = {
        {"read-only file, writable folder", 0755, 0444, false},
        {"read-only file, read-only folder", 0555, 0444, false},
        {"no file, read-only folder", 0555, 0644, true},
    };
    for (const Case& c : cases) {
        Folder folder;
        if (!folder.setUp(c.folderMode, c.fileMode, !c.removeFile))
            GTEST_SKIP() << "no ordinary user to run as";
        const std::string outcome = RunAs(folder.user, [&]() -> std::string {
            QString error;
            if (WriteFileAtomically(folder.file, "new\n", &error)) return "written";
            // A refusal must also give a reason, so an empty error text fails the case.
            return error.isEmpty() ? "no reason given" : std::string();
        });
        EXPECT_EQ(outcome, "") << c.what;
        EXPECT_EQ(readBytes(folder.file), c.removeFile ? "<missing>" : "old\n") << c.what;
    }
}

TEST(TextFile, AWritableFolderStillGetsTheFileReplacedInOneStep) {
    QTemporaryDir dir;
    const QString file = QDir(dir.path()).filePath("LumConf.xml");
    ASSERT_EQ(writeBytes(file, "old\n"), "");
    // A second name for the old file: a write in place would change it too.
    const QString link = QDir(dir.path()).filePath("old-link");
    std::error_code linked;
    std::filesystem::create_hard_link(file.toStdU16String(), link.toStdU16String(), linked);
    ASSERT_FALSE(linked) << linked.message();
    QString error;
    ASSERT_TRUE(WriteFileAtomically(file, "new\n", &error)) << error.toStdString();
    EXPECT_EQ(readBytes(file), "new\n");
    // The link still leads to the old bytes, so the name now belongs to a new file.
    EXPECT_EQ(readBytes(link), "old\n");
}

TEST(TextFile, Windows1252ReadsAndWritesEveryByteAsItWas) {
    QByteArray all;
    for (int b = 0; b < 256; ++b) all.append(char(b));
    const QString text = FromWindows1252(all);
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(ToWindows1252(text), all);
    // 0x81 has no character in Windows-1252; it becomes U+0081, so that it can be written back.
    EXPECT_EQ(FromWindows1252("M\xFC\x80\x93\x9F\x81"), QString::fromUtf8("Mü€“Ÿ\u0081"));
    // A character outside Windows-1252 becomes a question mark, so only text within that set
    // survives the way back.
    EXPECT_EQ(ToWindows1252(QString::fromUtf8("für – ok € 中")), "f\xFCr \x96 ok \x80 ?");
}
