#pragma once
// An INI file that is changed in place: reading is case-insensitive on section and key names,
// values are trimmed, and a write changes only the line of the key it sets, so comments, other
// keys and sections stay exactly as the user wrote them.

#include <QString>
#include <QStringList>
#include <optional>

class IniFile {
  public:
    // A missing file reads as empty. Returns false (and an error text) only when an existing file
    // cannot be read.
    bool load(const QString& path, QString* error = nullptr);
    void setText(const QString& text);
    std::optional<QString> value(const QString& section, const QString& key) const;
    void setValue(const QString& section, const QString& key, const QString& value);
    QString text() const;
    // Writes the whole file in one step: a failure leaves the old file as it was.
    bool save(const QString& path, QString* error = nullptr) const;

  private:
    int findSection(const QString& section) const;
    void insertLine(int index, const QString& text);
    QStringList lines_;
    QStringList eols_;  // each line's own line break ("\r\n", "\n", "\r" or none at the end)
    QString newEol_ = QStringLiteral("\n");
    bool bom_ = false;
};

// True for a number other than zero or "True"; false for zero or "False" (any letter case);
// nullopt for anything else.
std::optional<bool> IniBoolean(const QString& text);
