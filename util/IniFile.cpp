#include "util/IniFile.h"

#include <QFile>
#include <QSaveFile>

namespace {

bool isComment(const QString& trimmed) {
    return trimmed.startsWith(QLatin1Char(';')) || trimmed.startsWith(QLatin1Char('#'));
}

std::optional<QString> sectionName(const QString& trimmed) {
    if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']')))
        return trimmed.mid(1, trimmed.size() - 2).trimmed();
    return std::nullopt;
}

}  // namespace

bool IniFile::load(const QString& path, QString* error) {
    lines_.clear();
    QFile file(path);
    if (!file.exists()) return true;
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = file.errorString();
        return false;
    }
    setText(QString::fromUtf8(file.readAll()));
    return true;
}

void IniFile::setText(const QString& text) {
    eol_ = text.contains(QLatin1String("\r\n")) ? QStringLiteral("\r\n") : QStringLiteral("\n");
    QString normalised = text;
    normalised.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    lines_ = normalised.split(QLatin1Char('\n'));
    if (!lines_.isEmpty() && lines_.last().isEmpty()) lines_.removeLast();
}

int IniFile::findSection(const QString& section) const {
    for (int i = 0; i < lines_.size(); ++i) {
        const auto name = sectionName(lines_[i].trimmed());
        if (name && name->compare(section, Qt::CaseInsensitive) == 0) return i;
    }
    return -1;
}

std::optional<QString> IniFile::value(const QString& section, const QString& key) const {
    const int start = findSection(section);
    if (start < 0) return std::nullopt;
    for (int i = start + 1; i < lines_.size(); ++i) {
        const QString trimmed = lines_[i].trimmed();
        if (sectionName(trimmed)) break;
        if (trimmed.isEmpty() || isComment(trimmed)) continue;
        const int eq = trimmed.indexOf(QLatin1Char('='));
        if (eq < 0) continue;
        if (trimmed.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0)
            return trimmed.mid(eq + 1).trimmed();
    }
    return std::nullopt;
}

void IniFile::setValue(const QString& section, const QString& key, const QString& value) {
    int start = findSection(section);
    if (start < 0) {
        lines_.append(QLatin1Char('[') + section + QLatin1Char(']'));
        lines_.append(key + QLatin1Char('=') + value);
        return;
    }
    int insertAt = start + 1;
    for (int i = start + 1; i < lines_.size(); ++i) {
        const QString trimmed = lines_[i].trimmed();
        if (sectionName(trimmed)) break;
        if (trimmed.isEmpty() || isComment(trimmed)) continue;
        insertAt = i + 1;
        const int eq = trimmed.indexOf(QLatin1Char('='));
        if (eq >= 0 && trimmed.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0) {
            // Keep the key's spelling and the indentation the user chose.
            const int rawEq = lines_[i].indexOf(QLatin1Char('='));
            int valueStart = rawEq + 1;
            while (valueStart < lines_[i].size() && lines_[i][valueStart].isSpace()) ++valueStart;
            lines_[i] = lines_[i].left(valueStart) + value;
            return;
        }
    }
    lines_.insert(insertAt, key + QLatin1Char('=') + value);
}

QString IniFile::text() const {
    QString out;
    for (const QString& line : lines_) out += line + eol_;
    return out;
}

bool IniFile::save(const QString& path, QString* error) const {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text().toUtf8()) < 0 || !file.commit()) {
        if (error) *error = file.errorString();
        return false;
    }
    return true;
}

std::optional<bool> IniBoolean(const QString& text) {
    bool isNumber = false;
    const double number = text.toDouble(&isNumber);
    if (isNumber) return number != 0.0;
    if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return true;
    if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) return false;
    return std::nullopt;
}
