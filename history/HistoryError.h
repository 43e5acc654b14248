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
        ServerUnreachable,  // the rows wait in the local file
        WriteFailed,        // a row could not be committed anywhere
    };
    Kind kind = Kind::None;
    QString where;   // the file or server, never with a password
    QString detail;  // the database's own words
    int foundVersion = 0;

    bool isError() const { return kind != Kind::None; }
    // The message for the user: English when language is "English" exactly, German otherwise.
    QString text(const UiLanguage& language) const;
};
