#pragma once
// An INI file that is changed in place: reading is case-insensitive on section and key names,
// values are trimmed, and a write changes only the line of the key it sets, so comments, other
// keys and sections keep their exact bytes.
//
// The file's encoding comes from its byte-order mark: UTF-8, UTF-16 little or big endian; without
// one it is UTF-8 when its bytes beyond ASCII are valid UTF-8 (as Debian's editors save it), else
// the Windows-1252 code page, as Windows reads an INI file. Lines the program writes are in that
// same encoding, and a file without a mark gets none.

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

class IniFile {
  public:
    enum class Encoding { Windows1252, Utf8, Utf16LE, Utf16BE };

    // A missing file reads as empty. Returns false (and an error text) only when an existing file
    // cannot be read.
    bool load(const QString& path, QString* error = nullptr);
    // The file's bytes, byte-order mark included.
    void setData(const QByteArray& data);
    QByteArray data() const;
    // Each line's bytes with its own line break, in file order (no byte-order mark).
    QList<QByteArray> lines() const;
    Encoding encoding() const { return encoding_; }

    std::optional<QString> value(const QString& section, const QString& key) const;
    // Writing the value a key already has leaves its line untouched.
    void setValue(const QString& section, const QString& key, const QString& value);
    // False when the bytes now would be read in another encoding than the file was: a file
    // without a mark that is Windows-1252 only through bytes of the line just written, while its
    // other lines beyond ASCII are valid UTF-8, would have those lines read anew as UTF-8.
    bool readsBackAsWritten() const;
    // Writes the whole file in one step where the folder allows (WriteFileAtomically); refuses a
    // write that would not read back as written (readsBackAsWritten).
    bool save(const QString& path, QString* error = nullptr) const;

  private:
    struct Line {
        QString text;    // decoded, without the line break
        QByteArray raw;  // as in the file, without the line break
        QByteArray eol;  // "\r\n", "\n", "\r" in the file's encoding, or empty at the end
    };
    int findSection(const QString& section) const;
    void insertLine(int index, const QString& text);
    QString decode(const QByteArray& raw) const;
    QByteArray encode(const QString& text) const;

    Encoding encoding_ = Encoding::Windows1252;
    QByteArray bom_;
    QList<Line> lines_;
    QByteArray newEol_ = "\n";  // the file's first line break; lines the program adds take it
    QByteArray tail_;           // a last odd byte of a UTF-16 file, which belongs to no character
};

// True for a number other than zero or "True"; false for zero or "False" (any letter case);
// nullopt for anything else.
std::optional<bool> IniBoolean(const QString& text);
