#pragma once
// Permission bits do not bind root, and the tests may run as root: a test that needs a folder or
// file the program may not write runs its body in a forked child that has become an ordinary
// user ('nobody' when the tests run as root, the test's own user otherwise). Windows has no
// permission bits of this kind: there is no such user, and the tests that need one are skipped.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <functional>
#include <optional>
#include <string>

#ifdef _WIN32
#include <sys/types.h>

struct TestUser {
    int uid;
    int gid;
};
inline std::optional<TestUser> UnprivilegedUser() {
    return std::nullopt;
}
inline bool HandOver(const QString&, const TestUser&) {
    return false;
}
inline std::string RunAs(const TestUser&, const std::function<std::string()>&) {
    return "no other user on Windows";
}
#else
#include <grp.h>
#include <pwd.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

struct TestUser {
    uid_t uid;
    gid_t gid;
};

// nullopt when the tests run as root and the system has no user 'nobody'.
inline std::optional<TestUser> UnprivilegedUser() {
    if (geteuid() != 0) return TestUser{geteuid(), getegid()};
    const passwd* const nobody = getpwnam("nobody");
    if (!nobody || nobody->pw_uid == 0) return std::nullopt;
    return TestUser{nobody->pw_uid, nobody->pw_gid};
}

// Makes user the owner of path, so that its permission bits are the ones that count for it.
inline bool HandOver(const QString& path, const TestUser& user) {
    if (geteuid() != 0) return true;
    return chown(QFile::encodeName(path).constData(), user.uid, user.gid) == 0;
}

// Runs body in a child process as user; returns what body returns (empty for success), or why
// the child could not run it.
inline std::string RunAs(const TestUser& user, const std::function<std::string()>& body) {
    int channel[2];
    if (pipe(channel) != 0) return "no pipe";
    const pid_t child = fork();
    if (child < 0) return "no fork";
    if (child == 0) {
        close(channel[0]);
        std::string result;
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(user.gid) != 0 ||
                               setuid(user.uid) != 0 || geteuid() == 0))
            result = "could not drop root";
        else
            result = body();
        if (result.empty()) result = "ok";
        (void)!write(channel[1], result.data(), result.size());
        _exit(0);
    }
    close(channel[1]);
    std::string result;
    char buffer[512];
    for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;) result.append(buffer, n);
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (result.empty()) return "the child ended without a word";
    return result == "ok" ? std::string() : result;
}
#endif
