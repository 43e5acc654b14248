#pragma once
// What went wrong with the history database, kept apart from its wording so the message follows
// the language the user has chosen when it is shown.

#include <QString>

#include "util/UiLanguage.h"

struct HistoryError {
    enum class Kind {
        None,
        PasswordInAddress,  // HistoryDatabase holds a password
        BadAddress,         // HistoryDatabase is no address this program can use
        NewerSchema,        // written by a newer program: left untouched
        NotHistory,         // a database of something else: left untouched
        CannotOpen,         // the SQLite file cannot be opened or set up
        ServerUnreachable,  // nothing answers at the address: the rows wait in the local file
        ServerTimeout,      // the server took too long (connect, statement or lock time-out)
        WrongPassword,      // the server refused the password (or none was found)
        LoginRefused,       // the server refused this user (no such role, not allowed in)
        UnknownDatabase,    // the server has no database of that name
        NoRight,            // the user may not create, read or add the history's rows there
        TlsRefused,         // the address requires TLS and the server offers none
        CertificateFailed,  // the server's certificate did not pass the check the address asks
        WriteFailed,        // a row could not be committed anywhere
        RowsWaitForFile,    // the local file is locked, busy or full: rows wait beside it
        InterruptedFound,   // writes an earlier run ended during: rows marked interrupted
        RowRefused,         // the server refused one row: it stays in the local file
    };
    Kind kind = Kind::None;
    QString where;   // the file or server, never with a password
    QString detail;  // the database's own words
    int foundVersion = 0;
    int rows = 0;  // InterruptedFound: how many

    bool isError() const { return kind != Kind::None; }
    // A server that could be reached but did not take the rows: the rows wait locally.
    bool isServerProblem() const {
        return kind == Kind::ServerUnreachable || kind == Kind::ServerTimeout ||
               kind == Kind::WrongPassword || kind == Kind::LoginRefused ||
               kind == Kind::UnknownDatabase || kind == Kind::NoRight || kind == Kind::TlsRefused ||
               kind == Kind::CertificateFailed;
    }
    // The kind of a server's error, told by the words of PostgreSQL's client library.
    static Kind serverKindOf(const QString& detail);
    // The message for the user: English when language is "English" exactly, German otherwise.
    QString text(const UiLanguage& language) const;
};
