/*
 * Turns a history error into the sentence the operator reads, in English or German, and sorts a
 * database server's error text into the kind that sentence is chosen by. The two halves meet in
 * the kind: serverKindOf() derives it from the words of a PostgreSQL message, and text() picks the
 * wording for it. Neither keeps state between calls. A new kind needs a case in text() and, if a
 * server can cause it, a test at the right place in serverKindOf(), where the first match wins.
 */
#include "history/HistoryError.h"

#include "history/HistorySchema.h"

// The kind decides what the other fields mean: where is a local file in some sentences, a server
// or the rejected setting in others, so code that fills in an error has to fit the sentence.
// foundVersion is read only for NewerSchema and rows only for InterruptedFound.
QString HistoryError::text(const UiLanguage& language) const {
    // A language that is not English gets the German text. Each branch has its own arg() calls, so
    // a marker added to one text needs its argument there and its counterpart in the other.
    const bool en = language.isEnglish();
    // Brings its own leading space and brackets, which is why the texts put its marker directly
    // before the full stop. With the detail "timeout expired" a sentence ends in " (timeout
    // expired)."; with none it ends in the plain full stop.
    const QString detailPart = detail.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(detail);
    switch (kind) {
        case Kind::None:
            return {};
        // Here where is the file the rows wait in, not the address, and the detail is left out of
        // the sentence.
        case Kind::PasswordInAddress:
            return en ? QStringLiteral(
                            "HistoryDatabase: an address with a password is refused. Put the "
                            "password into PostgreSQL's password file (.pgpass) instead. The rows "
                            "wait in %1.")
                            .arg(where)
                      : QStringLiteral(
                            "HistoryDatabase: Eine Adresse mit Passwort wird abgelehnt. Das "
                            "Passwort gehört in die Passwortdatei von PostgreSQL (.pgpass). Die "
                            "Zeilen warten in %1.")
                            .arg(where);
        // Both values go in with one arg() call, which replaces the markers in a single pass. An
        // address may hold escapes such as %2F; with two chained calls the second would take the
        // %2 of that inserted text for its own marker.
        case Kind::BadAddress:
            return en ? QStringLiteral(
                            "HistoryDatabase: \"%1\" is neither a file nor an address of the form "
                            "postgresql://user@host:port/dbname%2.")
                            .arg(where, detailPart)
                      : QStringLiteral(
                            "HistoryDatabase: \"%1\" ist weder eine Datei noch eine Adresse der "
                            "Form postgresql://benutzer@host:port/datenbank%2.")
                            .arg(where, detailPart);
        // The only sentence that compares versions: %2 is the one found in the database, %3 the
        // highest this build handles. The detail is not shown.
        case Kind::NewerSchema:
            return en ? QStringLiteral(
                            "The history database %1 has version %2, this program knows version "
                            "%3 at most. It was left untouched; use a newer Kravix Tool.")
                            .arg(where)
                            .arg(foundVersion)
                            .arg(kHistorySchemaVersion)
                      : QStringLiteral(
                            "Die Historien-Datenbank %1 hat die Version %2, dieses Programm kennt "
                            "höchstens die Version %3. Sie wurde nicht verändert; bitte ein "
                            "neueres Kravix Tool verwenden.")
                            .arg(where)
                            .arg(foundVersion)
                            .arg(kHistorySchemaVersion);
        case Kind::NotHistory:
            return en ? QStringLiteral(
                            "%1 is not a history database of Kravix Tool%2. It was left "
                            "untouched.")
                            .arg(where, detailPart)
                      : QStringLiteral(
                            "%1 ist keine Historien-Datenbank von Kravix Tool%2. Sie wurde nicht "
                            "verändert.")
                            .arg(where, detailPart);
        case Kind::CannotOpen:
            return en ? QStringLiteral("The history database %1 cannot be opened%2.")
                            .arg(where, detailPart)
                      : QStringLiteral("Die Historien-Datenbank %1 lässt sich nicht öffnen%2.")
                            .arg(where, detailPart);
        // Also the fallback of serverKindOf(), so the detail in brackets may be the only hint at
        // the real cause.
        case Kind::ServerUnreachable:
            return en ? QStringLiteral(
                            "The history server %1 does not answer%2. The rows wait in the local "
                            "file and are sent when it answers again.")
                            .arg(where, detailPart)
                      : QStringLiteral(
                            "Der Historien-Server %1 antwortet nicht%2. Die Zeilen warten in der "
                            "lokalen Datei und werden gesendet, sobald er wieder antwortet.")
                            .arg(where, detailPart);
        case Kind::ServerTimeout:
            return en ? QStringLiteral(
                            "The history server %1 took too long to answer%2. The rows wait in "
                            "the local file and are sent when it answers in time again.")
                            .arg(where, detailPart)
                      : QStringLiteral(
                            "Der Historien-Server %1 hat zu lange nicht geantwortet%2. Die Zeilen "
                            "warten in der lokalen Datei und werden gesendet, sobald er wieder "
                            "rechtzeitig antwortet.")
                            .arg(where, detailPart);
        // This and the following login, rights and encryption kinds say only that the rows wait.
        // Unlike the two before, they promise no sending once the server answers, since somebody
        // has to change a setting first.
        case Kind::WrongPassword:
            return en ? QStringLiteral(
                            "The history server %1 refused the password (PostgreSQL's password "
                            "file .pgpass or PGPASSWORD)%2. The rows wait in the local file.")
                            .arg(where, detailPart)
                      : QStringLiteral(
                            "Der Historien-Server %1 hat das Passwort abgelehnt (Passwortdatei "
                            ".pgpass von PostgreSQL oder PGPASSWORD)%2. Die Zeilen warten in der "
                            "lokalen Datei.")
                            .arg(where, detailPart);
        case Kind::LoginRefused:
            return en ? QStringLiteral(
                            "The history server %1 does not let this user log in%2. The rows "
                            "wait in the local file.")
                            .arg(where, detailPart)
                      : QStringLiteral(
                            "Der Historien-Server %1 lässt diesen Benutzer nicht herein%2. Die "
                            "Zeilen warten in der lokalen Datei.")
                            .arg(where, detailPart);
        case Kind::UnknownDatabase:
            return en ? QStringLiteral(
                            "The history server %1 has no database of that name%2. The rows "
                            "wait in the local file.")
                            .arg(where, detailPart)
                      : QStringLiteral(
                            "Der Historien-Server %1 hat keine Datenbank dieses Namens%2. Die "
                            "Zeilen warten in der lokalen Datei.")
                            .arg(where, detailPart);
        case Kind::NoRight:
            return en ? QStringLiteral(
                            "The history server %1 does not give this user the rights the history "
                            "needs%2. The rows wait in the local file; the administrator grants "
                            "the rights the README lists for a station.")
                            .arg(where, detailPart)
                      : QStringLiteral(
                            "Der Historien-Server %1 gibt diesem Benutzer nicht die Rechte, die "
                            "die Historie braucht%2. Die Zeilen warten in der lokalen Datei; der "
                            "Administrator vergibt die Rechte, die das README für eine Station "
                            "nennt.")
                            .arg(where, detailPart);
        case Kind::TlsRefused:
            return en ? QStringLiteral(
                            "The history server %1 offers no encrypted connection, which the "
                            "address requires (sslmode)%2. The rows wait in the local file.")
                            .arg(where, detailPart)
                      : QStringLiteral(
                            "Der Historien-Server %1 bietet keine verschlüsselte Verbindung an, "
                            "die die Adresse verlangt (sslmode)%2. Die Zeilen warten in der "
                            "lokalen Datei.")
                            .arg(where, detailPart);
        case Kind::CertificateFailed:
            return en ? QStringLiteral(
                            "The certificate of the history server %1 did not pass the check the "
                            "address asks for (sslmode, sslrootcert)%2. The rows wait in the "
                            "local file.")
                            .arg(where, detailPart)
                      : QStringLiteral(
                            "Das Zertifikat des Historien-Servers %1 hat die Prüfung nicht "
                            "bestanden, die die Adresse verlangt (sslmode, sslrootcert)%2. Die "
                            "Zeilen warten in der lokalen Datei.")
                            .arg(where, detailPart);
        // guarded() in History.cpp reports an exception with this kind and an empty detail, so the
        // sentence then ends right after the name. A failure to look up or mark interrupted
        // attempts at the start is told with it too.
        case Kind::WriteFailed:
            return en ? QStringLiteral("A row could not be written into the history database %1%2.")
                            .arg(where, detailPart)
                      : QStringLiteral(
                            "Eine Zeile ließ sich nicht in die Historien-Datenbank %1 "
                            "schreiben%2.")
                            .arg(where, detailPart);
        // One arg() value fills each place its marker stands, so %1 names both the file and the
        // "-waiting" journal beside it. openLocal() also sets this kind when the file is merely
        // locked or full at the start, before a row has come.
        case Kind::RowsWaitForFile:
            return en ? QStringLiteral(
                            "The history file %1 did not take a row at once%2. The rows wait "
                            "beside it (%1-waiting) and are stored as soon as it takes them.")
                            .arg(where, detailPart)
                      : QStringLiteral(
                            "Die Historien-Datei %1 hat eine Zeile nicht sofort angenommen%2. Die "
                            "Zeilen warten daneben (%1-waiting) und werden gespeichert, sobald sie "
                            "sie annimmt.")
                            .arg(where, detailPart);
        // The calls fill the lowest markers still open: rows takes %1, then where and the message
        // take %2 and %3 together, and the result number takes %4. Reordering the calls would swap
        // the values without an error from the compiler.
        case Kind::InterruptedFound:
            return en ? QStringLiteral(
                            "%1 write(s) of an earlier run were interrupted (the program ended "
                            "during the write): their rows in %2 are marked \"%3\" (result %4). "
                            "Those ECGs may or may not hold the values.")
                            .arg(rows)
                            .arg(where, QString::fromLatin1(kHistoryInterruptedMessage))
                            .arg(kHistoryInterruptedResult)
                      : QStringLiteral(
                            "%1 Schreibvorgang/-vorgänge eines früheren Laufs wurden unterbrochen "
                            "(das Programm endete während des Schreibens): ihre Zeilen in %2 sind "
                            "als \"%3\" markiert (Ergebnis %4). Diese EVGs enthalten die Werte "
                            "vielleicht, vielleicht nicht.")
                            .arg(rows)
                            .arg(where, QString::fromLatin1(kHistoryInterruptedMessage))
                            .arg(kHistoryInterruptedResult);
        case Kind::RowRefused:
            return en ? QStringLiteral(
                            "The history server %1 refused a row%2. It stays in the local file; "
                            "the rows behind it are sent.")
                            .arg(where, detailPart)
                      : QStringLiteral(
                            "Der Historien-Server %1 hat eine Zeile abgelehnt%2. Sie bleibt in der "
                            "lokalen Datei; die Zeilen dahinter werden gesendet.")
                            .arg(where, detailPart);
    }
    // Reached only by a value outside the listed kinds. The switch has no default, so compilers
    // that check enum switches can warn when a new kind has no sentence.
    return {};
}

// Works on the wording alone, from the narrow tests to the broad ones. A text can hold the words
// of several tests, so moving one changes the result.
HistoryError::Kind HistoryError::serverKindOf(const QString& detail) {
    // Finds the words anywhere in the text, in upper or lower case, so prefixes such as "FATAL:"
    // do not matter.
    auto has = [&](const char* words) {
        return detail.contains(QLatin1String(words), Qt::CaseInsensitive);
    };
    if (has("password authentication failed") || has("no password supplied") ||
        has("password is required"))
        return Kind::WrongPassword;
    // Both parts are needed: 'role "anna" does not exist' has only the second, and 'permission
    // denied for database "history"' only the first. Both go on to the next test.
    if (has("database \"") && has("does not exist")) return Kind::UnknownDatabase;
    // Has to stand before the general "permission denied" test, which would otherwise take a
    // missing right to connect to the database for a missing right on its tables.
    if (has("role \"") || has("pg_hba.conf") || has("not permitted to log in") ||
        has("permission denied for database"))
        return Kind::LoginRefused;
    // What is left of "permission denied" here concerns things inside the database, for example
    // "permission denied for table rows": the login itself worked.
    if (has("permission denied") || has("must be owner")) return Kind::NoRight;
    if (has("does not support SSL")) return Kind::TlsRefused;
    if (has("certificate")) return Kind::CertificateFailed;
    // Covers the client's "timeout expired" while connecting as well as the server's "canceling
    // statement due to statement timeout".
    if (has("timeout") || has("timed out") || has("time-out")) return Kind::ServerTimeout;
    // Whatever matched nothing ends here, an empty text and "Connection refused" included.
    return Kind::ServerUnreachable;
}
