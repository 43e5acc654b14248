#pragma once
// The language of the user texts. The configuration names it; English is chosen when the name is
// exactly "English", German for any other name. The rule is decided here, once, and every text
// choice asks the value.

#include <QString>

class UiLanguage {
  public:
    UiLanguage() = default;
    // Implicit on purpose: a configured name is a language.
    UiLanguage(const QString& name) : name_(name), english_(name == QLatin1String("English")) {}
    UiLanguage(const char* name) : UiLanguage(QString::fromUtf8(name)) {}

    static UiLanguage english() { return UiLanguage(); }
    static UiLanguage german() { return UiLanguage(QStringLiteral("Deutsch")); }

    // The name as configured; written back to the configuration unchanged.
    const QString& name() const { return name_; }
    bool isEnglish() const { return english_; }
    QString pick(const char* english, const char* german) const {
        return QString::fromUtf8(english_ ? english : german);
    }
    QString pick(const QString& english, const QString& german) const {
        return english_ ? english : german;
    }

    friend bool operator==(const UiLanguage& a, const UiLanguage& b) { return a.name_ == b.name_; }

  private:
    QString name_ = QStringLiteral("English");
    bool english_ = true;
};
