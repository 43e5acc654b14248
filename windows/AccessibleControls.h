#pragma once
// What a screen reader is told about the program's controls where Qt's own accessible interfaces
// say too little: the level a level slider shows (its position is inverted), the clock time a time
// slider shows (its position is a count of 5-minute steps), and a role for plain widgets that Qt
// presents as a bare "client" (a picture, a window, a link). One factory serves every window; it
// must be installed before a control is first asked for, so each window installs it when built.

#include <QAccessible>
#include <QString>
#include <QStringList>

class QLabel;
class QSlider;
class QWidget;

// Idempotent.
void InstallAccessibleControls();

// w is presented with this role. A Link is activated by its press action, which invokes the
// widget's invokable "activate" method.
void SetAccessibleRole(QWidget* w, QAccessible::Role role);

// The slider reports the level it shows: maximum − position, as its caption's box shows it.
void SetLevelSlider(QSlider* slider);

// The slider reports the clock time of `clock` as its value text and within its name (caption and
// time), and as its value the minutes before (sign −1) or after (+1) the virtual midnight.
void SetTimeSlider(QSlider* slider, QLabel* clock, int sign);
// The clock label changed: the slider's name and value change with it.
void TimeSliderClockChanged(QSlider* slider);

// A text as the screen shows it: a mnemonic's "&" dropped, "&&" read as one "&".
QString ShownText(const QString& text);

// The texts of one group of controls reached by Alt+letter (a menu bar with the window's buttons,
// the items of one menu), each with a mnemonic of its own: the first letter of a word that no
// text before it took, else any letter not taken; none when every letter is taken. The texts are
// the shown ones, without "&".
QStringList WithMnemonics(const QStringList& texts);

// WithMnemonics over the "text" property of each control (labels with a buddy, buttons).
void AssignMnemonics(const QList<QObject*>& controls);
