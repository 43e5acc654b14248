#include "util/IniFile.h"

#include <QFile>

#include "util/TextFile.h"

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
    setText(QString());
    QFile file(path);
    if (!file.exists()) return true;
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = file.errorString();
        return false;
    }
    QByteArray data = file.readAll();
    const bool bom = data.startsWith("\xEF\xBB\xBF");
    if (bom) data.remove(0, 3);
    setText(QString::fromUtf8(data));
    bom_ = bom;
    return true;
}

void IniFile::setText(const QString& text) {
    lines_.clear();
    eols_.clear();
    bom_ = false;
    newEol_ = QStringLiteral("\n");
    bool eolSeen = false;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != QLatin1Char('\n') && c != QLatin1Char('\r')) continue;
        const bool crlf =
            c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n');
        lines_.append(text.mid(start, i - start));
        eols_.append(crlf ? QStringLiteral("\r\n") : QString(c));
        // Lines the program adds take the file's first line break.
        if (!eolSeen) newEol_ = eols_.last();
        eolSeen = true;
        if (crlf) ++i;
        start = i + 1;
    }
    if (start < text.size()) {
        lines_.append(text.mid(start));
        eols_.append(QString());
    }
}

void IniFile::insertLine(int index, const QString& text) {
    // A last line without a line break gets one before anything is added after it.
    if (index == lines_.size() && !eols_.isEmpty() && eols_.last().isEmpty())
        eols_.last() = newEol_;
    lines_.insert(index, text);
    eols_.insert(index, newEol_);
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
        insertLine(int(lines_.size()), QLatin1Char('[') + section + QLatin1Char(']'));
        insertLine(int(lines_.size()), key + QLatin1Char('=') + value);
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
    insertLine(insertAt, key + QLatin1Char('=') + value);
}

QString IniFile::text() const {
    QString out;
    for (qsizetype i = 0; i < lines_.size(); ++i) out += lines_[i] + eols_[i];
    return out;
}

bool IniFile::save(const QString& path, QString* error) const {
    const QByteArray data = (bom_ ? QByteArray("\xEF\xBB\xBF") : QByteArray()) + text().toUtf8();
    return WriteFileAtomically(path, data, error);
}

std::optional<bool> IniBoolean(const QString& text) {
    bool isNumber = false;
    const double number = text.toDouble(&isNumber);
    if (isNumber) return number != 0.0;
    if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return true;
    if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) return false;
    return std::nullopt;
}
